#pragma once

#include <QString>
#include <QVector>
#include <cstdint>

#include "core/common/DateTimeCodec.h"

namespace tervane {

class TEvent;

// What the logic thread needs of the server connection. Freeing the client
// disconnects; its link thread then ends by itself.
class ITcpClient {
  public:
    static constexpr int kDefaultPort = 81;

    virtual ~ITcpClient() = default;
    // 0 when connected, non-zero on failure. "host[:port]".
    virtual int Connect(const QString& address, int defaultPort) = 0;
    // Starts reading the server's frames; called once the consumers exist.
    virtual void StartLink() = 0;
    virtual bool Connected() const = 0;

    // Places a report query (from the report generator's thread); the reply
    // event is set once the reply spool file is complete and closed. A client
    // without a link never sets it.
    virtual void RequestQuery(const QVector<std::int32_t>& channels, std::uint8_t flag,
                              TDateTime start, TDateTime end, TEvent* replyEvent) {
        (void)channels, (void)flag, (void)start, (void)end, (void)replyEvent;
    }
    // The spool file of the last reply; read after its reply event was set.
    // Empty when the file could not be made or written.
    virtual QString ReplyFileName() const { return {}; }
};

}  // namespace tervane

#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "core/net/TcpClientIface.h"
#include "core/net/TcpConnection.h"
#include "core/net/measMemStream.h"
#include "core/net/tcpFormat_indy.h"
#include "platform/Events.h"
#include "platform/Thread.h"

namespace tervane {

class TMainDBParamsV4;
class TMessageTarget;

// States of the link; the request of a state goes out when it is entered and
// again after each resend time-out without a reply.
enum TClientState : std::uint8_t {
    CS_LOGON = 0,
    CS_VERSION_REFUSED = 1,
    CS_GET_TYPE_DEFS = 2,
    CS_GET_MAIN_DEFS = 3,
    CS_GET_CURRENT_VALUES = 4,
    CS_ONLINE = 5,
    CS_NONE_SENT = 6,  // no state has it: the first pass sends the log-on
};

// Where the link hands what the server sends; called on the link thread.
class TLinkConsumer {
  public:
    virtual ~TLinkConsumer() = default;
    // The whole document; false when it was not loaded: then nothing changed
    // and the loader has written the reason to the status log.
    virtual bool LoadTypeDefs(const QByteArray& document) = 0;
    virtual bool LoadMainDefs(const QByteArray& document) = 0;
    // The records of one frame, in frame order.
    virtual void CurrentValues(std::span<const TCurrentValueRec> records) = 0;
};

// Time-outs of the link, in milliseconds; tests shorten them.
struct TLinkTimeouts {
    int connectMs = 10000;
    // An unanswered request goes out again after this.
    int resendMs = 10000;
    // Once a frame has begun, the rest of it must arrive within this.
    int bodyMs = 30000;
    // How long a pass waits for the kind byte once bytes are there. An idle
    // pass waits on the socket until a frame begins, a query is requested,
    // the link is closed or the next re-send is due.
    int kindWaitMs = 1;
    // Online, a stretch this long without any frame is reported once.
    int silentMs = 30000;
    // The largest report reply kept: more than a year of one group's report.
    qint64 spoolCapBytes = qint64(2) << 30;
    // When a server gone without a FIN ends the connection.
    TKeepAlive keepAlive;
};

// The link thread: owns the reading and writing of the connection once it
// is started, and ends by itself when the connection is gone.
class TClientHandleThread : public TThread {
  public:
    TClientHandleThread(TMainDBParamsV4* model, TTcpConnection& connection, TLinkConsumer* consumer,
                        TMessageTarget* mainWindow, TLinkTimeouts timeouts);
    ~TClientHandleThread() override;

    // From any thread. At most kMaxQueryChannels numbers are sent.
    void RequestQuery(const QVector<std::int32_t>& channels, std::uint8_t flag, TDateTime start,
                      TDateTime end, TEvent* replyEvent);
    QString ReplyFileName() const;
    std::uint8_t State() const { return state_; }
    // Whether the link itself dropped the connection (a bad or late frame).
    bool Dropped() const { return dropped_; }
    // Set before a local disconnect, so its end is not reported as the server's.
    void NoteLocalClose() { localClose_ = true; }

    // Also wakes the idle wait.
    void Terminate() override;

  protected:
    void Execute() override;

  private:
    void RunPass();
    // When the idle wait of this pass ends: now while something is to be
    // sent, else when the state's request is due again.
    TTcpConnection::Clock::time_point NextDue() const;
    void SendStateRequest();
    void NoteSilence(bool frameRead);
    void HandleFrame();
    void HandleLogonReply();
    void HandleTypeDefs();
    void HandleMainDefs();
    void HandleCurrentValues();
    void HandleQueryData();
    void SendPendingQuery();
    void EndReply(bool withFile);
    void Drop(const QString& reason);
    [[nodiscard]] bool Send(std::uint8_t kind, const QByteArray& payload = {});
    static std::uint32_t TickCount();

    TMainDBParamsV4* model_;
    TTcpConnection& connection_;
    TLinkConsumer* consumer_;
    TMessageTarget* mainWindow_;
    const TLinkTimeouts timeouts_;

    std::atomic<std::uint8_t> state_{CS_LOGON};
    std::uint8_t lastSent_ = CS_NONE_SENT;
    std::uint32_t lastSendTick_ = 0;
    std::uint32_t lastFrameTick_ = 0;
    bool silenceReported_ = false;
    bool badTimeReported_ = false;
    std::atomic<bool> dropped_{false};
    std::atomic<bool> localClose_{false};

    TFrame frame_;
    std::vector<TCurrentValueRec> values_;

    // The query hand-over: the block, the requester's event and the file name
    // are guarded by queryMutex_; the pending event says a block is waiting.
    mutable std::mutex queryMutex_;
    TQueryBlock query_;
    TEvent* requestEvent_ = nullptr;
    QString replyFileName_;
    TEvent queryPending_{TEvent::Mode::ManualReset};

    // Owned by the link thread alone: the reply being written and its event.
    TmeasMemStream spool_;
    TEvent* replyEvent_ = nullptr;
};

// The server connection the logic thread owns: the socket and the link
// thread that reads it.
class TtcpClient : public ITcpClient {
  public:
    TtcpClient(TMainDBParamsV4* model, TMessageTarget* mainWindow,
               std::unique_ptr<TLinkConsumer> consumer, TLinkTimeouts timeouts = {});
    ~TtcpClient() override;

    int Connect(const QString& address, int defaultPort) override;
    // The link runs once per client; a second call does nothing.
    void StartLink() override;
    bool Connected() const override { return connection_.Connected(); }
    void Disconnect();

    void RequestQuery(const QVector<std::int32_t>& channels, std::uint8_t flag, TDateTime start,
                      TDateTime end, TEvent* replyEvent) override;
    QString ReplyFileName() const override;

    TClientHandleThread& Link() { return *link_; }

  private:
    void WaitForLink();

    TTcpConnection connection_;
    std::unique_ptr<TLinkConsumer> consumer_;
    const TLinkTimeouts timeouts_;
    std::unique_ptr<TClientHandleThread> link_;
};

// Splits "host[:port]" at the last colon; a port that is empty or not a
// number leaves the default. False when the port is outside 1..65535.
bool SplitServerAddress(const QString& address, int defaultPort, QString& host, int& port);

}  // namespace tervane

#pragma once

#include <QString>

namespace tervane {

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
};

}  // namespace tervane

#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

struct addrinfo;

namespace tervane {

// How a peer gone without a FIN (stopped machine, cut path) is noticed: an
// idle connection is probed, and one whose data or probes stay unanswered
// this long ends as lost.
struct TKeepAlive {
    int idleS = 10;
    int intervalS = 5;
    int probes = 3;
    unsigned userTimeoutMs = 30000;
};

// A TCP client socket as the link uses it: connect with a time-out, exact
// reads and whole writes bounded by a deadline. Only one thread reads and
// writes; any thread may disconnect, which wakes that thread at once.
class TTcpConnection {
  public:
    using Clock = std::chrono::steady_clock;
    enum class TIo { Ok, Timeout, Closed };
    // The name look-up, getaddrinfo's signature; tests put a slow one here.
    using TResolver = std::function<int(const char* host, const char* service,
                                        const addrinfo* hints, addrinfo** list)>;

    TTcpConnection();
    ~TTcpConnection();
    TTcpConnection(const TTcpConnection&) = delete;
    TTcpConnection& operator=(const TTcpConnection&) = delete;

    // Looks the host up and tries every address until one connects, all
    // within timeoutMs. On failure error holds the reason.
    bool Connect(const std::string& host, std::uint16_t port, int timeoutMs, std::string& error,
                 const TKeepAlive& keepAlive = {});
    void SetResolver(TResolver resolver) { resolver_ = std::move(resolver); }
    bool Connected() const { return connected_; }
    // Shuts the socket down; a blocked read or write returns Closed.
    void Disconnect();
    // Frees the socket. Only while no thread reads or writes it.
    void Close();

    TIo ReadExact(void* buffer, std::size_t count, Clock::time_point deadline);
    // Blocks until bytes can be read (Ok), Wake is called or the deadline
    // passes (Timeout), or the connection is gone (Closed).
    TIo WaitReadable(Clock::time_point deadline);
    // From any thread: ends the present or next WaitReadable early.
    void Wake();
    TIo WriteAll(const void* buffer, std::size_t count, Clock::time_point deadline);

  private:
    // What is left until the deadline, in whole milliseconds rounded up.
    static int PollMs(Clock::time_point deadline);

    // Guards the descriptor against being shut down while it is closed.
    std::mutex mutex_;
    std::atomic<int> fd_{-1};
    // The wake-up descriptor (an eventfd) WaitReadable polls beside the
    // socket; made with the object, freed with it.
    int wakeFd_ = -1;
    std::atomic<bool> connected_{false};
    TResolver resolver_;  // empty: the system's getaddrinfo
};

}  // namespace tervane

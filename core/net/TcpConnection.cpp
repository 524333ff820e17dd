/*
 * Opens a TCP client socket within one overall time limit and moves exact byte counts over it,
 * with non-blocking calls and poll so that waits for the peer are bounded by a deadline. Connect
 * resolves the name on a helper thread, tries the addresses in turn and publishes the descriptor
 * under the mutex. From then on one thread reads and writes, while another may call Disconnect,
 * which clears the connected flag, shuts the socket down and signals an eventfd. The descriptor
 * stays open until Close, so its number cannot be reused under the reading thread. Connect closes
 * an earlier socket first, so it must not overlap a read or write either.
 */
#include "core/net/TcpConnection.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <thread>

namespace tervane {
namespace {

// One name look-up. getaddrinfo has no time-out of its own, so it runs on a
// helper thread; a caller whose deadline passes first leaves, and the helper
// frees its result when it is done. The state lives as long as either side.
struct TLookup {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool abandoned = false;
    int result = EAI_AGAIN;
    addrinfo* list = nullptr;
};

// On 0 the caller owns the list and must free it with freeaddrinfo; on failure the list is left
// untouched or null. The closure holds copies of its arguments, because the detached thread can
// outlive this call and the strings passed to it.
int LookUp(const TTcpConnection::TResolver& resolver, const std::string& host,
           const std::string& service, const addrinfo& hints,
           TTcpConnection::Clock::time_point deadline, addrinfo*& list) {
    auto state = std::make_shared<TLookup>();
    std::thread([state, resolver, host, service, hints] {
        addrinfo* found = nullptr;
        const int result = resolver ? resolver(host.c_str(), service.c_str(), &hints, &found)
                                    : ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
        std::lock_guard lock(state->mutex);
        // The flag is read under the same lock that sets it, so the list has exactly one owner:
        // the caller if it still waits, otherwise this thread, which must free it.
        if (state->abandoned) {
            if (result == 0 && found) ::freeaddrinfo(found);
            return;
        }
        state->result = result;
        state->list = result == 0 ? found : nullptr;
        state->finished = true;
        state->done.notify_all();
    }).detach();
    std::unique_lock lock(state->mutex);
    // The predicate is tested once more when the deadline passes, so a result that arrives just in
    // time is still used. Marking the state abandoned happens before the lock is released, which
    // leaves no gap for the helper to store a list nobody frees.
    if (!state->done.wait_until(lock, deadline, [&] { return state->finished; })) {
        state->abandoned = true;
        return EAI_AGAIN;
    }
    list = state->list;
    return state->result;
}

// Connects one address within the time left; returns the socket or -1.
int ConnectOne(const addrinfo& ai, TTcpConnection::Clock::time_point deadline,
               const TKeepAlive& keepAlive, int& err) {
    const int fd =
        ::socket(ai.ai_family, ai.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai.ai_protocol);
    if (fd < 0) {
        err = errno;
        return -1;
    }
    if (::connect(fd, ai.ai_addr, ai.ai_addrlen) != 0) {
        if (errno != EINPROGRESS) {
            err = errno;
            ::close(fd);
            return -1;
        }
        for (;;) {
            // Recomputed on each round, so interrupted polls do not extend the total wait.
            // Rounding up turns 0.4 ms into 1 ms instead of a zero wait that would spin.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                deadline - TTcpConnection::Clock::now());
            if (left.count() <= 0) {
                err = ETIMEDOUT;
                ::close(fd);
                return -1;
            }
            pollfd p{fd, POLLOUT, 0};
            const int r = ::poll(&p, 1, static_cast<int>(left.count()));
            if (r < 0 && errno == EINTR) continue;
            if (r < 0) {
                err = errno;
                ::close(fd);
                return -1;
            }
            if (r > 0) break;
        }
        // A writable socket only means that the attempt has ended. SO_ERROR tells how: 0 for
        // connected, or a reason such as ECONNREFUSED.
        int soError = 0;
        socklen_t len = sizeof soError;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len) != 0) soError = errno;
        if (soError != 0) {
            err = soError;
            ::close(fd);
            return -1;
        }
    }
    // Requests are small and must leave at once.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // A peer that is gone without a FIN (stopped machine, cut path) must end
    // as a lost connection: probe an idle link, and give up on data that is
    // not acknowledged.
    ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof one);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &keepAlive.idleS, sizeof keepAlive.idleS);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &keepAlive.intervalS, sizeof keepAlive.intervalS);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &keepAlive.probes, sizeof keepAlive.probes);
    ::setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &keepAlive.userTimeoutMs,
                 sizeof keepAlive.userTimeoutMs);
    return fd;
}

}  // namespace

TTcpConnection::TTcpConnection() : wakeFd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

TTcpConnection::~TTcpConnection() {
    Close();
    if (wakeFd_ >= 0) ::close(wakeFd_);
}

void TTcpConnection::Wake() {
    if (wakeFd_ < 0) return;
    // An eventfd adds this 8-byte number to its counter and stays readable until it is read, so a
    // wake sent before the wait begins is not lost.
    const std::uint64_t one = 1;
    // A full counter already means "wake"; nothing else can fail here.
    [[maybe_unused]] const ssize_t n = ::write(wakeFd_, &one, sizeof one);
}

TTcpConnection::TIo TTcpConnection::WaitReadable(Clock::time_point deadline) {
    for (;;) {
        if (!connected_) return TIo::Closed;
        pollfd p[2] = {{fd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        // Without an eventfd only the socket is polled. Disconnect still ends the wait then,
        // because a shut-down socket polls as ready.
        const int r = ::poll(p, wakeFd_ >= 0 ? 2 : 1, PollMs(deadline));
        if (r < 0) {
            if (errno == EINTR) continue;
            Disconnect();
            return TIo::Closed;
        }
        // The socket is looked at before the wake-up, so data wins and a pending wake stays in the
        // counter for a later call. An error or hang-up also counts as ready here; the read that
        // follows finds out that the link is gone.
        if (p[0].revents != 0) return connected_ ? TIo::Ok : TIo::Closed;
        if (r > 0 && (p[1].revents & POLLIN)) {
            std::uint64_t count = 0;
            // Reading sets the counter back to zero, so three wakes before one wait end just that
            // wait.
            [[maybe_unused]] const ssize_t n = ::read(wakeFd_, &count, sizeof count);
            return TIo::Timeout;
        }
        if (Clock::now() >= deadline) return TIo::Timeout;
    }
}

bool TTcpConnection::Connect(const std::string& host, std::uint16_t port, int timeoutMs,
                             std::string& error, const TKeepAlive& keepAlive) {
    Close();
    // One deadline covers the look-up and the addresses together: with 10000 ms and a look-up of
    // 4000 ms, 6000 ms are left for all connection attempts.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_ADDRCONFIG | AI_NUMERICSERV;
    addrinfo* list = nullptr;
    const std::string service = std::to_string(port);
    const int gai = LookUp(resolver_, host, service, hints, deadline, list);
    if (gai != 0) {
        error = ::gai_strerror(gai);
        return false;
    }
    // Each failed attempt overwrites this, so the reported reason is that of the last address
    // tried.
    int err = ECONNREFUSED;
    int fd = -1;
    for (const addrinfo* ai = list; ai != nullptr && fd < 0; ai = ai->ai_next)
        fd = ConnectOne(*ai, deadline, keepAlive, err);
    ::freeaddrinfo(list);
    if (fd < 0) {
        error = std::strerror(err);
        return false;
    }
    std::lock_guard lock(mutex_);
    // The descriptor is stored before the flag, so a thread that sees connected_ true also finds
    // the socket.
    fd_ = fd;
    connected_ = true;
    return true;
}

void TTcpConnection::Disconnect() {
    {
        std::lock_guard lock(mutex_);
        // Cleared before the shutdown, so the thread that the shutdown wakes already sees the link
        // as closed. The descriptor is left for Close to free.
        connected_ = false;
        if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
    }
    Wake();
}

void TTcpConnection::Close() {
    std::lock_guard lock(mutex_);
    connected_ = false;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

int TTcpConnection::PollMs(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    // A negative time-out would make poll wait without limit, so a deadline already passed becomes
    // 0, a plain look without waiting.
    return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

// After Timeout or Closed the buffer may hold part of the data, and how much is not returned, so a
// caller cannot resume the read where it stopped.
TTcpConnection::TIo TTcpConnection::ReadExact(void* buffer, std::size_t count,
                                              Clock::time_point deadline) {
    auto* bytes = static_cast<char*>(buffer);
    std::size_t got = 0;
    while (got < count) {
        if (!connected_) return TIo::Closed;
        pollfd p{fd_, POLLIN, 0};
        const int r = ::poll(&p, 1, PollMs(deadline));
        if (r < 0) {
            if (errno == EINTR) continue;
            Disconnect();
            return TIo::Closed;
        }
        if (r == 0) {
            if (Clock::now() >= deadline) return TIo::Timeout;
            continue;
        }
        const ssize_t n = ::recv(fd_, bytes + got, count - got, MSG_DONTWAIT);
        if (n > 0) {
            // With count 12 and a first recv of 5 bytes, the next round asks for 7 at offset 5.
            got += static_cast<std::size_t>(n);
        } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            // The peer closed, or the socket failed: either way the link is gone.
            Disconnect();
            return TIo::Closed;
        }
    }
    return TIo::Ok;
}

TTcpConnection::TIo TTcpConnection::WriteAll(const void* buffer, std::size_t count,
                                             Clock::time_point deadline) {
    const auto* bytes = static_cast<const char*>(buffer);
    std::size_t sent = 0;
    while (sent < count) {
        if (!connected_) return TIo::Closed;
        // Sending is tried first, and poll is used only when the socket takes no more.
        // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a SIGPIPE,
        // which by default ends the process.
        const ssize_t n = ::send(fd_, bytes + sent, count - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            Disconnect();
            return TIo::Closed;
        }
        pollfd p{fd_, POLLOUT, 0};
        const int r = ::poll(&p, 1, PollMs(deadline));
        if (r < 0 && errno != EINTR) {
            Disconnect();
            return TIo::Closed;
        }
        if (r == 0 && Clock::now() >= deadline) return TIo::Timeout;
    }
    return TIo::Ok;
}

}  // namespace tervane

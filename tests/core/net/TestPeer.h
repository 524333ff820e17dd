#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <vector>

namespace tervane::test {

// Bytes from a hex text; blanks are for reading only.
inline QByteArray Hex(const char* text) {
    return QByteArray::fromHex(QByteArray(text));
}

// A server on 127.0.0.1 that the test drives byte by byte. While it waits it
// keeps serving GUI events, so the link's window messages go through.
class TestPeer {
  public:
    TestPeer() {
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        ::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(listen_, 4);
        socklen_t len = sizeof addr;
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
    }
    ~TestPeer() {
        Close();
        if (listen_ >= 0) ::close(listen_);
    }
    TestPeer(const TestPeer&) = delete;
    TestPeer& operator=(const TestPeer&) = delete;

    int Port() const { return port_; }
    QString Address() const { return QStringLiteral("127.0.0.1:%1").arg(port_); }

    bool Accept(int timeoutMs = 5000) {
        if (!WaitReadable(listen_, timeoutMs)) return false;
        conn_ = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
        const int one = 1;
        ::setsockopt(conn_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        return conn_ >= 0;
    }

    bool Send(const QByteArray& bytes) {
        qsizetype sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n =
                ::send(conn_, bytes.constData() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return false;
            sent += n;
        }
        return true;
    }

    // Sends the bytes cut at the given offsets, with a pause between pieces so
    // the reader sees them apart.
    bool SendInPieces(const QByteArray& bytes, const std::vector<qsizetype>& cuts) {
        qsizetype from = 0;
        for (qsizetype cut : cuts) {
            if (!Send(bytes.mid(from, cut - from))) return false;
            Serve(15);
            from = cut;
        }
        return Send(bytes.mid(from));
    }

    // Exactly n bytes, or what came before the deadline or the close.
    QByteArray Read(qsizetype n, int timeoutMs = 5000) {
        QByteArray out;
        QDeadlineTimer deadline(timeoutMs);
        while (out.size() < n) {
            if (!WaitReadable(conn_, int(deadline.remainingTime()))) break;
            char buf[65536];
            const ssize_t got =
                ::recv(conn_, buf, std::min<qsizetype>(sizeof buf, n - out.size()), 0);
            if (got <= 0) {
                closedSeen_ = true;
                break;
            }
            out.append(buf, got);
        }
        return out;
    }

    // True when nothing at all arrives for the whole span.
    bool Silent(int ms) {
        if (!WaitReadable(conn_, ms)) return true;
        char c;
        return ::recv(conn_, &c, 1, MSG_PEEK) == 0;
    }

    // True when the client closed its side within the time.
    bool ClosedByClient(int timeoutMs = 5000) {
        QDeadlineTimer deadline(timeoutMs);
        while (!closedSeen_) {
            if (!WaitReadable(conn_, int(deadline.remainingTime()))) return false;
            char buf[4096];
            if (::recv(conn_, buf, sizeof buf, 0) <= 0) closedSeen_ = true;
        }
        return true;
    }

    // The client's port of the accepted connection.
    int ClientPort() const {
        sockaddr_in addr{};
        socklen_t len = sizeof addr;
        if (::getpeername(conn_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return -1;
        return ntohs(addr.sin_port);
    }

    void Close() {
        if (conn_ >= 0) ::close(conn_);
        conn_ = -1;
    }

  private:
    static void Serve(int ms) {
        QDeadlineTimer deadline(ms);
        while (!deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
            QThread::msleep(1);
        }
    }

    // Polls in short steps and serves GUI events between them.
    static bool WaitReadable(int fd, int timeoutMs) {
        QDeadlineTimer deadline(std::max(timeoutMs, 0));
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 2) > 0) return true;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
            if (deadline.hasExpired()) return false;
        }
    }

    int listen_ = -1;
    int conn_ = -1;
    int port_ = 0;
    bool closedSeen_ = false;
};

}  // namespace tervane::test

// The link against a real demo server that stops answering: a stopped
// process (the kernel still acknowledges) and a cut path (nothing arrives,
// no FIN). The link's time-outs are lowered so that each takes seconds.
#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QProcess>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "core/common/statusLog.h"
#include "core/net/TCPclient_indy.h"
#include "tests/support/TestSupport.h"

using namespace tervane;
using test::WaitUntil;

namespace {

class CountingConsumer : public TLinkConsumer {
  public:
    bool LoadTypeDefs(const QByteArray&) override { return true; }
    bool LoadMainDefs(const QByteArray&) override { return true; }
    void CurrentValues(std::span<const TCurrentValueRec>) override {
        std::lock_guard lock(mutex_);
        ++frames_;
    }
    int Frames() {
        std::lock_guard lock(mutex_);
        return frames_;
    }

  private:
    std::mutex mutex_;
    int frames_ = 0;
};

// The demo server on a free port; a stopped one is woken before it is killed.
class DemoServer {
  public:
    DemoServer() {
        test::StartChild(process, QStringLiteral(TERVANE_DEMO_SERVER),
                         {QStringLiteral("--port"), QStringLiteral("0")});
        if (!process.waitForStarted(10000) || !process.waitForReadyRead(10000)) return;
        const QString line = QString::fromUtf8(process.readLine()).trimmed();
        if (line.startsWith(QStringLiteral("listening "))) address = line.mid(10);
    }
    ~DemoServer() {
        Signal(SIGCONT);
        process.kill();
        process.waitForFinished(5000);
    }
    void Signal(int signal) {
        if (process.processId() > 0) ::kill(pid_t(process.processId()), signal);
    }
    QProcess process;
    QString address;
};

// The calling thread in a network of its own with only the loopback device,
// so that the test can cut the path without touching the machine's network.
class PrivateNetwork {
  public:
    // An empty text when entered, else why not.
    std::string Enter() {
        original_ = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
        if (original_ < 0) return std::string("no network namespace: ") + std::strerror(errno);
        if (::unshare(CLONE_NEWNET) != 0)
            return std::string("cannot make a network namespace (needs CAP_SYS_ADMIN): ") +
                   std::strerror(errno);
        entered_ = true;
        return SetLoopback(true);
    }
    // Brings the loopback device up or down; down, nothing crosses it.
    std::string SetLoopback(bool up) {
        const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (s < 0) return std::strerror(errno);
        ifreq request{};
        std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
        std::string error;
        if (::ioctl(s, SIOCGIFFLAGS, &request) != 0) {
            error = std::string("loopback flags: ") + std::strerror(errno);
        } else {
            request.ifr_flags =
                short(up ? request.ifr_flags | IFF_UP : request.ifr_flags & ~IFF_UP);
            if (::ioctl(s, SIOCSIFFLAGS, &request) != 0)
                error = std::string("loopback up/down: ") + std::strerror(errno);
        }
        ::close(s);
        return error;
    }
    ~PrivateNetwork() {
        if (entered_) ::setns(original_, CLONE_NEWNET);
        if (original_ >= 0) ::close(original_);
    }

  private:
    int original_ = -1;
    bool entered_ = false;
};

int LinesContaining(const QString& part) {
    int n = 0;
    for (const alarmRec& line : TStatusLog::Instance().Lines())
        if (!line.info && line.text.contains(part)) ++n;
    return n;
}

// Silence and keep-alive in seconds instead of half a minute.
TLinkTimeouts Quick() {
    TLinkTimeouts t;
    t.silentMs = 3000;  // the server pushes values every second
    t.keepAlive.idleS = 1;
    t.keepAlive.intervalS = 1;
    t.keepAlive.probes = 2;
    t.keepAlive.userTimeoutMs = 3000;
    return t;
}

class ServerLoss : public ::testing::Test {
  protected:
    void SetUp() override { TStatusLog::Instance().Clear(); }

    // Connects to the server and waits for live values.
    void GoOnline(DemoServer& server) {
        ASSERT_FALSE(server.address.isEmpty())
            << server.process.readAllStandardError().toStdString();
        auto owned = std::make_unique<CountingConsumer>();
        consumer = owned.get();
        client = std::make_unique<TtcpClient>(nullptr, nullptr, std::move(owned), Quick());
        ASSERT_EQ(client->Connect(server.address, 81), 0);
        client->StartLink();
        ASSERT_TRUE(WaitUntil([&] { return consumer->Frames() >= 2; }, 15000));
    }

    CountingConsumer* consumer = nullptr;
    std::unique_ptr<TtcpClient> client;
};

}  // namespace

TEST_F(ServerLoss, StoppedServerGivesAStatusLineAndTheConnectionStays) {
    DemoServer server;
    GoOnline(server);
    const QString quiet = QStringLiteral("No data from the server");
    EXPECT_EQ(LinesContaining(quiet), 0);

    server.Signal(SIGSTOP);
    ASSERT_TRUE(WaitUntil([&] { return LinesContaining(quiet) == 1; }, 15000));
    // The stopped machine's kernel still answers the keep-alive probes: the
    // connection outlives the user time-out twice over.
    EXPECT_FALSE(WaitUntil([&] { return !client->Connected(); }, 6000));
    EXPECT_EQ(LinesContaining(quiet), 1);

    server.Signal(SIGCONT);
    const int before = consumer->Frames();
    EXPECT_TRUE(WaitUntil([&] { return consumer->Frames() > before; }, 15000));
    EXPECT_TRUE(client->Connected());
    EXPECT_EQ(LinesContaining(QStringLiteral("Server has closed connection.")), 0);
}

TEST_F(ServerLoss, CutPathWithoutAFinEndsTheConnectionAsLost) {
    PrivateNetwork network;
    const std::string why = network.Enter();
    if (!why.empty()) GTEST_SKIP() << why;
    DemoServer server;  // started inside the private network
    GoOnline(server);

    ASSERT_EQ(network.SetLoopback(false), "");
    // Nothing crosses any more, not even a FIN or a reset: the keep-alive
    // probes go unanswered and the connection ends.
    ASSERT_TRUE(WaitUntil([&] { return client->Link().Finished(); }, 20000));
    EXPECT_FALSE(client->Connected());
    EXPECT_EQ(LinesContaining(QStringLiteral("Server has closed connection.")), 1);
}

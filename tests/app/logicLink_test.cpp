/*
 * Runs a TLogicObj with the real TtcpClient against a TestPeer, so that the connect, the log-on
 * and the end of the link go over a real connection. ScriptUi hands out the server addresses, and
 * HeldConnectClient can stretch a connect for as long as a test needs. A test queues its
 * addresses, starts the logic thread, waits for a state or for the end of the GUI loop, and then
 * joins the thread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <thread>

#include "app/LogicThr_TCPclient.h"
#include "app/Main_Form.h"
#include "core/common/statusLog.h"
#include "core/net/TCPclient_indy.h"
#include "tests/core/net/TestPeer.h"
#include "tests/support/TestSupport.h"

using namespace tervane;
using test::TestPeer;
using test::WaitUntil;

namespace {

// Answers the address dialog from a list; an empty list is Cancel.
class ScriptUi : public TLogicUi {
  public:
    void SendToMain(unsigned, std::intptr_t, std::intptr_t) override {}
    bool AskServerAddress(QString& address) override {
        std::lock_guard lock(mutex);
        if (addresses.empty()) return false;
        address = addresses.front();
        addresses.pop_front();
        return true;
    }
    void EndGuiLoop(int) override { ended = true; }
    std::mutex mutex;
    std::deque<QString> addresses;
    std::atomic<bool> ended{false};
};

// The real client whose connect is held until the test lets it go on: a
// connect that takes as long as the test needs.
class HeldConnectClient : public ITcpClient {
  public:
    HeldConnectClient(std::unique_ptr<ITcpClient> client, std::atomic<bool>& connecting,
                      std::atomic<bool>& release)
        : client_(std::move(client)), connecting_(connecting), release_(release) {}
    int Connect(const QString& address, int defaultPort) override {
        // Set before the wait, so a test that sees it knows the real connect has not begun yet.
        connecting_ = true;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // The deadline of ten seconds bounds a test that fails before it sets release: the real
        // connect then goes ahead instead of holding the logic thread for good.
        while (!release_ && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return client_->Connect(address, defaultPort);
    }
    void StartLink() override { client_->StartLink(); }
    bool Connected() const override { return client_->Connected(); }

  private:
    std::unique_ptr<ITcpClient> client_;
    std::atomic<bool>& connecting_;
    std::atomic<bool>& release_;
};

class LogicLinkTest : public ::testing::Test {
  protected:
    // The status log is one object for the whole process, so lines from an earlier test would
    // spoil a check for an unwanted line.
    void SetUp() override { TStatusLog::Instance().Clear(); }
    std::unique_ptr<TLogicObj> Make(bool holdConnect = false) {
        TLogicParts parts;
        parts.makeClient = [this, holdConnect](TLogicObj& logic) -> std::unique_ptr<ITcpClient> {
            TLinkTimeouts t;
            t.connectMs = 2000;
            auto client = std::make_unique<TtcpClient>(logic.Model(), nullptr, nullptr, t);
            if (!holdConnect) return client;
            return std::make_unique<HeldConnectClient>(std::move(client), connecting, release);
        };
        auto logic = std::make_unique<TLogicObj>(QStringList{}, ui, parts);
        logic->idleSleepMs = 20;
        return logic;
    }
    std::vector<QString> BoxTexts() const {
        std::vector<QString> texts;
        for (const auto& r : boxes.Asked()) texts.push_back(r.text);
        return texts;
    }
    static QString ClosedPortAddress() {
        // The address is built while the peer lives, and the peer is destroyed on return, so the
        // caller gets an address whose listener has just gone.
        TestPeer gone;
        return gone.Address();
    }

    ScriptUi ui;
    test::MessageBoxAnswers boxes;
    TestPeer peer;
    std::atomic<bool> connecting{false}, release{false};
};

}  // namespace

TEST_F(LogicLinkTest, FailedConnectAsksAgainAndAServerCloseEndsTheProgram) {
    // The first address fails and brings the error box, the second reaches the peer; one box is
    // therefore expected by the time the state is idle.
    ui.addresses = {ClosedPortAddress(), peer.Address()};
    auto logic = Make();
    logic->Start();
    ASSERT_TRUE(peer.Accept());
    ASSERT_TRUE(WaitUntil([&] { return logic->State() == LS_CONNECTED_IDLE; }));
    EXPECT_EQ(BoxTexts(), std::vector<QString>{"Server connection error."});
    // The link runs: its log-on arrives.
    EXPECT_EQ(peer.Read(22).size(), 22);
    peer.Close();
    ASSERT_TRUE(WaitUntil([&] { return ui.ended.load(); }));
    logic->WaitFor();
    EXPECT_EQ(BoxTexts(),
              (std::vector<QString>{"Server connection error.", "Connection closed by server."}));
}

TEST_F(LogicLinkTest, CloseRequestFreesTheClientWithoutTheLostConnectionBox) {
    ui.addresses = {peer.Address()};
    auto logic = Make();
    logic->Start();
    ASSERT_TRUE(peer.Accept());
    ASSERT_TRUE(WaitUntil([&] { return logic->State() == LS_CONNECTED_IDLE; }));
    EXPECT_EQ(peer.Read(22).size(), 22);
    logic->RequestClose();
    ASSERT_TRUE(WaitUntil([&] { return ui.ended.load(); }));
    logic->WaitFor();
    EXPECT_TRUE(peer.ClosedByClient());
    // A link closed from this side must show neither the box nor the log line of a link that the
    // server closed.
    EXPECT_TRUE(BoxTexts().empty());
    for (const alarmRec& line : TStatusLog::Instance().Lines())
        EXPECT_NE(line.text, QStringLiteral("Server has closed connection."));
}

// The window is closed while the connect is still under way; the connect
// then succeeds, and the close request must not be forgotten.
TEST_F(LogicLinkTest, WindowClosedDuringASlowConnectEndsTheProgramOnceConnected) {
    test::TempSettings settings;
    ui.addresses = {peer.Address()};
    auto logic = Make(true);
    SetLogicObj(logic.get());
    TMainForm mainForm({});
    logic->Start();
    ASSERT_TRUE(WaitUntil([&] { return connecting.load(); }));
    // The client is held inside Connect at this point, so the close request arrives before there
    // is a connection to close.
    mainForm.close();
    release = true;
    ASSERT_TRUE(peer.Accept());
    // EXPECT rather than ASSERT, so that a failure still reaches the Terminate, the join and the
    // reset of the global pointer below.
    EXPECT_TRUE(WaitUntil([&] { return ui.ended.load(); })) << "state " << int(logic->State());
    logic->Terminate();
    logic->WaitFor();
    SetLogicObj(nullptr);
    EXPECT_TRUE(peer.ClosedByClient());
    EXPECT_TRUE(BoxTexts().empty());
}

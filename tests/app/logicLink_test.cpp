#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <mutex>

#include "app/LogicThr_TCPclient.h"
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

class LogicLinkTest : public ::testing::Test {
  protected:
    void SetUp() override { TStatusLog::Instance().Clear(); }
    std::unique_ptr<TLogicObj> Make() {
        TLogicParts parts;
        parts.makeClient = [](TLogicObj& logic) -> std::unique_ptr<ITcpClient> {
            TLinkTimeouts t;
            t.connectMs = 2000;
            return std::make_unique<TtcpClient>(logic.Model(), nullptr, nullptr, t);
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
        TestPeer gone;
        return gone.Address();
    }

    ScriptUi ui;
    test::MessageBoxAnswers boxes;
    TestPeer peer;
};

}  // namespace

TEST_F(LogicLinkTest, FailedConnectAsksAgainAndAServerCloseEndsTheProgram) {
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
    EXPECT_TRUE(BoxTexts().empty());
    for (const alarmRec& line : TStatusLog::Instance().Lines())
        EXPECT_NE(line.text, QStringLiteral("Server has closed connection."));
}

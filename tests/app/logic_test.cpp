/*
 * Drives TLogicObj through its states with fakes for the GUI side, the client, the report thread
 * and the measurement log, while the settings flag and the bus thread come from the real
 * MakeLogicParts. The fakes write into one Trace, which lets a test compare the order of steps
 * taken by different objects as a list of strings. A test starts the thread, steers it with a
 * request, a state or the connected flag, and waits for the end of the GUI loop. The join with
 * WaitFor comes next, after which the logic thread adds nothing more to the records.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <mutex>

#include <QDir>
#include <QTemporaryDir>
#include <chrono>
#include <thread>

#include "acquisition/MBOpThr.h"
#include "app/LogicThr_TCPclient.h"
#include "app/LogicWiring.h"
#include "core/common/WindowMessages.h"
#include "core/common/statusLog.h"
#include "core/model/DevListV4.h"
#include "tests/support/TestSupport.h"

using namespace tervane;

namespace {

// Records what the logic thread asks of the GUI side; answers the address
// dialog from a script (an empty answer is Cancel).
class FakeUi : public TLogicUi {
  public:
    // Only the message and wParam are kept; a check on a hand-over can therefore tell its kind but
    // not the object passed in lParam.
    void SendToMain(unsigned msg, std::intptr_t wParam, std::intptr_t) override {
        std::lock_guard lock(mutex);
        messages.emplace_back(msg, wParam);
    }
    bool AskServerAddress(QString& address) override {
        std::lock_guard lock(mutex);
        // Counted before the answer is looked up, so a cancelled dialog counts too.
        ++dialogs;
        if (addresses.empty()) return false;
        address = addresses.front();
        addresses.pop_front();
        return !address.isEmpty();
    }
    void EndGuiLoop(int code) override {
        std::lock_guard lock(mutex);
        // The code is stored before the atomic flag, so a test that has seen ended can read
        // endCode without the lock.
        endCode = code;
        ended = true;
    }
    std::mutex mutex;
    std::vector<std::pair<unsigned, std::intptr_t>> messages;
    std::deque<QString> addresses;
    int dialogs = 0;
    std::atomic<bool> ended{false};
    // A value the tests do not expect, so a loop that was never ended cannot pass for exit code 0
    // or 1.
    int endCode = -99;
};

// One list shared by the fakes. They add to it from more than one thread, hence the lock; the
// tests mostly read it after the join.
struct Trace {
    std::mutex mutex;
    std::vector<std::string> events;
    void Add(std::string e) {
        std::lock_guard lock(mutex);
        events.push_back(std::move(e));
    }
};

// Plays back a list of Connect results and keeps the connection state in a flag owned by the
// fixture, so a test can cut the link from outside by clearing that flag.
class FakeClient : public ITcpClient {
  public:
    static constexpr int kThrow = -1000;  // a Connect result that throws instead
    FakeClient(Trace& trace, std::deque<int> results, std::atomic<bool>& connected)
        : trace_(trace), results_(std::move(results)), connected_(connected) {}
    // Marks the moment the client is freed, which the tests expect as the last shutdown step.
    ~FakeClient() override { trace_.Add("client freed"); }
    int Connect(const QString& address, int port) override {
        trace_.Add("connect " + address.toStdString() + " " + std::to_string(port));
        // Each call uses up one result, and an empty list means failure. With {-1, 0} the first
        // connect fails, the second succeeds, and a third would fail again.
        const int r = results_.empty() ? -1 : results_.front();
        if (!results_.empty()) results_.pop_front();
        // Thrown after the call was recorded and the result removed, so the trace still shows the
        // attempt that failed.
        if (r == kThrow) throw std::runtime_error("socket table full");
        connected_ = r == 0;
        return r;
    }
    void StartLink() override { trace_.Add("link started"); }
    bool Connected() const override { return connected_; }

  private:
    Trace& trace_;
    std::deque<int> results_;
    std::atomic<bool>& connected_;
};

class FakeReportThread : public TThread {
  public:
    explicit FakeReportThread(Trace& trace) : TThread("TReportThr"), trace_(trace) {}
    // Records the stop and then lets the base class set the flag that Execute polls; without the
    // base call the loop would not end.
    void Terminate() override {
        trace_.Add("report stopped");
        TThread::Terminate();
    }

  protected:
    void Execute() override {
        while (!Terminated()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

  private:
    Trace& trace_;
};

// Its measuring loop runs until a close is asked for (bounded).
class FakeMeasureLog : public TMeasureLogIface {
  public:
    // The event marks when the log is made, which the tests place between the successful connect
    // and the start of the link.
    explicit FakeMeasureLog(Trace& trace) : trace_(trace) { trace.Add("measure log"); }
    void RequestChartRefresh() override {}
    int Run() override {
        trace_.Add("measuring");
        // Five seconds at most, so a close request that gets lost makes the test slow rather than
        // endless.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!closeAsked_ && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return 0;
    }
    // Called from outside the measuring loop; the atomic flag makes Run return within about a
    // millisecond.
    int CloseQuery() override {
        closeAsked_ = true;
        return 0;
    }

  private:
    Trace& trace_;
    std::atomic<bool> closeAsked_{false};
};

// Builds logic objects around the fakes. The parts and the logic object refer to members of this
// fixture, so a test keeps its logic object in a local variable, which is destroyed first.
class LogicTest : public ::testing::Test {
  protected:
    std::unique_ptr<TLogicObj> Make(QStringList args, std::deque<int> connectResults) {
        TLogicParts parts;
        // The results are captured by value and copied again for each client, so a further client
        // would start from the full list.
        parts.makeClient = [this, connectResults](TLogicObj&) {
            return std::make_unique<FakeClient>(trace, connectResults, connected);
        };
        parts.makeReportThread = [this](TLogicObj&) {
            return std::make_unique<FakeReportThread>(trace);
        };
        parts.makeMeasureLog = [this](TLogicObj&) {
            return std::make_unique<FakeMeasureLog>(trace);
        };
        // The program's own settings flag and bus thread.
        const TLogicParts real = MakeLogicParts(nullptr, nullptr);
        parts.installed = real.installed;
        parts.makeBusThread = real.makeBusThread;
        auto logic = std::make_unique<TLogicObj>(args, ui, parts);
        // Set before Start, so that the thread runs its first idle pass with the short pause
        // already.
        logic->idleSleepMs = 20;
        return logic;
    }
    bool Ended() {
        return test::WaitUntil([this] { return ui.ended.load(); }, 10000);
    }
    std::vector<QString> BoxTexts() {
        std::vector<QString> texts;
        for (const auto& r : boxes.Asked()) texts.push_back(r.text);
        return texts;
    }

    FakeUi ui;
    Trace trace;
    std::atomic<bool> connected{false};
    test::MessageBoxAnswers boxes;
};

}  // namespace

TEST_F(LogicTest, WrongSwitchShowsTheUsageAndEndsWithoutAskingForAServer) {
    // Three spellings of a wrong command line, each run with a fresh logic object. The fixture's
    // records are shared by the passes, so the flag and the dialog count are reset while the boxes
    // add up to three.
    for (const QStringList& args : {QStringList{"-B", "1000"}, {"-v"}, {"/V"}}) {
        SCOPED_TRACE(args.join(' ').toStdString());
        ui.ended = false;
        ui.dialogs = 0;
        auto logic = Make(args, {});
        logic->Start();
        ASSERT_TRUE(Ended());
        logic->WaitFor();
        EXPECT_EQ(ui.endCode, 1);
        EXPECT_EQ(logic->ExitCode(), 1);
        EXPECT_EQ(ui.dialogs, 0);
        // No client exists, which shows that the switches are checked before any connection is
        // prepared.
        EXPECT_EQ(logic->TcpClient(), nullptr);
    }
    const auto asked = boxes.Asked();
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0].caption, "Improper command line parameters");
    EXPECT_TRUE(asked[0].text.startsWith("Parametry:"));
    EXPECT_EQ(asked[0].icon, MsgIcon::Error);
    // The main window was shown and the splash hidden before the check.
    ASSERT_GE(ui.messages.size(), 2u);
    // The messages of all passes are in one list, so indexes 0 and 1 belong to the first pass.
    EXPECT_EQ(ui.messages[0],
              std::make_pair(unsigned(UM_FORM_COMMAND), std::intptr_t(FC_SHOW_MAIN)));
    EXPECT_EQ(ui.messages[1],
              std::make_pair(unsigned(UM_FORM_COMMAND), std::intptr_t(FC_HIDE_SPLASH)));
}

TEST_F(LogicTest, CancelOnTheFirstDialogRunsTheShutdownSteps) {
    // Counted first, because only the difference matters: one more thread while the logic object
    // lives, and the old number after it is freed.
    const int storesBefore = test::ThreadsNamed(QStringLiteral("TmainDB"));
    auto logic = Make({}, {});
    logic->Start();
    ASSERT_TRUE(Ended());
    logic->WaitFor();
    // The definitions store's thread ends with the logic object, which the
    // program frees at its end, and was waited for.
    EXPECT_TRUE(test::WaitUntil(
        [&] { return test::ThreadsNamed(QStringLiteral("TmainDB")) == storesBefore + 1; }, 10000));
    logic.reset();
    // Compared at once and without a wait, so a destructor that did not join the store's thread
    // could fail here.
    EXPECT_EQ(test::ThreadsNamed(QStringLiteral("TmainDB")), storesBefore);
    EXPECT_EQ(ui.endCode, 0);
    // The report thread is stopped before the client is freed, and no connect is in the list
    // because the dialog was cancelled.
    EXPECT_EQ(trace.events, (std::vector<std::string>{"report stopped", "client freed"}));
    EXPECT_TRUE(boxes.Asked().empty());
    // The model was handed to the main window.
    bool attached = false;
    // Searched through the whole list, since the place of the hand-over among the other messages
    // is not part of this check.
    for (auto& m : ui.messages)
        attached |= m == std::make_pair(unsigned(UM_ATTACH_OBJECT), std::intptr_t(AO_PARAMS));
    EXPECT_TRUE(attached);
}

TEST_F(LogicTest, FailedConnectAsksAgainThenConnectsAndCloseRequestEndsIt) {
    ui.addresses = {"nowhere:1", "127.0.0.1:8181"};
    auto logic = Make({}, {-1, 0});
    logic->Start();
    ASSERT_TRUE(test::WaitUntil([&] { return logic->State() == LS_CONNECTED_IDLE; }));
    EXPECT_EQ(ui.dialogs, 2);
    EXPECT_EQ(BoxTexts(), std::vector<QString>{"Server connection error."});
    EXPECT_EQ(boxes.Asked()[0].caption, "Error !!");
    logic->RequestClose();
    ASSERT_TRUE(Ended());
    logic->WaitFor();
    // A single "client freed" after two connects shows that the same client is used for the retry.
    // The measurement log is there before the link starts.
    EXPECT_EQ(trace.events, (std::vector<std::string>{
                                "connect nowhere:1 81", "connect 127.0.0.1:8181 81", "measure log",
                                "link started", "report stopped", "client freed"}));
    EXPECT_EQ(BoxTexts().size(), 1u);
}

TEST_F(LogicTest, LostConnectionShowsOneBoxThenShutsDown) {
    ui.addresses = {"server"};
    auto logic = Make({}, {0});
    logic->Start();
    ASSERT_TRUE(test::WaitUntil([&] { return logic->State() == LS_CONNECTED_IDLE; }));
    // FakeClient::Connected reads this flag, so the idle logic thread finds the connection gone
    // without having asked for it.
    connected = false;
    ASSERT_TRUE(Ended());
    logic->WaitFor();
    EXPECT_EQ(BoxTexts(), std::vector<QString>{"Connection closed by server."});
    EXPECT_EQ(boxes.Asked()[0].caption, "Error");
    EXPECT_EQ(trace.events.back(), "client freed");
}

TEST_F(LogicTest, ErrorInTheLogicThreadIsLoggedAndShutsDownInOrder) {
    TStatusLog::Instance().Clear();
    ui.addresses = {"server"};
    auto logic = Make({}, {FakeClient::kThrow});
    logic->Start();
    ASSERT_TRUE(Ended());
    // Joined with a time limit, so a thread that hangs after the exception fails the test instead
    // of blocking it.
    ASSERT_TRUE(logic->WaitFor(std::chrono::seconds(5)));
    EXPECT_EQ(ui.endCode, 1);
    // Neither "measure log" nor "link started" appears: the exception skips the remaining
    // start-up, but the shutdown steps still run in their usual order.
    EXPECT_EQ(trace.events,
              (std::vector<std::string>{"connect server 81", "report stopped", "client freed"}));
    const auto lines = TStatusLog::Instance().Lines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].text, "Thread TLogicObj stopped on an error: socket table full");
    TStatusLog::Instance().Clear();
}

TEST_F(LogicTest, TerminateWhileIdleLeavesForTheShutdownSteps) {
    ui.addresses = {"server"};
    auto logic = Make({}, {0});
    logic->Start();
    ASSERT_TRUE(test::WaitUntil([&] { return logic->State() == LS_CONNECTED_IDLE; }));
    // The thread is told to stop without a close request; it must still end the GUI loop and free
    // the client on its way out.
    logic->Terminate();
    ASSERT_TRUE(Ended());
    logic->WaitFor();
    EXPECT_EQ(trace.events.back(), "client freed");
}

TEST_F(LogicTest, CloseRequestsFollowTheState) {
    // The thread is never started here, so the states change only through the calls below and can
    // be compared at once.
    auto logic = Make({}, {});
    logic->SetState(LS_CLOSE_LOCKED);
    logic->RequestClose();
    // A request made in the locked state is dropped, not remembered: the state stays as it was.
    EXPECT_EQ(logic->State(), LS_CLOSE_LOCKED);
    logic->SetState(LS_CONNECTED_IDLE);
    logic->RequestClose();
    EXPECT_EQ(logic->State(), LS_CLOSING);
    logic->SetInstallDone();
    // SetInstallDone writes its state without regard to the current one, here over LS_CLOSING.
    EXPECT_EQ(logic->State(), LS_INSTALL_DONE);
}

namespace {
// A connected logic thread, then put into a state nothing in the terminal
// enters by itself.
std::unique_ptr<TLogicObj> ConnectedThen(std::unique_ptr<TLogicObj> logic, std::uint8_t state) {
    logic->Start();
    EXPECT_TRUE(test::WaitUntil([&] { return logic->State() == LS_CONNECTED_IDLE; }));
    logic->SetState(state);
    return logic;
}
}  // namespace

TEST_F(LogicTest, LocalModeErrorStatesShowTheirBoxAndShutDown) {
    const struct {
        std::uint8_t state;
        const char* text;
        const char* caption;
    } cases[] = {
        {LS_TYPE_DB_ERROR, "Type's database access error. Application will be closed.",
         "Type's database error"},
        {LS_CHECK_INSTALL, "No devices installed! Application will be closed.",
         "Devices installation error"},
        {LS_MAIN_DB_ERROR, "Main database writing error. Application will be closed.",
         "Main database writing error. Application will be closed."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        // Boxes, like the trace, pile up over the cases; the count before the run is what the
        // single new box is measured against.
        const int before = boxes.Count();
        ui.ended = false;
        // Filled again for each case, because the run before used up its one address.
        ui.addresses = {"server"};
        auto logic = ConnectedThen(Make({}, {0}), c.state);
        ASSERT_TRUE(Ended());
        logic->WaitFor();
        ASSERT_EQ(boxes.Count(), before + 1);
        const MessageBoxRequest box = boxes.Asked().back();
        EXPECT_EQ(box.text, c.text);
        EXPECT_EQ(box.caption, c.caption);
        EXPECT_EQ(box.icon, MsgIcon::Error);
        EXPECT_EQ(trace.events.back(), "client freed");
    }
}

// Installed: the measurement log is made, the main window shown, the
// measuring loop runs, and a close request ends it through the log.
TEST_F(LogicTest, InstalledCheckRunsTheMeasuringLoopUntilACloseRequest) {
    ui.addresses = {"server"};
    auto logic = Make({}, {0});
    logic->Start();
    ASSERT_TRUE(test::WaitUntil([&] { return logic->State() == LS_CONNECTED_IDLE; }));
    // Set while the thread is still idle and before the state changes, since the check may read it
    // as soon as it sees LS_CHECK_INSTALL.
    logic->Model()->Params()->Installed = true;
    logic->SetState(LS_CHECK_INSTALL);
    ASSERT_TRUE(test::WaitUntil([&] { return logic->State() == LS_MEASURING; }));
    // The state can change before Run is entered, so the test also waits for the event from inside
    // the loop. The thread may be adding events meanwhile, hence the lock.
    ASSERT_TRUE(test::WaitUntil([&] {
        std::lock_guard lock(trace.mutex);
        return trace.events.back() == "measuring";
    }));
    logic->RequestClose();
    ASSERT_TRUE(Ended());
    logic->WaitFor();
    EXPECT_TRUE(boxes.Asked().empty());
    EXPECT_EQ(trace.events.back(), "client freed");
    // The splash went and the main window came after the local check.
    std::lock_guard lock(ui.mutex);
    const auto n = ui.messages.size();
    ASSERT_GE(n, 2u);
    bool hookRan = false;
    // Looks for a hidden splash directly followed by the main window. The search starts at 2
    // because the start-up sends the pair in the opposite order at 0 and 1; starting at 1 could
    // pair that first hide with a later show.
    for (std::size_t i = 2; i + 1 < n; ++i)
        hookRan |= ui.messages[i] ==
                       std::make_pair(unsigned(UM_FORM_COMMAND), std::intptr_t(FC_HIDE_SPLASH)) &&
                   ui.messages[i + 1] ==
                       std::make_pair(unsigned(UM_FORM_COMMAND), std::intptr_t(FC_SHOW_MAIN));
    EXPECT_TRUE(hookRan);
}

TEST_F(LogicTest, StartModbusMakesTheRealBusThread) {
    ui.addresses = {"server"};
    auto logic = ConnectedThen(Make({}, {0}), LS_START_MODBUS);
    ASSERT_TRUE(test::WaitUntil([&] { return logic->State() == LS_MODBUS_WAIT; }));
    // The thread is looked up only after the state has moved to LS_MODBUS_WAIT, by which time it
    // has to be made and started.
    ASSERT_NE(logic->BusThread(), nullptr);
    EXPECT_EQ(logic->BusThread()->Name(), "TMBOpThr");
    EXPECT_TRUE(logic->BusThread()->Started());
    logic->RequestClose();
    ASSERT_TRUE(Ended());
    logic->WaitFor();
}

TEST_F(LogicTest, ReinstallRenamesTheDatabasesFolderOrRepeatsItsBox) {
    QTemporaryDir dir;
    const QString before = QDir::currentPath();
    // The folder "bases" is looked up relative to the current directory, which belongs to the
    // whole process; the test moves into an empty one and goes back at its end.
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    // No folder to rename: the box comes again on every pass until a close.
    {
        ui.addresses = {"server"};
        auto logic = ConnectedThen(Make({}, {0}), LS_REINSTALL);
        // Two boxes from one state show that the failed rename leaves the state as it is and is
        // tried again.
        ASSERT_TRUE(test::WaitUntil([&] { return boxes.Count() >= 2; }));
        logic->RequestClose();
        ASSERT_TRUE(Ended());
        logic->WaitFor();
        EXPECT_EQ(boxes.Asked()[0].text, "Databases can't be reinstalled");
        EXPECT_EQ(boxes.Asked()[1].caption, "Reinstalation error");
    }
    // Renamed: back to the server dialog (cancelled here).
    ASSERT_TRUE(QDir().mkdir(QStringLiteral("bases")));
    ui.ended = false;
    ui.dialogs = 0;
    ui.addresses = {"server"};
    auto logic = ConnectedThen(Make({}, {0}), LS_REINSTALL);
    ASSERT_TRUE(Ended());
    logic->WaitFor();
    EXPECT_TRUE(QDir(QStringLiteral("bases1111")).exists());
    EXPECT_FALSE(QDir(QStringLiteral("bases")).exists());
    // The first dialog gets "server"; the second, after the rename, finds the list empty and
    // counts as Cancel.
    EXPECT_EQ(ui.dialogs, 2);
    // Done before dir goes out of scope, since Windows does not delete a directory that is some
    // process's current one.
    QDir::setCurrent(before);
}

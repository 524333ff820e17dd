/*
 * Drives TMeasureLog against a simulated serial bus and checks its time grids, its states and its
 * shutdown. A test adjusts the settings, links or model first, then builds the log with Make(),
 * and most then run its loop on a second thread with RunLoop(). Progress is watched from the test
 * thread through State(), atomic counters fed by the link callbacks, and the messages kept by the
 * recording window. Tests that start the loop confirm the close through CloseQuery() and wait for
 * Run() to return. The rule that turns due grids and manual requests into one tick's work is
 * checked on its own, without a bus.
 */
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <future>
#include <memory>
#include <mutex>

#include "acquisition/MeasureLog.h"
#include "acquisition/rejestra.h"
#include "core/common/WindowMessages.h"
#include "platform/GuiDispatcher.h"
#include "tests/acquisition/acq_TestModel.h"
#include "tests/bus/RtuSimulator.h"
#include "tests/support/TestSupport.h"

namespace tervane::test {
namespace {

// Keeps each message it is sent; the mutex lets the loop's thread post while the test searches.
class RecordingTarget : public TMessageTarget {
  public:
    std::intptr_t HandleMessage(unsigned msg, std::intptr_t wParam, std::intptr_t lParam) override {
        std::lock_guard guard(mutex);
        seen.push_back({msg, wParam, lParam});
        return 0;
    }
    // Searches the whole history and ignores lParam, so a message that came long before the call
    // counts too.
    bool Saw(unsigned msg, std::intptr_t wParam) {
        std::lock_guard guard(mutex);
        for (const auto& m : seen)
            if (m[0] == msg && m[1] == wParam) return true;
        return false;
    }
    std::mutex mutex;
    std::vector<std::array<std::intptr_t, 3>> seen;
};

class MeasureLoop : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(sim.Ok());
        // Port number 7 leads to the simulator through this setting, which is why COMPort is 7
        // below.
        settings.SetUser(QStringLiteral("COMPorts/COM7"), QString::fromStdString(sim.Port()));
        model.AddDevice(1);
        sim.AddDevice(1, kTypeCode);
        // Registers 100 and 101 back the device's two inputs, so one full series gives two new
        // values.
        sim.SetRegisters(1, 100, {1, 2});
        model.root->Params()->COMPort = 7;
        model.root->Params()->MeasTime = 300;
        model.root->Params()->BaudRate = 19200;
    }
    // Kept apart from SetUp() because a test may still change the links, the settings or the
    // command line options before the log is built.
    void Make() {
        links.startViews = [this] { ++viewsStarted; };
        links.stopViews = [this] { ++viewsStopped; };
        links.refreshChart = [this] { ++chartRefreshes; };
        links.mainWindow = &main;
        TMBOpLinks bus;
        auto fake = std::make_unique<FakeStore>();
        // The log takes over the store, so this plain pointer is valid only as long as the log
        // lives.
        store = fake.get();
        bus.store = std::move(fake);
        bus.newValue = [this](TInUnitV4*) { ++newValues; };
        log = std::make_unique<TMeasureLog>(model.root.get(), links, std::move(bus));
    }
    void RunLoop() {
        // The async policy forces a thread of its own; a deferred task would not run at all while
        // LoopEnded() merely polls it.
        loop = std::async(std::launch::async, [this] { return log->Run(); });
    }
    // Also serves as a negative check: with a short limit, false means the loop was still running
    // when the time was up.
    bool LoopEnded(int ms = 5000) {
        return WaitUntil(
            [&] {
                return loop.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready;
            },
            ms);
    }

    TempSettings settings;
    TMeasureLogLinks links;
    RecordingTarget main;
    RtuSimulator sim;
    TestModel model;
    FakeStore* store = nullptr;
    std::atomic<int> viewsStarted{0}, viewsStopped{0}, chartRefreshes{0}, newValues{0};
    std::unique_ptr<TMeasureLog> log;
    // Declared after the log, so it is destroyed first, and the destructor of a std::async future
    // waits for Run() to return. A started loop must therefore be closed before the test ends.
    std::future<int> loop;
};

TEST_F(MeasureLoop, GridsFollowTheSettings) {
    Make();
    EXPECT_TRUE(main.Saw(UM_ATTACH_OBJECT, AO_MEASURE_LOG));
    // Periods are fractions of a day, hence the factor 86400. A measuring time of 300 s gives a 60
    // s display grid and a 300 s storage grid; with 20 s both are 20 s.
    EXPECT_NEAR(log->DisplayGrid().Period() * 86400, 60, 1e-6);
    EXPECT_NEAR(log->StorageGrid().Period() * 86400, 300, 1e-6);
    model.root->Params()->MeasTime = 20;
    log->ResyncTime();
    EXPECT_NEAR(log->DisplayGrid().Period() * 86400, 20, 1e-6);
    EXPECT_NEAR(log->StorageGrid().Period() * 86400, 20, 1e-6);
    // Before the settings arrive there is no grid.
    model.root->Params()->MeasTime = 0;
    log->ResyncTime();
    EXPECT_EQ(log->StorageGrid().Period(), 0);
    // Nothing opened the bus.
    EXPECT_FALSE(log->BusThread()->PortOpen());
    EXPECT_EQ(sim.RequestCount(), 0u);
}

TEST_F(MeasureLoop, RunsOpensThePortServesManualSeriesAndShutsDown) {
    Make();
    log->RequestManualSeries(true);  // ignored outside the running state
    RunLoop();
    ASSERT_TRUE(WaitUntil([&] { return log->State() == MLS_RUNNING; }));
    EXPECT_EQ(viewsStarted, 1);
    EXPECT_TRUE(main.Saw(UM_FORM_COMMAND, FC_SHOW_MAIN));
    EXPECT_TRUE(log->BusThread()->PortOpen());
    EXPECT_EQ(sim.PortBaud(), 19200);
    log->RequestChartRefresh();
    // A second request straight after the first must not lead to a second refresh.
    log->RequestChartRefresh();
    EXPECT_EQ(chartRefreshes, 1);
    ASSERT_TRUE(WaitUntil([&] { return log->BusThread()->DbStarted(); }));
    // Still zero: the request made before the loop ran was dropped, not kept for later.
    EXPECT_EQ(newValues, 0);
    log->RequestManualSeries(true);
    // The argument true asks for saving, so the two inputs give two new values and also two stored
    // rows.
    ASSERT_TRUE(WaitUntil([&] { return newValues == 2 && store->RowCount() == 2; }));

    // No logger: the operator is asked; No keeps everything running.
    MessageBoxAnswers answers;
    answers.Answer(MsgResult::No);
    EXPECT_EQ(log->CloseQuery(), -1);
    EXPECT_FALSE(LoopEnded(200));
    answers.Answer(MsgResult::Yes);
    EXPECT_EQ(log->CloseQuery(), 0);
    ASSERT_TRUE(LoopEnded());
    EXPECT_EQ(viewsStopped, 1);
    // Read only after the loop has returned, when the port, the bus thread and the store must all
    // be closed.
    EXPECT_FALSE(log->BusThread()->PortOpen());
    EXPECT_TRUE(log->BusThread()->Finished());
    EXPECT_EQ(store->closed, 1);
}

TEST_F(MeasureLoop, APortThatWillNotOpenIsRetriedAndReconfigureReopens) {
    settings.SetUser(QStringLiteral("COMPorts/COM7"), QStringLiteral("/nonexistent/tty"));
    // The hourglass as a cursor stack: popping an empty stack does nothing.
    std::atomic<int> hourglasses{0};
    links.enableMain = [&](bool on) {
        if (!on)
            ++hourglasses;
        else if (hourglasses > 0)
            --hourglasses;
    };
    Make();
    RunLoop();
    ASSERT_TRUE(WaitUntil([&] { return log->State() == MLS_PORT_RETRY; }));
    // Only the setting changes here; the waiting loop has to pick up the new path by itself on a
    // later try.
    settings.SetUser(QStringLiteral("COMPorts/COM7"), QString::fromStdString(sim.Port()));
    ASSERT_TRUE(WaitUntil([&] { return log->State() == MLS_RUNNING; }));
    log->RequestReconfigure();
    // Wait for the running state to be left first, or the next wait could be met by the old state
    // before the reconfiguration began.
    ASSERT_TRUE(WaitUntil([&] { return log->State() != MLS_RUNNING; }));
    ASSERT_TRUE(WaitUntil([&] { return log->State() == MLS_RUNNING; }));
    EXPECT_TRUE(log->BusThread()->PortOpen());
    // Zero means that no disabling of the main window was left without a later enabling.
    EXPECT_EQ(hourglasses, 0);
    MessageBoxAnswers answers;
    answers.Answer(MsgResult::Yes);
    EXPECT_EQ(log->CloseQuery(), 0);
    ASSERT_TRUE(LoopEnded());
}

TEST_F(MeasureLoop, WithoutAStoredRetryCountEveryRequestIsTriedThreeTimes) {
    model.cmd.busRetries = 2;  // the command line's default
    sim.SetBehaviour(1, {Answer::Silent});
    Make();
    RunLoop();
    ASSERT_TRUE(WaitUntil([&] { return log->BusThread()->DbStarted(); }));
    // Drops what was sent during start-up, so that the count below covers the manual series alone.
    sim.ClearRequests();
    log->RequestManualSeries(false);
    // Inputs that get no answer are reported through newValue as well, so two calls mark the end
    // of the series.
    ASSERT_TRUE(WaitUntil([&] { return newValues == 2; }));
    EXPECT_EQ(sim.RequestCount(1), 6u);  // two inputs, 1 + 2 attempts each
    MessageBoxAnswers answers;
    answers.Answer(MsgResult::Yes);
    EXPECT_EQ(log->CloseQuery(), 0);
    ASSERT_TRUE(LoopEnded());
}

TEST(MeasureTick, AManualRequestIsServedAndClearedAlsoWhenAGridIsDue) {
    // A series is due when any of the first three flags is set. It is saved when the storage grid
    // is due or a manual request asks for saving: in the last case only the display grid is due,
    // yet the manual request still brings the save.
    struct Case {
        bool displayDue, storageDue, manual, manualSave;
        bool series, save;
    } cases[] = {
        {false, false, false, false, false, false}, {true, false, false, false, true, false},
        {false, true, false, false, true, true},    {false, false, true, false, true, false},
        {false, false, true, true, true, true},     {true, true, true, true, true, true},
        {true, false, true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.displayDue << c.storageDue << c.manual << c.manualSave);
        std::atomic<bool> manual{c.manual}, manualSave{c.manualSave};
        const TTickRequest r =
            TMeasureLog::TakeTickRequest(c.displayDue, c.storageDue, manual, manualSave);
        EXPECT_EQ(r.series, c.series);
        EXPECT_EQ(r.save, c.save);
        // Both flags must be down after the call, or the next tick would serve the same request
        // again.
        EXPECT_FALSE(manual);
        EXPECT_FALSE(manualSave);
    }
}

TEST_F(MeasureLoop, ViewModeOpensNothingAndClosesWithoutShutdown) {
    model.cmd.viewMode = true;
    Make();
    RunLoop();
    ASSERT_TRUE(WaitUntil([&] { return log->State() == MLS_VIEW_ONLY; }));
    EXPECT_EQ(log->CloseQuery(), 0);  // no port: no question
    ASSERT_TRUE(LoopEnded());
    EXPECT_EQ(viewsStopped, 0);
    EXPECT_EQ(sim.RequestCount(), 0u);
}

TEST_F(MeasureLoop, ACloseConfirmedBeforeThePortWasTriedStillEndsTheLoop) {
    Make();
    // The close comes before Run() has started, so the loop must still honour it when it begins.
    EXPECT_EQ(log->CloseQuery(), 0);
    RunLoop();
    ASSERT_TRUE(LoopEnded());
}

}  // namespace
}  // namespace tervane::test

/*
 * Drives the live-value worker and the table, error list and chart it feeds, first the table and
 * the list alone on the test thread, then the worker running on its own thread. TestInstallation
 * supplies the channels. Readings enter through Enqueue, Deliver or a whole frame, and results are
 * read back from the rows, the chart snapshot and the messages RecordingWindow has counted. Worker
 * tests call Start, ask for a reload and wait for its effect before they check anything, since the
 * work happens on another thread. The installation and the window are declared before the worker
 * so that they outlive it. Later tests hand the worker a history reader, and the last one checks
 * the month arithmetic of the reader base.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <atomic>
#include <thread>

#include "core/common/statusLog.h"
#include "tests/support/TestSupport.h"
#include "tests/views/LiveTestUtil.h"
#include "views/CurrChartThr.h"
#include "views/DBReadManODBC.h"
#include "views/LiveIngest.h"

namespace tervane {
namespace {

using test::At;
using test::Deliver;
using test::RecordingWindow;
using test::TestInstallation;
using test::WaitUntil;

// ViewStateCode packs page, part and state into the single wParam of UM_VIEW_STATE, so a test can
// count one exact state change of one part.
constexpr std::intptr_t kViewTableReady = ViewStateCode(VIEW_PAGE_CURRENT, VIEW_TABLE, VS_READY);
constexpr std::intptr_t kViewChartEmpty = ViewStateCode(VIEW_PAGE_CURRENT, VIEW_CHART, VS_EMPTY);
constexpr std::intptr_t kViewChartBusy = ViewStateCode(VIEW_PAGE_CURRENT, VIEW_CHART, VS_BUSY);
constexpr std::intptr_t kViewChartReady = ViewStateCode(VIEW_PAGE_CURRENT, VIEW_CHART, VS_READY);
constexpr std::intptr_t kViewErrorsReady = ViewStateCode(VIEW_PAGE_CURRENT, VIEW_ERRORS, VS_READY);

TReading ReadingOf(TDateTime t, double v, std::int32_t error) {
    TReading r;
    r.time = t;
    r.value = v;
    r.error = error;
    return r;
}

// ---- the table feeder alone ----

TEST(CurrTableGen, RunningStatisticsCountOnlyValuesAndLimitMarks) {
    // The channel limits are 0 to 100, so 120 and -10 below lie outside them and 50 lies inside.
    TestInstallation inst(1, 1, 0, 100);
    TInUnitV4* ch = inst.channels[0];
    TCurrTableGen table(nullptr);
    table.Rebuild(inst.root->Units());
    ASSERT_EQ(table.Rows().Count(), 1);

    // No answer before the first counted reading: the row shows "---".
    ASSERT_EQ(table.Enqueue(ch, At(0), 0, ERR_NO_ANSWER), 0);
    table.Drain();
    auto row = table.Rows().FindRowByNumber(ch->ID);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->count, 0);
    // With nothing counted there is no average to show, and the flag says so with -1. It turns to
    // 0 once the average exists and lies within the limits.
    EXPECT_EQ(row->averageFlag, -1);
    EXPECT_EQ(row->errorCode, ERR_NO_ANSWER);

    // Only 50, 120 and -10 count: the limit marks still carry a real value. 77, 88 and 0 come with
    // a device code, a communication error and no answer, so their values stay out. That gives
    // count 3, sum 160 and average 53.33.
    struct Step {
        double value;
        std::int32_t code;
    } steps[] = {{50, 0}, {120, ERR_ABOVE_MAX}, {-10, ERR_BELOW_MIN},
                 {77, 5}, {88, ERR_COMM},       {0, ERR_NO_ANSWER}};
    double t = 1;
    for (const Step& s : steps) ASSERT_EQ(table.Enqueue(ch, At(t++), s.value, s.code), 0);
    // All six queued before one drain: each folds its own reading once.
    ASSERT_EQ(table.Drain(), 0);
    // Drain returns -1 when nothing was queued, which proves the first call emptied the queue.
    EXPECT_EQ(table.Drain(), -1);
    row = table.Rows().FindRow(ch);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->count, 3);
    EXPECT_NEAR(row->average, 160.0 / 3, 1e-9);
    EXPECT_EQ(row->averageFlag, 0);
    EXPECT_EQ(row->maximum, 120);
    // The extremes are flagged against the channel's limits: 120 is above 100, and -10 below is
    // under 0.
    EXPECT_EQ(row->maximumFlag, -1);
    EXPECT_EQ(row->minimum, -10);
    EXPECT_EQ(row->minimumFlag, -1);
    // The current value and code come from the last reading even though it was not counted, so the
    // row can show an error beside valid statistics.
    EXPECT_EQ(row->currentValue, 0);
    EXPECT_EQ(row->errorCode, ERR_NO_ANSWER);
    EXPECT_EQ(row->decimals, 2);
    // The running count is held in the channel as well as in the row, which is what lets
    // statistics survive a rebuild of the rows.
    EXPECT_EQ(ch->RunCount, 3);
}

// Each channel has its own clock, so the order check compares a reading with the last accepted
// time of the same channel. A check across channels would refuse b at 5 because a already stands
// at 10.
TEST(CurrTableGen, OlderReadingIsRefusedOnlyAgainstItsOwnChannel) {
    TestInstallation inst(1, 2);
    TInUnitV4* a = inst.channels[0];
    TInUnitV4* b = inst.channels[1];
    TCurrTableGen table(nullptr);
    table.Rebuild(inst.root->Units());
    EXPECT_EQ(table.Enqueue(a, At(10), 1, 0), 0);
    EXPECT_EQ(table.Enqueue(b, At(5), 2, 0), 0);  // b's clock lags a's
    // a is at 10, so its reading from 9 is refused and the value 3 must not reach the row.
    EXPECT_EQ(table.Enqueue(a, At(9), 3, 0), -1);
    EXPECT_EQ(table.Enqueue(b, At(6), 4, 0), 0);
    EXPECT_EQ(table.Enqueue(a, At(10), 5, 0), 0);  // equal times are accepted
    EXPECT_EQ(table.Enqueue(nullptr, At(11), 0, 0), -1);
    // The refused call with the null channel carried At(11); it must not move the latest time
    // forward.
    EXPECT_EQ(table.LatestAcceptedTime(), At(10));
    table.Drain();
    EXPECT_EQ(table.Rows().FindRow(a)->currentValue, 5);
    // Two of a's three readings were accepted, the values 1 and 5.
    EXPECT_EQ(table.Rows().FindRow(a)->count, 2);
    EXPECT_EQ(table.Rows().FindRow(b)->currentValue, 4);
}

// A queue of the default size must take the largest frame with no drain in between, or readings
// would be lost before the consumer gets its turn.
TEST(CurrTableGen, FullFrameFitsAndOverflowIsCounted) {
    TestInstallation inst(1, 7);
    TCurrTableGen table(nullptr);
    // The rows must exist before Drain, because the counts are read from them below.
    table.Rebuild(inst.root->Units());
    for (int i = 0; i < kMaxFrameReadings; ++i)
        ASSERT_EQ(table.Enqueue(inst.channels[std::size_t(i % 7)], At(i), i, 0), 0);
    EXPECT_EQ(table.DroppedCount(), 0u);
    table.Drain();
    int counted = 0;
    // Each error-free reading adds one to its own row, so the sum over the rows equals the number
    // of readings folded.
    for (const auto& row : table.Rows().Rows()) counted += row.count;
    EXPECT_EQ(counted, kMaxFrameReadings);

    // A bound of 5 holds 6 readings, one more than the bound, so 4 of the 10 are dropped and
    // counted. Enqueue works here although this table was never given rows.
    TCurrTableGen small(nullptr, 5);
    for (int i = 0; i < 10; ++i) small.Enqueue(inst.channels[0], At(i), i, 0);
    EXPECT_EQ(small.QueuedCount(), 6);
    EXPECT_EQ(small.DroppedCount(), 4u);
}

// Readings reach their own rows in any order, also after a rebuild moved
// the rows.
TEST(CurrTableGen, ReadingsFindTheirRowsInAnyOrderAndAfterARebuild) {
    TestInstallation inst(1, 4);
    TCurrTableGen table(nullptr);
    table.Rebuild(inst.root->Units());
    // The order runs up, back down and then repeats, so a lookup that expects the next row in
    // sequence would fail. The counts come to 3, 2, 4 and 3.
    const int order[] = {0, 1, 2, 3, 3, 2, 1, 0, 2, 2, 3, 0};
    int expected[4] = {};
    // The time keeps rising through both loops; a restart at 1 would make the later readings older
    // than the accepted ones and they would be refused.
    double t = 1;
    for (int i : order) {
        ASSERT_EQ(table.Enqueue(inst.channels[std::size_t(i)], At(t++), 10 * i, 0), 0);
        ++expected[i];
    }
    // Rows from..3 hold their counts and the last value base + step * i.
    const auto expectRows = [&](int from, double base, double step) {
        // Draining here folds what was queued since the last check, and only then are the rows
        // compared.
        table.Drain();
        for (int i = from; i < 4; ++i) {
            const auto row = table.Rows().FindRow(inst.channels[std::size_t(i)]);
            ASSERT_TRUE(row) << i;
            EXPECT_EQ(row->count, expected[i]) << i;
            EXPECT_EQ(row->currentValue, base + step * i) << i;
        }
    };
    expectRows(0, 0, 10);
    inst.channels[0]->UState = 1;  // the other rows move up
    table.Rebuild(inst.root->Units());
    for (int i : {3, 1, 2, 3}) {
        ASSERT_EQ(table.Enqueue(inst.channels[std::size_t(i)], At(t++), 100 + i, 0), 0);
        ++expected[i];
    }
    // Channel 0 has no row any more, so the check starts at 1. The values are 101, 102 and 103,
    // and the counts go on from before the rebuild: channel 3 has 3 + 2 = 5.
    expectRows(1, 100, 1);
}

// A rebuild makes the rows anew from the channels, leaving out disabled and deleted ones, while
// statistics already gathered stay.
TEST(CurrTableGen, RebuildKeepsStatisticsAndListsOnlyActiveChannels) {
    TestInstallation inst(2, 2);
    inst.channels[1]->UState = 1;  // disabled
    inst.channels[2]->Deleted = true;
    TCurrTableGen table(nullptr);
    table.Rebuild(inst.root->Units());
    // Four channels exist and two are ruled out, one by its state and one by the deleted mark,
    // which leaves channels 0 and 3.
    EXPECT_EQ(table.Rows().Count(), 2);
    table.Enqueue(inst.channels[0], At(1), 42, 0);
    table.Drain();
    table.Rebuild(inst.root->Units());
    EXPECT_EQ(inst.channels[0]->RunCount, 1);
    EXPECT_EQ(table.Rows().FindRow(inst.channels[1]), std::nullopt);
    EXPECT_EQ(table.Rows().AddRow(inst.channels[0]), -1);  // one row per number
}

// ---- the error list alone ----

TEST(ErrorTableGenList, CodeChangesOpenAndCloseRows) {
    TestInstallation inst(1, 1);
    TInUnitV4* ch = inst.channels[0];
    TErrorTableGenList errors;
    // A previous reading with code 0 stands for a channel that had no error before.
    const TReading none = ReadingOf(At(0), 0, 0);
    const TReading five = ReadingOf(At(1), 0, 5);
    const TReading seven = ReadingOf(At(2), 0, 7);
    const TReading ok = ReadingOf(At(3), 1, 0);

    // Update takes the new reading first and the previous one second. It returns 0 when it opened
    // a row and -1 when it did not.
    EXPECT_EQ(errors.Update(ch, five, none), 0);
    // Going from 5 straight to 7 does two things at once: the row for 5 ends at At(2) and the row
    // for 7 starts at the same moment.
    EXPECT_EQ(errors.Update(ch, seven, five), 0);
    EXPECT_EQ(errors.Update(ch, ok, seven), -1);  // closes, opens nothing
    // No change of code means nothing to open or close, so the list stays at two rows.
    EXPECT_EQ(errors.Update(ch, ReadingOf(At(4), 1, 0), ok), -1);
    EXPECT_EQ(errors.Update(nullptr, five, none), -1);

    // Closed rows stay in the list as history, with active at 0 and the end taken from the reading
    // that changed the code.
    const auto rows = errors.Rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].errorCode, 5);
    EXPECT_EQ(rows[0].start, At(1));
    EXPECT_EQ(rows[0].end, At(2));
    EXPECT_EQ(rows[0].active, 0);
    EXPECT_EQ(rows[1].errorCode, 7);
    EXPECT_EQ(rows[1].start, At(2));
    EXPECT_EQ(rows[1].end, At(3));
    EXPECT_EQ(rows[1].active, 0);
    // This is the start of the newest row, not the time At(3) at which it closed.
    EXPECT_EQ(errors.LatestErrorStart(), At(2));
}

// ---- the worker ----

class CurrChartThrTest : public ::testing::Test {
  protected:
    // The worker's last notices are still queued for the window when the
    // test body ends; deliver them while the window lives.
    void TearDown() override { QCoreApplication::sendPostedEvents(); }
    // A member of the fixture, so it outlives the worker, which is a local of the test body and
    // posts to the window until it is destroyed.
    RecordingWindow window;
};

TEST_F(CurrChartThrTest, AnnouncesItselfAndHandsOverTheRowList) {
    TestInstallation inst(1, 2);
    {
        TCurrChartThr worker(inst.root.get(), &window);
        worker.Start();
        // Checked without a wait: the window must already hold the row list when Start returns.
        EXPECT_EQ(window.RowList(), &worker.Rows());
        ASSERT_TRUE(
            WaitUntil([&] { return window.Count(UM_ATTACH_OBJECT, AO_CHART_THREAD) == 1; }));
        // Also checked without a wait, so the table reset has to arrive by the time the attach
        // notice is seen.
        EXPECT_EQ(
            window.Count(UM_VIEW_STATE, ViewStateCode(VIEW_PAGE_CURRENT, VIEW_TABLE, VS_RESET)), 1);
        worker.RequestTableReload();
        ASSERT_TRUE(WaitUntil([&] { return window.Count(UM_TABLE_UPDATE, TU_ROW) == 1; }));
        EXPECT_EQ(worker.Rows().Count(), 2);
    }
    EXPECT_EQ(window.RowList(), nullptr);  // withdrawn when the worker goes
}

TEST_F(CurrChartThrTest, FullFrameFromTheLinkThreadIsCountedWhole) {
    TestInstallation inst(10, 100);  // 1000 channels
    TCurrChartThr worker(inst.root.get(), &window);
    worker.Start();
    worker.RequestTableReload();
    // The rows must be in place before the readings start, because the counts are summed over the
    // rows.
    ASSERT_TRUE(WaitUntil([&] { return worker.Rows().Count() == 1000; }));
    // Integer division gives one pass over the 1000 channels the same second and the next pass the
    // following one, so a channel's times never go back. The values stay below 50, inside the
    // limits, and all of them count.
    std::thread link([&] {
        for (int i = 0; i < kMaxFrameReadings; ++i)
            Deliver(worker, inst.channels[std::size_t(i % 1000)], At(1 + i / 1000), i % 50);
    });
    // join serves no GUI events, so the test would hang here if NewValue had to wait for this
    // thread.
    link.join();
    ASSERT_TRUE(WaitUntil([&] {
        int counted = 0;
        for (const auto& row : worker.Rows().Rows()) counted += row.count;
        return counted == kMaxFrameReadings;
    }));
    EXPECT_EQ(worker.Table().DroppedCount(), 0u);
    // Channel 0 is served at i = 0 and again at i = 1000.
    EXPECT_EQ(worker.Rows().FindRowByNumber(inst.channels[0]->ID)->count, 2);
    // The page hears of the changed rows in a few notices, not one per reading.
    ASSERT_TRUE(WaitUntil([&] { return window.ChangedTaken() >= 1000; }));
    EXPECT_LT(window.Count(UM_TABLE_UPDATE, TU_ROWS_CHANGED), 50);
    EXPECT_GE(window.Count(UM_VIEW_STATE, kViewTableReady), 1);
}

TEST_F(CurrChartThrTest, ErrorRowsFollowCodesAndRaiseTheErrorsPage) {
    TestInstallation inst(1, 1);
    TInUnitV4* ch = inst.channels[0];
    TCurrChartThr worker(inst.root.get(), &window);
    worker.Start();
    // No table reload was requested: the error list works without rows in the table.
    Deliver(worker, ch, At(1), 0, 5);
    // Waiting for each notice before the next delivery keeps the two apart; errors raised in quick
    // succession may share one notice.
    ASSERT_TRUE(WaitUntil([&] { return window.Count(UM_ERROR_RAISED) == 1; }));
    Deliver(worker, ch, At(2), 0, 7);
    ASSERT_TRUE(WaitUntil([&] { return window.Count(UM_ERROR_RAISED) == 2; }));
    Deliver(worker, ch, At(3), 10, 0);
    // WaitProcessed makes sure the closing reading has been folded, so the unchanged count below
    // is a real result and not just an early look.
    ASSERT_TRUE(worker.WaitProcessed());
    EXPECT_EQ(window.Count(UM_ERROR_RAISED), 2);
    // Each raised error comes with one ready notice for the errors page; the end of an error sends
    // neither.
    EXPECT_EQ(window.Count(UM_VIEW_STATE, kViewErrorsReady), 2);
    const auto rows = worker.Errors().Rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].errorCode, 5);
    EXPECT_EQ(rows[0].end, At(2));
    EXPECT_EQ(rows[1].errorCode, 7);
    EXPECT_EQ(rows[1].end, At(3));
    EXPECT_EQ(rows[1].channel, ch);
}

TEST_F(CurrChartThrTest, FrameFromTheLinkReachesRowsAndErrorsEachReadingOnce) {
    TestInstallation inst(1, 2);
    TInUnitV4* a = inst.channels[0];
    TInUnitV4* b = inst.channels[1];
    TCurrChartThr worker(inst.root.get(), &window);
    worker.Start();
    worker.RequestTableReload();
    // The wait inside the next check dereferences b's row, so both rows must exist first.
    ASSERT_TRUE(WaitUntil([&] { return worker.Rows().Count() == 2; }));
    // a twice in one frame (an error, then its end), an unknown number, b.
    const std::vector<TCurrentValueRec> frame = {{std::uint32_t(a->ID), At(1), 10, 5},
                                                 {9999, At(1), 1, 0},
                                                 {std::uint32_t(a->ID), At(2), 20, 0},
                                                 {std::uint32_t(b->ID), At(2), 30, 0}};
    TLiveIngest ingest;
    // The unknown number 9999 costs only its own record; the records after it are still delivered.
    ingest.Ingest(inst.root.get(), &worker, frame);
    ASSERT_TRUE(WaitUntil([&] {
        const auto row = worker.Rows().FindRowByNumber(a->ID);
        return row && row->currentValue == 20 && worker.Rows().FindRowByNumber(b->ID)->count == 1;
    }));
    EXPECT_EQ(worker.Rows().FindRowByNumber(a->ID)->count, 1);  // the error is not counted
    const auto rows = worker.Errors().Rows();
    // Both of a's readings pass through the error list in frame order, so the error opens at At(1)
    // and closes at At(2) within the same frame.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].errorCode, 5);
    EXPECT_EQ(rows[0].end, At(2));
    TReading current, previous;
    a->GetReadings(CTX_LIVE, current, previous);
    EXPECT_EQ(previous.value, 20);  // the frame's last reading became the previous one
}

// Errors may open faster than a page can usefully be told, so several opened rows may share one
// notice, but the rows themselves are all kept.
TEST_F(CurrChartThrTest, ErrorNoticesAreRateLimited) {
    TestInstallation inst(1, 1);
    TInUnitV4* ch = inst.channels[0];
    TCurrChartThr worker(inst.root.get(), &window);
    worker.Start();
    // A flapping channel: an error opens on every other pass.
    for (int i = 0; i < 40; ++i) {
        // Even passes bring code 5 and odd ones code 0, so 40 passes open and close 20 rows.
        Deliver(worker, ch, At(1 + i), 0, i % 2 ? 0 : 5);
        ASSERT_TRUE(worker.WaitProcessed());
    }
    ASSERT_EQ(worker.Errors().Rows().size(), 20u);
    // At least one notice, and the last one follows the last opened row.
    ASSERT_TRUE(WaitUntil([&] { return window.Count(UM_ERROR_RAISED) >= 1; }));
    // 20 rows were opened, so fewer than 20 notices shows that some were merged.
    EXPECT_LT(window.Count(UM_ERROR_RAISED), 20);
}

TEST_F(CurrChartThrTest, WaitProcessedReturnsAfterTheQueuedReadingsAreFolded) {
    TestInstallation inst(1, 3);
    TCurrChartThr worker(inst.root.get(), &window);
    worker.Start();
    worker.RequestTableReload();
    ASSERT_TRUE(WaitUntil([&] { return worker.Rows().Count() == 3; }));
    // From another thread, as the alarm model calls it; below, on the GUI
    // thread, it serves GUI calls while it waits.
    std::atomic<bool> done{false};
    std::atomic<bool> processed{false};
    std::thread bus([&] {
        for (int i = 0; i < 3; ++i) Deliver(worker, inst.channels[std::size_t(i)], At(1), 40 + i);
        processed = worker.WaitProcessed();
        done = true;
    });
    // This thread goes on serving events while the other one waits; joining at once would block
    // them.
    WaitUntil([&] { return done.load(); }, 10000);
    bus.join();
    ASSERT_TRUE(processed);
    // Read with no further wait: once WaitProcessed returned true, the last value, 40 + 2, must
    // already be in its row.
    EXPECT_EQ(worker.Rows().FindRowByNumber(inst.channels[2]->ID)->currentValue, 42);
    Deliver(worker, inst.channels[0], At(2), 7);
    EXPECT_TRUE(worker.WaitProcessed());
    EXPECT_EQ(worker.Rows().FindRowByNumber(inst.channels[0]->ID)->currentValue, 7);
}

TEST_F(CurrChartThrTest, ChartReloadChartsTheGroupAndLiveReadingsFollow) {
    TestInstallation inst(1, 3, 0, 100);
    TGroup* group = inst.root->Groups()->AddGroup(QStringLiteral("G"));
    group->AddMember(inst.channels[0]);
    group->AddMember(inst.channels[2]);
    TCurrChartThr worker(inst.root.get(), &window);
    worker.Start();

    worker.RequestChartReload();  // no group asked for yet
    // A reload with nothing selected ends in the empty state rather than staying busy.
    ASSERT_TRUE(WaitUntil([&] { return window.Count(UM_VIEW_STATE, kViewChartEmpty) == 1; }));

    // The group and the highlight are set before the request, because the reload builds the chart
    // from what is selected when it runs.
    worker.SetRequestedGroup(group);
    worker.SetHighlightedChannel(inst.channels[2]->ID);
    worker.RequestChartReload();
    ASSERT_TRUE(WaitUntil([&] { return window.Count(UM_VIEW_STATE, kViewChartReady) == 1; }));
    // Both reloads announced themselves as busy, including the one that ended empty.
    EXPECT_EQ(window.Count(UM_VIEW_STATE, kViewChartBusy), 2);
    TChartState state = worker.Chart().Snapshot();
    // Series 0 is the marker series, and the group's members follow in the order they were added:
    // channel 0 is series 1 and channel 2 is series 2.
    ASSERT_EQ(state.series.size(), 3u);
    EXPECT_EQ(state.series[1].channelNumber, inst.channels[0]->ID);
    EXPECT_EQ(state.series[2].title, inst.channels[2]->Name + QStringLiteral(" [C]"));
    // Series 2 belongs to the highlighted channel, which is drawn with a line width of 3.
    EXPECT_EQ(state.series[2].lineWidth, 3);
    EXPECT_TRUE(state.autoRepaint);

    const TDateTime now = NowDateTime();
    Deliver(worker, inst.channels[0], now, 10);
    Deliver(worker, inst.channels[1], now, 20);                              // not charted
    Deliver(worker, inst.channels[2], now, 150);                             // above MAX: red
    Deliver(worker, inst.channels[0], now + 1.0 / 86400, 0, ERR_NO_ANSWER);  // a gap
    // Four readings were delivered but channel 1 is not in the group. The gap is stored as a point
    // of its own, so the chart holds 3.
    ASSERT_TRUE(WaitUntil([&] { return worker.Chart().PointCount() == 3; }));
    state = worker.Chart().Snapshot();
    ASSERT_EQ(state.series[1].points.size(), 2u);
    EXPECT_TRUE(state.series[1].points[1].gap);
    ASSERT_EQ(state.series[2].points.size(), 1u);
    EXPECT_TRUE(state.series[2].points[0].red);
    EXPECT_NEAR(state.bottom.maximum, now + 1.0 / 86400, 1e-9);  // scrolled to the latest
    // Scrolling moves both ends of the axis, so the visible span keeps its length. The tolerance
    // of 1e-9 days is less than a tenth of a millisecond.
    EXPECT_NEAR(state.bottom.maximum - state.bottom.minimum, worker.ChartSpan(), 1e-9);

    // A group without members still gives a chart (the marker series only).
    TGroup* empty = inst.root->Groups()->AddGroup(QStringLiteral("Empty"));
    worker.SetRequestedGroup(empty);
    worker.RequestChartReload();
    ASSERT_TRUE(WaitUntil([&] { return window.Count(UM_VIEW_STATE, kViewChartReady) == 2; }));
    EXPECT_EQ(worker.Chart().Snapshot().series.size(), 1u);

    // One channel.
    worker.SetRequestedChannel(inst.channels[1]);
    // No RequestChartReload follows: the change of selection has to start the reload by itself.
    // The channel is set first so that this reload finds it.
    worker.SetSelectionKind(TCurrChartThr::SEL_CHANNEL);
    ASSERT_TRUE(WaitUntil([&] { return window.Count(UM_VIEW_STATE, kViewChartReady) == 3; }));
    EXPECT_EQ(worker.Chart().Snapshot().series.at(1).channelNumber, inst.channels[1]->ID);
}

}  // namespace
}  // namespace tervane

namespace tervane {
namespace {

// A reader with a short history: two time slices for the charted channels,
// fixed statistics and one error row.
class ScriptedReader : public TDBreadManBase {
  public:
    using TDBreadManBase::TDBreadManBase;
    // The ids of the last PrepareMeasures call, one for each chart entry and in the same order.
    std::vector<std::int32_t> preparedIds;
    // FirstMeasure sets this to 2 and each ReadTimeSlice takes one off, so a new FirstMeasure
    // replays the history.
    int slicesLeft = 0;
    // Start of the requested period; the two slices lie one and two seconds after it.
    TDateTime base = 0;
    // The calls that step through rows report -1, nothing there, so the chart's history can come
    // only from ReadTimeSlice.
    int OpenQuery() override { return -1; }
    int NextRow() override { return -1; }
    int PrepareMeasures(const std::vector<std::int32_t>& ids, TDateTime from, TDateTime) override {
        preparedIds = ids;
        base = from;
        return 0;
    }
    int PrepareErrors(TDateTime, TDateTime) override { return 0; }
    int ReadMeasure(TmeasRec&) override { return -1; }
    int FirstMeasure() override {
        slicesLeft = 2;
        return 0;
    }
    int NextMeasure() override { return -1; }
    // Supplies one error that is still active; NextError then returns -1, so the reader gives no
    // second row.
    int ReadError(TErrorTableRow& row) override {
        row.active = 1;
        row.channelNumber = 1;
        row.errorCode = 9;
        return 0;
    }
    int FirstError() override { return 0; }
    int NextError() override { return -1; }
    // Fills entries 0 to highest, so the caller must size the slice to at least highest + 1. For
    // entry 0 the values are 10 and then 11, and the second slice carries a status that is both
    // gap and break. The second call returns -1 although it filled the slice: -1 means that none
    // follow, not that this one is empty.
    int ReadTimeSlice(TmeasRecArray& slice, int highest) override {
        const int n = 2 - slicesLeft;
        for (int i = 0; i <= highest; ++i) {
            slice[std::size_t(i)].valid = 1;
            slice[std::size_t(i)].time = base + (n + 1) / 86400.0;
            slice[std::size_t(i)].value = 10 * (i + 1) + n;
            slice[std::size_t(i)].status = n == 1 ? std::int32_t(0x88000000u) : 0;
        }
        return --slicesLeft > 0 ? 0 : -1;
    }
    // The same figures for any channel and period: 4 values with the sum 20, between 2 and 8.
    void GetStatistics(std::int32_t, TDateTime, TDateTime, TDBStatistics& out) override {
        out.minimum = 2;
        out.maximum = 8;
        out.sum = 20;
        out.count = 4;
    }
};

TEST(CurrChartThrReader, HistoryStatisticsAndErrorsComeFromTheReader) {
    TestInstallation inst(1, 2, 0, 100);
    TGroup* group = inst.root->Groups()->AddGroup(QStringLiteral("G"));
    group->AddMember(inst.channels[0]);
    group->AddMember(inst.channels[1]);
    inst.channels[1]->Deleted = true;  // an empty chart entry and no row
    auto owned = std::make_unique<ScriptedReader>(QStringLiteral("/bases/"));
    // Ownership moves to the worker, so this pointer is valid only inside the block where the
    // worker lives.
    ScriptedReader* reader = owned.get();
    RecordingWindow window;
    {
        TCurrChartThr worker(inst.root.get(), &window, std::move(owned));
        worker.Start();
        // The present reading is folded on top of the statistics from the files.
        inst.channels[0]->StoreReading(CTX_LIVE, At(0), 11, 0);
        // The period must be set before the reload is requested, as the statistics are read for
        // it.
        worker.SetStatPeriod(At(-3600), At(0));
        worker.RequestTableReload();
        worker.SetRequestedGroup(group);
        worker.RequestChartReload();
        worker.RequestErrorsReload();
        ASSERT_TRUE(WaitUntil([&] {
            return window.Count(UM_VIEW_STATE, kViewChartReady) == 1 &&
                   window.Count(UM_VIEW_STATE, kViewErrorsReady) == 1;
        }));
        const auto row = worker.Rows().FindRow(inst.channels[0]);
        ASSERT_TRUE(row);
        // The files give 4 values with the sum 20 and the present reading adds 11, which makes 5
        // values, a sum of 31 and an average of 6.2. The maximum rises from 8 to 11 and the
        // minimum stays at 2.
        EXPECT_EQ(row->count, 5);
        EXPECT_NEAR(row->average, 31.0 / 5, 1e-9);
        EXPECT_EQ(row->maximum, 11);
        EXPECT_EQ(row->minimum, 2);
        EXPECT_EQ(worker.Rows().Count(), 1);

        ASSERT_EQ(reader->preparedIds.size(), 2u);
        EXPECT_EQ(reader->preparedIds[0], inst.channels[0]->ID);
        // The deleted channel keeps its place as -1, so that slice entry i still belongs to series
        // i + 1. The reader fills that entry too, yet series 2 must stay empty.
        EXPECT_EQ(reader->preparedIds[1], -1);
        const TChartState state = worker.Chart().Snapshot();
        ASSERT_EQ(state.series.size(), 3u);
        ASSERT_EQ(state.series[1].points.size(), 3u);  // a point, then a gap row
        EXPECT_EQ(state.series[1].points[0].y, 10);
        EXPECT_TRUE(state.series[1].points[2].gap);
        EXPECT_TRUE(state.series[2].points.empty());
        EXPECT_EQ(state.series[0].points.size(), 3u);  // one break marker
        // A file's error row is not listed.
        EXPECT_EQ(worker.Errors().Count(), 0);
        // The error from the file is still remembered as active for channel number 1, though the
        // list itself has no row for it.
        EXPECT_EQ(worker.Errors().ActiveError(1)->errorCode, 9);
    }
    // This test has no fixture to do it, so the notices still queued are delivered here, after the
    // worker is gone and while the window still lives.
    QCoreApplication::sendPostedEvents();
}

TEST_F(CurrChartThrTest, AStatisticsReloadOverAnEmptyPeriodKeepsTheLiveStatistics) {
    QTemporaryDir bases;  // no month files at all
    TestInstallation inst(1, 2, 0, 100);
    // The log is shared by the whole process; clearing it makes sure the line found below was
    // written by this test.
    TStatusLog::Instance().Clear();
    TCurrChartThr worker(inst.root.get(), &window,
                         std::make_unique<TDBReadManODBC>(bases.path() + QLatin1Char('/')));
    worker.Start();
    worker.RequestTableReload();
    ASSERT_TRUE(WaitUntil([&] { return worker.Rows().Count() == 2; }));
    Deliver(worker, inst.channels[0], At(1), 20);
    Deliver(worker, inst.channels[0], At(2), 30);
    ASSERT_TRUE(WaitUntil([&] { return worker.Rows().FindRow(inst.channels[0])->count == 2; }));
    // The number of ready notices so far depends on timing, so the wait below looks for one more
    // than this.
    const int readyBefore = window.Count(UM_VIEW_STATE, kViewTableReady);

    // The period ends an hour before the base time, so the readings at At(1) and At(2) lie outside
    // it and the files have nothing for it.
    worker.SetStatPeriod(At(-7200), At(-3600));
    worker.RequestTableReload();
    const auto told = [] {
        for (const alarmRec& line : TStatusLog::Instance().Lines())
            if (line.text.contains(QStringLiteral("live statistics are kept"))) return true;
        return false;
    };
    // Waits for both the notice and the log line, so their order does not matter.
    ASSERT_TRUE(WaitUntil(
        [&] { return window.Count(UM_VIEW_STATE, kViewTableReady) > readyBefore && told(); }));
    const auto row = worker.Rows().FindRow(inst.channels[0]);
    ASSERT_TRUE(row);
    // An empty result must not wipe what was gathered live: 20 and 30 still give count 2 and
    // average 25.
    EXPECT_EQ(row->count, 2);
    EXPECT_EQ(row->minimum, 20);
    EXPECT_EQ(row->maximum, 30);
    EXPECT_EQ(row->average, 25);
}

TEST(DBreadManBase, MonthFilesAndMonthSteps) {
    TDBReadManNone reader(QStringLiteral("/data/bases/"));
    const TDateTime march20 = ToDateTime(QDateTime(QDate(2024, 3, 20), QTime(13, 30)));
    EXPECT_EQ(reader.FileNameFor(march20), QStringLiteral("/data/bases/2024-03.mdb"));
    EXPECT_EQ(TDBreadManBase::MonthStart(march20), ToDateTime(QDateTime(QDate(2024, 3, 1), {})));
    const TDateTime december = ToDateTime(QDateTime(QDate(2023, 12, 31), QTime(23, 59)));
    // The step from December has to carry into the next year, not only raise the month.
    EXPECT_EQ(TDBreadManBase::NextMonthStart(december),
              ToDateTime(QDateTime(QDate(2024, 1, 1), {})));
    TmeasRecArray slice(2);
    EXPECT_EQ(reader.FirstMeasure(), -1);
    EXPECT_EQ(reader.ReadTimeSlice(slice, 1), -1);
    TDBStatistics st;
    // With no data the statistics keep their starting values. The minimum starts near the largest
    // double so that the first real value replaces it; count 0 is what tells a caller that it
    // means nothing yet.
    reader.GetStatistics(1, 0, 1, st);
    EXPECT_EQ(st.count, 0);
    EXPECT_EQ(st.minimum, 1.7e308);
}

}  // namespace
}  // namespace tervane

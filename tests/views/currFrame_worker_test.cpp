/*
 * Drives the page together with a running worker thread, and also without one or before one
 * starts. A selection or reading made in the test travels to the worker, whose messages come back
 * through the RoutingWindow and are handled while the test processes events. Results therefore
 * arrive late: the tests wait for a row or for a count of busy and ready states, and use Settle
 * where the point is that nothing more happens. A chart load adds a busy state, so the counts also
 * show whether a click caused a reload.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QTabWidget>
#include <QTableView>
#include <QTreeView>

#include "tests/support/TestSupport.h"
#include "tests/views/currFrame_fixture.h"
#include "views/ChartView.h"
#include "views/ComPortComboBox.h"
#include "views/CurrChartThr.h"
#include "views/currFrame.h"
#include "views/groupTreeFrame.h"
#include "views/inUnitListViewFrame.h"

namespace tervane::test::page {
namespace {

// The page with a running worker, routed as the main window routes.
struct LivePage {
    explicit LivePage(int devices) : plant(devices), window(&frame) {}

    void Start() {
        // The page is bound before the worker starts, so the plant's lists are in place when the
        // worker attaches itself.
        frame.SetMainDB(plant.root.get());
        worker = std::make_unique<TCurrChartThr>(plant.root.get(), &window);
        worker->Start();
        ASSERT_TRUE(WaitUntil([&] { return frame.ChartThread() == worker.get(); }));
    }
    // One whole pass of the worker, and its posted messages handled.
    void Settle() {
        // The second wait begins after the first has returned, so a pass already under way at the
        // call cannot count as the whole one.
        ASSERT_TRUE(worker->WaitProcessed());
        ASSERT_TRUE(worker->WaitProcessed());
        QCoreApplication::processEvents();
    }
    ~LivePage() { worker.reset(); }

    // The order of these members matters: destruction runs backwards, so worker, window and frame
    // go before the plant they work on.
    Plant plant;
    TCurrentFrame frame;
    RoutingWindow window;
    std::unique_ptr<TCurrChartThr> worker;
};

QString ErrorCell(const TCurrentFrame& frame, int row, int column) {
    const TErrorListModel* model = frame.ErrorModel();
    return model->data(model->index(row, column), Qt::DisplayRole).toString();
}

TEST(CurrentValuesErrors, RowsOpenAndCloseWithTheirTexts) {
    LivePage page(1);
    page.Start();
    TCurrentFrame& frame = page.frame;
    TInUnitV4* temp = page.plant.Channel(0, 0);
    TInUnitV4* hum = page.plant.Channel(0, 1);
    // Three alarms on one code, one for each way of naming an event: 3 has a name, 4 a description
    // that takes the place of its name and is trimmed, and 99 is unknown to the lookup.
    temp->Alarms().AddAlarm(7, 3);
    temp->Alarms().AddAlarm(7, 4);
    temp->Alarms().AddAlarm(7, 99);
    frame.SetAlarmTexts([](std::int32_t id, QString& name, QString& desc) {
        if (id == 3) name = QStringLiteral("High temp");
        if (id == 4) {
            name = QStringLiteral("unused");
            desc = QStringLiteral(" Boiler alarm ");
        }
        return id == 3 || id == 4;
    });
    ASSERT_EQ(frame.CurrPageControl->currentIndex(), 0);

    // temp fails at 1 s and recovers at 2 s, which opens a row and closes it; hum fails and stays
    // so, which leaves its row without an end time.
    Deliver(*page.worker, temp, At(0), 20);
    Deliver(*page.worker, temp, At(1), 0, 7);
    Deliver(*page.worker, hum, At(1), 0, 0xAB);
    Deliver(*page.worker, temp, At(2), 21);
    const TErrorListModel* model = frame.ErrorModel();
    // Two rows can be there before the first is closed, so its end time in column 1 is waited for
    // as well.
    ASSERT_TRUE(
        WaitUntil([&] { return model->rowCount() == 2 && !ErrorCell(frame, 0, 1).isEmpty(); }));

    const auto stamp = [](double seconds) {
        return FromDateTime(At(seconds)).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    };
    const QStringList closed = {stamp(1), stamp(2), "Temp (1)  [C]", "Sensor open",
                                "[High temp], [Boiler alarm], {There is no event which ID=99}"};
    const QStringList open = {stamp(1), "", "Hum (1)  [%]", "Error [0xAB]", "-"};
    for (int c = 0; c < TErrorListModel::kColumns; ++c) {
        EXPECT_EQ(ErrorCell(frame, 0, c), closed[c]) << "column " << c;
        EXPECT_EQ(ErrorCell(frame, 1, c), open[c]) << "column " << c;
    }
    EXPECT_FALSE(model->data(model->index(0, 0), Qt::ForegroundRole).isValid());
    EXPECT_EQ(model->data(model->index(1, 3), Qt::ForegroundRole).value<QColor>(),
              QColor(0x00, 0x00, 0xFF));
    // A new error calls the operator to the list.
    EXPECT_EQ(frame.CurrPageControl->currentWidget(), frame.TabSheet3);
    EXPECT_FALSE(frame.errorVST->isHidden());

    // "Do not call": the list still grows, the page stays where it is.
    frame.DontShowErrorsCB->setChecked(true);
    frame.CurrPageControl->setCurrentIndex(1);
    Deliver(*page.worker, temp, At(3), 0, ERR_NO_ANSWER);
    ASSERT_TRUE(WaitUntil([&] { return model->rowCount() == 3; }));
    // The new row alone proves nothing about the page; Settle gives a late call to the list the
    // time to arrive.
    page.Settle();
    EXPECT_EQ(frame.CurrPageControl->currentIndex(), 1);
    EXPECT_EQ(ErrorCell(frame, 2, 3), QStringLiteral("???"));  // the type's own definition
    // No alarms for that code: the list's default text.
    EXPECT_EQ(ErrorCell(frame, 2, 4), QStringLiteral("-"));

    // Once the worker is gone the list shows nothing of it.
    page.worker.reset();
    EXPECT_EQ(frame.ChartThread(), nullptr);
    EXPECT_EQ(model->rowCount(), 0);
}

TEST(CurrentValuesChart, GroupMembersHighlightAndGroupsReload) {
    LivePage page(2);
    Plant& plant = page.plant;
    TGroup* g1 = plant.groups->AddGroup(QStringLiteral("Boiler"));
    g1->AddMember(plant.Channel(0, 0));
    g1->AddMember(plant.Channel(0, 1));
    TGroup* g2 = plant.groups->AddGroup(QStringLiteral("Hall"));
    g2->AddMember(plant.Channel(1, 2));
    page.Start();
    TCurrentFrame& frame = page.frame;
    const TgroupTreeModel* tree = frame.groupTreeFr->Model();
    ASSERT_EQ(tree->GroupRowCount(), 2);
    const QModelIndex boiler = tree->index(0, 0);
    frame.CurrPageControl->setCurrentWidget(frame.TabSheet2);

    // A member of a group: the group is charted, the member highlighted.
    frame.groupTreeFr->TreeV()->setCurrentIndex(tree->index(0, 0, boiler));
    ASSERT_TRUE(WaitUntil([&] { return page.window.StateCount(kChartReady) == 1; }));
    EXPECT_FALSE(frame.CurrentChart->isHidden());
    EXPECT_EQ(page.worker->HighlightedChannel(), plant.Channel(0, 0)->ID);
    TChartState state = page.worker->Chart().Snapshot();
    ASSERT_EQ(state.series.size(), 3u);  // the markers and two channels
    // Series 0 holds the markers, so member i of the group is series i + 1; a width of 3 marks the
    // highlighted one, 1 the other.
    EXPECT_EQ(state.series[1].lineWidth, 3);

    // Another member of the same group only moves the highlight.
    frame.groupTreeFr->TreeV()->setCurrentIndex(tree->index(1, 0, boiler));
    page.Settle();
    EXPECT_EQ(page.window.StateCount(kChartBusy), 1);
    state = page.worker->Chart().Snapshot();
    EXPECT_EQ(state.series[1].lineWidth, 1);
    EXPECT_EQ(state.series[2].lineWidth, 3);

    // The group row itself: nothing highlighted, the same chart.
    frame.groupTreeFr->TreeV()->setCurrentIndex(boiler);
    page.Settle();
    EXPECT_EQ(page.worker->HighlightedChannel(), -1);
    EXPECT_EQ(page.window.StateCount(kChartBusy), 1);

    // Another group reloads.
    frame.groupTreeFr->TreeV()->setCurrentIndex(tree->index(1, 0));
    ASSERT_TRUE(WaitUntil([&] { return page.window.StateCount(kChartReady) == 2; }));
    EXPECT_EQ(page.worker->Chart().Snapshot().series.size(), 2u);

    // Switching the picker tab reloads only when the kind of choice changes.
    frame.CurrentPageControl->setCurrentWidget(frame.InUnitsTabSheet);
    // No channel is chosen yet, so the switch itself is expected to give a busy state but not a
    // ready one; the third ready below belongs to the channel.
    ASSERT_TRUE(WaitUntil([&] { return page.window.StateCount(kChartBusy) == 3; }));
    EXPECT_EQ(page.worker->SelectionKind(), TCurrChartThr::SEL_CHANNEL);
    // Row 4 is device 1, channel 1, as each device takes three rows: 1 * 3 + 1.
    frame.inUnitListViewFr->ListV()->setCurrentIndex(frame.inUnitListViewFr->Model()->index(4, 0));
    ASSERT_TRUE(WaitUntil([&] { return page.window.StateCount(kChartReady) == 3; }));
    state = page.worker->Chart().Snapshot();
    ASSERT_EQ(state.series.size(), 2u);
    EXPECT_EQ(state.series[1].channelNumber, plant.Channel(1, 1)->ID);
    frame.CurrentPageControl->setCurrentWidget(frame.GroupsTabSheet);
    ASSERT_TRUE(WaitUntil([&] { return page.window.StateCount(kChartReady) == 4; }));
    // Setting the current tab again sends no change signal, so the handler is also called
    // directly. The kind of choice is the same and nothing reloads: the five busy states are two
    // groups, the picker switch, the channel and the return to the groups.
    frame.CurrentPageControl->setCurrentWidget(frame.GroupsTabSheet);
    frame.CurrentPageControlChange();
    page.Settle();
    EXPECT_EQ(page.window.StateCount(kChartBusy), 5);

    // Another period: the chart's span, and a reload.
    frame.periodCB->setCurrentIndex(frame.periodCB->findText(QStringLiteral("6  h")));
    ASSERT_TRUE(WaitUntil([&] { return page.window.StateCount(kChartReady) == 5; }));
    // The plant keeps the span in seconds, 6 * 3600 = 21600, and the worker in days, 21600 / 86400
    // = 0.25.
    EXPECT_EQ(plant.root->Params()->ChartSpan, 21600);
    EXPECT_NEAR(page.worker->ChartSpan(), 0.25, 1e-12);
}

TEST(CurrentValuesPage, RequestsWithoutAWorkerAreDroppedAndTheChoiceFollowsLater) {
    Plant plant(1);
    TGroup* group = plant.groups->AddGroup(QStringLiteral("Boiler"));
    group->AddMember(plant.Channel(0, 0));
    TCurrentFrame frame;
    RoutingWindow window(&frame);

    // Before binding the list refreshes do nothing.
    frame.RefreshChannelLists();
    frame.RefreshGroupTree();
    // The plant already has a group, but the tree knows no plant until SetMainDB.
    EXPECT_EQ(frame.groupTreeFr->Model()->GroupRowCount(), 0);
    frame.SetMainDB(plant.root.get());
    EXPECT_EQ(frame.periodCB->currentText(), QStringLiteral("1  h"));
    EXPECT_EQ(frame.inUnitListViewFr->Model()->rowCount(), 3);
    // Only the first root binds.
    Plant other(2);
    frame.SetMainDB(other.root.get());
    EXPECT_EQ(frame.MainDB(), plant.root.get());

    // The choice stays in the tree although there is no worker to chart it yet. Once the worker
    // starts, this group is loaded without another click, which the first ready state below shows.
    frame.groupTreeFr->TreeV()->setCurrentIndex(frame.groupTreeFr->Model()->index(0, 0));
    frame.GenChartClick();
    frame.GenErrorsClick();
    frame.GenTableClick();
    EXPECT_FALSE(frame.GenTable->isEnabled());

    auto worker = std::make_unique<TCurrChartThr>(plant.root.get(), &window);
    worker->Start();
    ASSERT_TRUE(WaitUntil([&] { return window.StateCount(kChartReady) == 1; }));
    EXPECT_EQ(worker->Chart().Snapshot().series.size(), 2u);
    worker.reset();
}

TEST(CurrentValuesPage, ViewStatesShowAndHideTheViews) {
    TCurrentFrame frame;
    frame.resize(800, 600);
    EXPECT_TRUE(frame.CurrentChart->isHidden());
    EXPECT_FALSE(frame.VST->isHidden());
    // The rows build on each other: each expects what the states before it have left. BUSY, RESET,
    // HIDDEN and EMPTY hide the view they name and READY shows it, while the reset for
    // TViewKind(3) in the last row leaves the three views as they are.
    const struct {
        std::intptr_t state;
        bool table, chart, errors;
    } steps[] = {
        {ViewStateCode(VIEW_PAGE_CURRENT, VIEW_TABLE, VS_RESET), false, false, true},
        {ViewStateCode(VIEW_PAGE_CURRENT, VIEW_TABLE, VS_READY), true, false, true},
        {ViewStateCode(VIEW_PAGE_CURRENT, VIEW_CHART, VS_READY), true, true, true},
        {ViewStateCode(VIEW_PAGE_CURRENT, VIEW_CHART, VS_BUSY), true, false, true},
        {ViewStateCode(VIEW_PAGE_CURRENT, VIEW_CHART, VS_READY), true, true, true},
        {ViewStateCode(VIEW_PAGE_CURRENT, VIEW_ERRORS, VS_BUSY), true, true, false},
        {ViewStateCode(VIEW_PAGE_CURRENT, VIEW_ERRORS, VS_READY), true, true, true},
        {ViewStateCode(VIEW_PAGE_CURRENT, VIEW_TABLE, VS_HIDDEN), false, true, true},
        {ViewStateCode(VIEW_PAGE_CURRENT, VIEW_CHART, VS_EMPTY), false, false, true},
        {ViewStateCode(VIEW_PAGE_CURRENT, TViewKind(3), VS_RESET), false, false, true},
    };
    for (const auto& s : steps) {
        frame.HandleChartProgress(s.state, 0);
        SCOPED_TRACE(testing::Message() << std::hex << s.state);
        EXPECT_EQ(!frame.VST->isHidden(), s.table);
        EXPECT_EQ(!frame.CurrentChart->isHidden(), s.chart);
        EXPECT_EQ(!frame.errorVST->isHidden(), s.errors);
    }

    // "To date" shows today's date with the time of day of the message.
    frame.HandleChartProgress(ViewStateCode(VIEW_PAGE_CURRENT, VIEW_TABLE, VS_READY),
                              3600 * 13 + 60 * 5 + 7);
    // The number sent is seconds since midnight: 3600 * 13 + 60 * 5 + 7 = 47107 is 13:05:07.
    const QDateTime end(frame.PrevEndDate->date(), frame.PrevEndTime->time());
    EXPECT_EQ(end.date(), QDate::currentDate());
    EXPECT_EQ(end.time(), QTime(13, 5, 7));
    // The error view has an end time of its own; 60 s is 00:01:00.
    frame.HandleChartProgress(ViewStateCode(VIEW_PAGE_CURRENT, VIEW_ERRORS, VS_READY), 60);
    EXPECT_EQ(frame.PrevEndTime3->time(), QTime(0, 1, 0));
    // Zero stands for no time, not for midnight, so the field keeps 13:05:07.
    frame.HandleChartProgress(ViewStateCode(VIEW_PAGE_CURRENT, VIEW_TABLE, VS_READY), 0);
    EXPECT_EQ(frame.PrevEndTime->time(), QTime(13, 5, 7));
}

}  // namespace
}  // namespace tervane::test::page

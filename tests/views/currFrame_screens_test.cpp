/*
 * Runs the current values page with a live worker over three devices and keeps a picture of each
 * tab. The group is chosen and its chart loaded before the readings start, so the chart grows from
 * live values. Simulated readings with two kinds of error then fill the views, and the test waits
 * for the worker and for the page's models before it draws.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QTabWidget>
#include <QTableView>
#include <QTreeView>
#include <cmath>

#include "tests/support/TestSupport.h"
#include "tests/views/KeepPicture.h"
#include "tests/views/LiveTestUtil.h"
#include "tests/views/currFrame_fixture.h"
#include "views/ChartView.h"
#include "views/CurrChartThr.h"
#include "views/currFrame.h"
#include "views/groupTreeFrame.h"

namespace tervane::test::page {
namespace {

// ASSERT_TRUE returns from the function it stands in, so a failure ends Keep while the test goes
// on to the next picture.
void Keep(QWidget* widget, const QString& name) {
    ASSERT_TRUE(KeepPicture(widget, name));
}

// The whole page after the better part of an hour of a small plant: every
// view filled, and each tab drawn the way the operator sees it.
TEST(CurrentValuesPage, AllViewsDrawAPlantsLastHour) {
    Plant plant(3);
    TGroup* boiler = plant.groups->AddGroup(QStringLiteral("Boiler room"));
    for (int c = 0; c < 3; ++c) boiler->AddMember(plant.Channel(0, c));
    boiler->AddMember(plant.Channel(1, 0));
    plant.groups->AddGroup(QStringLiteral("Hall"))->AddMember(plant.Channel(2, 1));
    // Error code 7 on this channel refers to event 1, the one id the text lookup below knows.
    plant.Channel(1, 0)->Alarms().AddAlarm(7, 1);

    TCurrentFrame frame;
    frame.resize(900, 560);
    frame.SetAlarmTexts([](std::int32_t id, QString& name, QString&) {
        name = QStringLiteral("Boiler overheat");
        return id == 1;
    });
    RoutingWindow window(&frame);
    frame.SetMainDB(plant.root.get());
    frame.show();
    auto worker = std::make_unique<TCurrChartThr>(plant.root.get(), &window);
    worker->Start();
    ASSERT_TRUE(WaitUntil([&] { return frame.ChartThread() == worker.get(); }));
    // As the main window asks when the devices arrive.
    worker->RequestTableReload();
    ASSERT_TRUE(WaitUntil([&] { return frame.TableModel()->rowCount() == 9; }));

    frame.CurrPageControl->setCurrentWidget(frame.TabSheet2);
    frame.groupTreeFr->ExpandGroup(boiler);
    const TgroupTreeModel* tree = frame.groupTreeFr->Model();
    // Row 0 under group 0 is the boiler's first member; choosing it charts the whole group, which
    // gives the four graphs counted below.
    frame.groupTreeFr->TreeV()->setCurrentIndex(tree->index(0, 0, tree->index(0, 0)));
    ASSERT_TRUE(WaitUntil([&] { return window.StateCount(kChartReady) == 1; }));

    // 50 minutes of readings every 20 s, ending now.
    const TDateTime now = NowDateTime();
    // 150 steps of 20 s are 3000 s, and i = steps falls on now.
    const int steps = 150;
    for (int i = 0; i <= steps; ++i) {
        const TDateTime t = now - (steps - i) * 20.0 / kSecsPerDay;
        const double x = i / 12.0;
        for (int d = 0; d < 3; ++d) {
            Deliver(*worker, plant.Channel(d, 0), t, 55 + 8 * std::sin(x + d) + d * 6);
            // The third device's humidity swings from about -19 to 31 and so passes below its
            // limit of 0.
            Deliver(*worker, plant.Channel(d, 1), t, 30 + 25 * std::cos(x / 2 + d) - d * 12);
            std::int32_t pressError = 0;
            if (d == 2 && i > steps - 20) pressError = ERR_NO_ANSWER;
            Deliver(*worker, plant.Channel(d, 2), t, 40 + 5 * std::sin(x / 3), pressError);
        }
        // The second device's sensor is open for a while.
        if (i == 60) Deliver(*worker, plant.Channel(1, 0), t + 1e-6, 0, 7);
        // 1e-6 day is about 0.09 s, enough to sort after the step's ordinary reading.
        if (i == 61) Deliver(*worker, plant.Channel(1, 0), t + 1e-6, 61);
    }
    ASSERT_TRUE(worker->WaitProcessed());
    // Row 8 is device 2, channel 2 (2 * 3 + 2), which has given no answer for the last 20 steps.
    ASSERT_TRUE(WaitUntil([&] {
        TcurrTableData row;
        return frame.TableModel()->RowAt(8, row) && row.errorCode == ERR_NO_ANSWER;
    }));
    ASSERT_TRUE(WaitUntil([&] { return frame.ErrorModel()->rowCount() >= 3; }));

    frame.CurrPageControl->setCurrentWidget(frame.TabSheet1);
    frame.VST->selectRow(1);
    QCoreApplication::processEvents();
    Keep(&frame, QStringLiteral("current-table.png"));

    frame.CurrPageControl->setCurrentWidget(frame.TabSheet2);
    QCoreApplication::processEvents();
    // Applies and draws at once, so the counts and the picture do not depend on a later refresh.
    frame.CurrentChart->ApplyNow();
    frame.CurrentChart->replot(QCustomPlot::rpImmediateRefresh);
    ASSERT_EQ(frame.CurrentChart->ChannelGraphCount(), 4);
    EXPECT_GT(frame.CurrentChart->LineGraph(0)->dataCount(), steps / 2);
    Keep(&frame, QStringLiteral("current-chart.png"));

    frame.DontShowErrorsCB->setChecked(true);
    frame.CurrPageControl->setCurrentWidget(frame.TabSheet3);
    frame.errorVST->selectRow(0);
    QCoreApplication::processEvents();
    Keep(&frame, QStringLiteral("current-errors.png"));

    worker.reset();
}

}  // namespace
}  // namespace tervane::test::page

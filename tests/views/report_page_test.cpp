/*
 * Tests the report page itself: period pickers, refresh, view states, the table's cells and column
 * widths, the value cursor on the graph, and the channel list. The tests call the page's handlers
 * directly or send it mouse events, while the fixture's report thread answers from the fake
 * source. As the thread's results reach the page through messages, most checks after a refresh
 * wait for a condition first. A group has to be selected in a freshly filled tree before a refresh
 * asks for anything.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QMouseEvent>
#include <QTimeZone>
#include <QToolButton>
#include <QTreeView>
#include <cmath>

#include "tests/views/report_page_fixture.h"
#include "views/ChartView.h"
#include "views/SelectedTextDelegate.h"
#include "views/groupTreeFrame.h"
#include "views/inUnitListViewFrame.h"

using namespace tervane;
using namespace tervane::test;

namespace {

TEST(ReportPageNearestPoint, FindsTheNearestAndTiesGoToTheLaterPoint) {
    // The points are in rising order. 3 lies as far from 2 as from 4 and gives index 2, the later
    // one, while 2.9 still gives 1. Anything outside 1 to 8 gives -1, and so do an empty list and
    // NaN.
    const std::vector<double> xs = {1, 2, 4, 8};
    struct Case {
        double x;
        int index;
    } cases[] = {{1, 0}, {8, 3}, {4, 2}, {3, 2}, {2.9, 1}, {6, 3}, {5.9, 2}, {0.5, -1}, {9, -1}};
    for (const Case& c : cases) EXPECT_EQ(TReportFrame::FindNearestPoint(xs, c.x), c.index) << c.x;
    EXPECT_EQ(TReportFrame::FindNearestPoint({}, 1), -1);
    EXPECT_EQ(TReportFrame::FindNearestPoint(xs, std::nan("")), -1);
}

struct ReportPage : ReportPageFixture {};

TEST_F(ReportPage, PeriodComesFromTheDatePickersAndTheTimeOfTheTimePickers) {
    page.RepStartDate->setDate(QDate(2025, 12, 9));
    // The date put into the time picker is another year on purpose; only its 12:00 may count,
    // joined with the date from the date picker.
    page.RepStartTime->setDateTime(QDateTime(QDate(2001, 1, 1), QTime(12, 0, 0)));
    page.RepEndDate->setDate(QDate(2025, 12, 9));
    page.RepEndTime->setTime(QTime(13, 0, 0));
    EXPECT_DOUBLE_EQ(page.GetStartDateTime(), At(0));
    EXPECT_DOUBLE_EQ(page.GetEndDateTime(), At(3600));
}

TEST_F(ReportPage, RefreshBuildsTheSelectedGroupsTableAndShowsItWhenReady) {
    source.answer = [](const QVector<std::int32_t>& channels) {
        return MakeSpool(channels, ReportPageFixture::SmallTable());
    };
    // Nothing selected: the label is emptied and nothing is asked.
    page.TableLabel->setText(QStringLiteral("x"));
    page.RefreshRepBntClick();
    EXPECT_TRUE(page.TableLabel->text().isEmpty());
    EXPECT_EQ(source.Queries(), 0);

    // The tree is filled from the model before the group can be selected in it. The assertion
    // after it makes sure the selection took, as the refresh would otherwise ask for nothing.
    page.RefreshGroupTree();
    page.groupTreeFr->SelectGroup(group, false);
    ASSERT_EQ(page.groupTreeFr->SelectedGroup(), group);
    page.RefreshRepBntClick();
    EXPECT_TRUE(page.TableLabel->text().startsWith(QStringLiteral("Group: \"Hall\" [")));
    ASSERT_TRUE(WaitUntil([&] { return page.TableModel()->rowCount() == 2; }));
    EXPECT_FALSE(page.VST->isHidden());
    EXPECT_TRUE(page.PrintRepBtn->isEnabled());
    EXPECT_TRUE(page.ToFileBtn->isEnabled());
    EXPECT_TRUE(page.TabPanel->text().isEmpty());
    TReportTableModel* model = page.TableModel();
    EXPECT_EQ(model->columnCount(), 3);
    EXPECT_EQ(model->headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(),
              QStringLiteral("Flow, main [C]"));
    EXPECT_EQ(model->data(model->index(1, 0), Qt::DisplayRole).toString(),
              QStringLiteral("2025-12-09 12:01:00"));
    EXPECT_EQ(model->data(model->index(1, 1), Qt::DisplayRole).toString(),
              QStringLiteral("150.00 [>!]"));
    // Only the value with the range mark gets a colour of its own. An ordinary cell returns an
    // invalid variant, which leaves the colour to the view.
    EXPECT_EQ(model->data(model->index(1, 1), Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
    EXPECT_FALSE(model->data(model->index(0, 1), Qt::ForegroundRole).isValid());
    EXPECT_EQ(model->data(model->index(0, 2), Qt::DisplayRole).toString(),
              QStringLiteral("Sensor \"B\", open"));
    EXPECT_GE(page.VST->columnWidth(0), 125);

    // The channels tab switches both views' kind.
    page.RepPageControl->setCurrentIndex(1);
    EXPECT_EQ(page.GetReportMode(), 1);
    EXPECT_EQ(thr->TableKind(), 1);
    EXPECT_EQ(thr->GraphKind(), 1);
}

TEST_F(ReportPage, ViewStatesHideAndShowTheViewsAndButtons) {
    // The states are passed straight to the page, without a thread's work behind them, so each
    // effect can be checked right after the call.
    page.HandleReportProgress(ViewStateCode(VIEW_PAGE_REPORT, VIEW_TABLE, VS_BUSY), 0);
    EXPECT_TRUE(page.VST->isHidden());
    EXPECT_EQ(page.TabPanel->text(), QStringLiteral("Making table. Please wait."));
    EXPECT_FALSE(page.RefreshRepBnt->isEnabled());
    EXPECT_FALSE(page.PrintRepBtn->isEnabled());
    // The rows are given up as soon as a new table is begun, not only when it is ready.
    EXPECT_EQ(page.TableModel()->rowCount(), 0);
    page.HandleReportProgress(ViewStateCode(VIEW_PAGE_REPORT, VIEW_CHART, VS_BUSY), 0);
    EXPECT_TRUE(page.ShowDataChart->isHidden());
    EXPECT_EQ(page.ChartPanel->text(), QStringLiteral("Making graph. Please wait."));
    page.HandleReportProgress(ViewStateCode(VIEW_PAGE_REPORT, VIEW_CHART, VS_READY), 0);
    EXPECT_FALSE(page.ShowDataChart->isHidden());
    EXPECT_TRUE(page.ChartPanel->text().isEmpty());
    EXPECT_TRUE(page.RefreshRepBnt->isEnabled());
    // The reset names only the table, yet both views are hidden and the file button is disabled.
    page.HandleReportProgress(ViewStateCode(VIEW_PAGE_REPORT, VIEW_TABLE, VS_RESET), 0);
    EXPECT_TRUE(page.VST->isHidden());
    EXPECT_TRUE(page.ShowDataChart->isHidden());
    EXPECT_FALSE(page.ToFileBtn->isEnabled());
    page.HandleReportProgress(ViewStateCode(VIEW_PAGE_REPORT, VIEW_TABLE, TViewStateKind(5)),
                              0);  // ignored
    EXPECT_TRUE(page.RefreshRepBnt->isEnabled());
}

TEST_F(ReportPage, GraphWithoutSelectionIsEmptyAndClicksCycleTheCursorSeries) {
    page.ShowDataPageControl->setCurrentWidget(page.ShowGraphSheet);
    EXPECT_TRUE(page.ToFileBtn->isHidden());
    EXPECT_FALSE(page.ShowCursorCB->isHidden());
    page.RefreshRepBntClick();
    // Without a selection the graph still becomes ready, with no points and without a query, so
    // nothing waits for an answer that will not come.
    ASSERT_TRUE(WaitUntil([&] { return thr->Graph().ready.load(); }));
    EXPECT_EQ(source.Queries(), 0);
    EXPECT_EQ(thr->Chart().PointCount(), 0);

    // Three channels charted.
    TGroup* three = plant.root->Groups()->AddGroup(QStringLiteral("Three"));
    // The first channel is a member twice and still gives two series, so three of them can be
    // cycled through.
    for (int i : {0, 1, 0}) three->AddMember(plant.channels[std::size_t(i)]);
    source.answer = [](const QVector<std::int32_t>& channels) {
        return MakeSpool(channels, {{At(0), {{1, 1, 0}, {1, 2, 0}, {1, 3, 0}}}});
    };
    page.RefreshGroupTree();
    page.groupTreeFr->SelectGroup(three, false);
    page.RefreshRepBntClick();
    ASSERT_TRUE(WaitUntil([&] { return source.Queries() == 1 && thr->Graph().ready; }));
    ASSERT_TRUE(WaitUntil([&] { return !page.ShowDataChart->isHidden(); }));
    page.ShowDataChart->ApplyNow();
    // The cycle is only meaningful with three series; any other number is reported as a failure
    // with the count.
    if (page.ShowDataChart->ChannelGraphCount() == 3) {
        std::vector<int> seen;
        // The index is read before each click, so four readings show the start, two steps and the
        // return to 0.
        for (int i = 0; i < 4; ++i) {
            seen.push_back(page.CursorSeriesIndex());
            page.ShowDataChartClick();
        }
        EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 0}));
    } else {
        ADD_FAILURE() << "series: " << page.ShowDataChart->ChannelGraphCount();
    }
}

}  // namespace

namespace {

void MoveMouse(QWidget* w, QPoint at, Qt::MouseButtons buttons = Qt::NoButton) {
    // Sent directly and handled before sendEvent returns, so a test can check the result on the
    // next line. No button is held by default, which makes it a plain hover.
    QMouseEvent move(QEvent::MouseMove, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::NoButton,
                     buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &move);
}

void PressMouse(QWidget* w, QPoint at, QEvent::Type type) {
    // The event has to list the buttons held after it: the left one for a press, none for a
    // release.
    QMouseEvent press(type, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(w, &press);
}

TEST_F(ReportPage, ValueCursorShowsTheCrossAndHintOfTheNearestPointAndOnlyThen) {
    page.resize(900, 600);
    page.show();
    page.activateWindow();
    ASSERT_TRUE(
        WaitUntil([] { return QGuiApplication::applicationState() == Qt::ApplicationActive; }));
    page.ShowDataPageControl->setCurrentWidget(page.ShowGraphSheet);
    TChartView* chart = page.ShowDataChart;
    // Before any graph: the mouse over the chart draws nothing and touches nothing.
    MoveMouse(chart, chart->rect().center());
    // Returns nothing and creates no hint window while no graph is there, so the handler must not
    // rely on a series.
    EXPECT_TRUE(page.ShowDataChartMouseMove(chart->rect().center()).isEmpty());
    EXPECT_FALSE(page.CursorDrawn());
    EXPECT_EQ(page.HintWindow(), nullptr);

    source.answer = [](const QVector<std::int32_t>& channels) {
        return MakeSpool(channels, {{At(0), {{1, 10, 0}, {1, 2, 0}}},
                                    {At(600), {{1, 21.5, 0}, {1, 3, 0}}},
                                    {At(1200), {{1, 15, 0}, {1, 4, 0}}}});
    };
    page.RepStartDate->setDate(QDate(2025, 12, 9));
    page.RepStartTime->setTime(QTime(12, 0, 0));
    page.RepEndDate->setDate(QDate(2025, 12, 9));
    page.RepEndTime->setTime(QTime(12, 20, 0));
    page.RefreshGroupTree();
    page.groupTreeFr->SelectGroup(group, false);
    page.RefreshRepBntClick();
    ASSERT_TRUE(WaitUntil([&] { return thr->Graph().ready && !chart->isHidden(); }));
    chart->ApplyNow();
    // The series are needed before the test reads their pens. The replot after this lays out the
    // axes, on which the conversion from time to pixel depends.
    ASSERT_TRUE(WaitUntil([&] { return chart->ChannelGraphCount() == 2; }));
    chart->replot();

    // Near the second point of the first series.
    const double key = TChartView::KeyOf(At(590));
    // 590 s is 10 s from the second point and 590 s from the first, so the hint has to show 21.5.
    // The pixel is cut to a whole number and may stand for a slightly earlier time, which is why
    // the expected text is worked out from the pixel again.
    const QPoint at(int(chart->xAxis->coordToPixel(key)), chart->axisRect()->center().y());
    MoveMouse(chart, at);
    ASSERT_TRUE(page.CursorDrawn());
    EXPECT_EQ(page.CrossColour(), chart->LineGraph(0)->pen().color());
    ASSERT_NE(page.HintWindow(), nullptr);
    // The time under the pointer (to the pixel), the value of the nearest point.
    const QString when =
        QDateTime::fromSecsSinceEpoch(qint64(std::llround(chart->xAxis->pixelToCoord(at.x()))),
                                      QTimeZone::utc())
            .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    // The axis value is read as UTC seconds and gives the plant's wall clock time, so the text
    // does not depend on the zone of the machine.
    EXPECT_TRUE(when.startsWith(QStringLiteral("2025-12-09 12:09:"))) << when.toStdString();
    EXPECT_EQ(page.HintWindow()->text(), when + QStringLiteral("\n21.5"));
    EXPECT_EQ(chart->cursor().shape(), Qt::CrossCursor);
    KeepPicture(&page, QStringLiteral("report-cursor.png"));

    // A click moves the cursor to the next series.
    PressMouse(chart, at, QEvent::MouseButtonPress);
    // The press takes the old cross away at once; the next move then draws one in the colour of
    // the second series, whose value at the same point is 3.
    EXPECT_FALSE(page.CursorDrawn());
    PressMouse(chart, at, QEvent::MouseButtonRelease);
    MoveMouse(chart, at);
    ASSERT_TRUE(page.CursorDrawn());
    EXPECT_EQ(page.CrossColour(), chart->LineGraph(1)->pen().color());
    EXPECT_EQ(page.HintWindow()->text(), when + QStringLiteral("\n3"));

    // Outside the plot, or with the box unchecked: no cross and no hint.
    MoveMouse(chart, QPoint(1, 1));
    // One pixel from the corner lies inside the widget but outside the plot area, so being over
    // the chart is not enough for a cross.
    EXPECT_FALSE(page.CursorDrawn());
    EXPECT_EQ(page.HintWindow(), nullptr);
    page.ShowCursorCB->setChecked(false);
    MoveMouse(chart, at);
    EXPECT_FALSE(page.CursorDrawn());
    EXPECT_EQ(page.HintWindow(), nullptr);
}

TEST_F(ReportPage, DevicesListShowsDeletedAndDisabledChannelsMarked) {
    // A disabled and a deleted channel both stay in the list and are told apart only by the words
    // after their names. The list is refreshed after the change so that it takes the new states
    // over.
    plant.channels[0]->UState = 1;
    plant.channels[1]->Deleted = true;
    page.RefreshChannelList();
    const TinUnitListModel* list = page.inUnitListViewFr->Model();
    ASSERT_EQ(list->rowCount(), 2);
    EXPECT_EQ(list->data(list->index(0, 0), Qt::DisplayRole).toString(),
              QStringLiteral("Temp (disabled)"));
    EXPECT_EQ(list->data(list->index(1, 0), Qt::DisplayRole).toString(),
              QStringLiteral("Flow, main (deleted)"));
}

TEST_F(ReportPage, DisplayOptionsOpenBelowTheGraphAndSelectedRowsUseTheLightText) {
    page.resize(900, 600);
    // isVisible is true only if the parents are shown too, so the page has to be on screen for the
    // checks below.
    page.show();
    page.ShowDataPageControl->setCurrentWidget(page.ShowGraphSheet);
    EXPECT_EQ(page.DisplayOptionsBtn->text(), QStringLiteral("Display options"));
    EXPECT_FALSE(page.grpCustomBounds->isVisible());
    page.DisplayOptionsBtn->click();
    EXPECT_TRUE(page.grpCustomBounds->isVisible());
    EXPECT_FALSE(page.grpCustomBounds->isChecked());
    // The group box is unchecked, and Qt then disables what is inside it, so the bounds can be
    // seen but not edited.
    EXPECT_FALSE(page.edtMinBound->isEnabled());
    KeepPicture(&page, QStringLiteral("report-display-options.png"));
    page.DisplayOptionsBtn->click();
    EXPECT_FALSE(page.grpCustomBounds->isVisible());
    EXPECT_NE(dynamic_cast<TSelectedTextDelegate*>(page.VST->itemDelegate()), nullptr);
}

TEST_F(ReportPage, TableColumnsFitTheirTitlesAndTextsAndFillTheWidth) {
    plant.channels[0]->Name = QStringLiteral("Mains pressure");
    plant.channels[1]->Name = QStringLiteral("Water flow of the second circuit");
    page.resize(1400, 700);
    page.show();
    BuildTable(SmallTable());
    ASSERT_TRUE(WaitUntil([&] { return !page.VST->isHidden(); }));
    QCoreApplication::processEvents();
    QHeaderView* header = page.VST->horizontalHeader();
    const QFontMetrics titles = header->fontMetrics();
    const QFontMetrics cells = page.VST->fontMetrics();
    // Shrinks the page and widens it again, so the columns must be fitted anew at each size and
    // not only once.
    for (const int width : {1400, 700, 1400}) {
        page.resize(width, 700);
        // The resize reaches the layout and the header through events, which have to be handled
        // before any width is read.
        QCoreApplication::processEvents();
        KeepPicture(&page, QStringLiteral("report-table-%1.png").arg(width));
        // The sum is compared with the visible width, but with no more than 1000: a narrow page
        // must be filled completely, a wide one at least that far.
        int sum = 0;
        for (int c = 0; c < page.TableModel()->columnCount(); ++c) {
            const QString title =
                page.TableModel()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
            EXPECT_GT(header->sectionSize(c), titles.horizontalAdvance(title))
                << width << " " << title.toStdString();
            sum += header->sectionSize(c);
        }
        // The first column must also be wide enough for its cells, as a full date and time can be
        // longer than its title.
        EXPECT_GT(header->sectionSize(0),
                  cells.horizontalAdvance(QStringLiteral("2025-12-09 12:00:00")));
        // The table uses its whole width where it has it.
        EXPECT_GE(sum, std::min(page.VST->viewport()->width(), 1000)) << width;
    }
    EXPECT_FALSE(page.VST->wordWrap());
}

}  // namespace

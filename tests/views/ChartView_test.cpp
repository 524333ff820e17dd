#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/common/dispFormat.h"
#include "tests/support/TestSupport.h"
#include "tests/views/KeepPicture.h"
#include "tests/views/chart_testutil.h"
#include "views/ChartView.h"

namespace tervane {
namespace {
using namespace test::chart;

// The widget draws what the model holds: NaN breaks the line, red points
// go to the overlay graph, a break marker is a vertical line.
TEST(ChartViewTest, DrawsGapsRedPointsAndMarkersFromTheModel) {
    TChartGen gen;
    gen.SetupSeries(Channels({1, 2}));
    gen.Setup();
    gen.AddRecord({Reading(1, kT0, 10), Reading(2, kT0, 20)}, 1);
    gen.AddRecord(
        {Reading(1, kT0 + kSecond, 0, 0x80000000u), Reading(2, kT0 + kSecond, 120, 0x20000000u)},
        1);
    gen.AddRecord(
        {Reading(1, kT0 + 2 * kSecond, 0, 0x88000000u), Reading(2, kT0 + 2 * kSecond, 25)}, 1);
    gen.Refresh(kNaN, kNaN);

    TChartView view;
    view.resize(600, 400);
    view.SetSource(&gen);
    ASSERT_EQ(view.ChannelGraphCount(), 2);
    auto* line1 = view.LineGraph(0)->data().data();
    ASSERT_EQ(line1->size(), 4);  // value, gap, break gap, gap
    EXPECT_EQ(line1->at(0)->value, 10);
    EXPECT_TRUE(std::isnan(line1->at(1)->value));
    EXPECT_TRUE(std::isnan(line1->at(3)->value));
    EXPECT_EQ(view.RedGraph(0)->data()->size(), 0);
    ASSERT_EQ(view.RedGraph(1)->data()->size(), 1);
    EXPECT_EQ(view.RedGraph(1)->data()->at(0)->value, 120);
    EXPECT_EQ(view.VisibleMarkerCount(), 1);
    EXPECT_EQ(view.LineGraph(0)->name(), QStringLiteral("Ch1 [C]"));
    EXPECT_EQ(view.LineGraph(0)->pen().color(), QColor(0xFF008000u));
    EXPECT_NEAR(view.xAxis->range().upper - view.xAxis->range().lower, 2.0, 1e-6);
    EXPECT_FALSE(view.toPixmap(600, 400).isNull());

    // Held off while a history is added; drawn on the timer once resumed.
    const std::uint64_t shown = view.AppliedVersion();
    gen.BeginUpdate();
    gen.AddSample(Reading(2, kT0 + 3 * kSecond, 30));
    EXPECT_FALSE(view.ApplyNow());
    EXPECT_EQ(view.AppliedVersion(), shown);
    view.show();
    gen.Refresh(kNaN, kNaN);
    EXPECT_TRUE(test::WaitUntil([&] { return view.AppliedVersion() != shown; }, 3000));
    EXPECT_EQ(view.LineGraph(1)->data()->size(), 4);
}

TEST(ChartViewTest, ZoomHoldsUntilUndoRestoresTheModelAxes) {
    TChartGen gen;
    gen.SetupSeries(Channels({1}));
    gen.Setup();
    for (int i = 0; i < 10; ++i) gen.AddSample(Reading(1, kT0 + i * kSecond, i));
    gen.SetTimeRange(kT0, kT0 + 9 * kSecond);
    gen.Refresh(kNaN, kNaN);
    TChartView view;
    view.resize(600, 400);
    view.SetSource(&gen);
    const QCPRange full = view.xAxis->range();
    int zoomed = 0, undone = 0;
    QObject::connect(&view, &TChartView::Zoomed, [&] { ++zoomed; });
    QObject::connect(&view, &TChartView::UndoZoomed, [&] { ++undone; });
    view.xAxis->setRange(full.lower, full.lower + 2);
    view.SetLeftAxisScale(NiceAxisScale(2, 4), true);
    // No change of the model's axes: the zoomed range stays.
    gen.Highlight(1);
    view.ApplyNow();
    EXPECT_NEAR(view.xAxis->range().upper, full.lower + 2, 1e-9);
    gen.UndoZoom();
    view.ApplyNow();
    EXPECT_NEAR(view.xAxis->range().upper, full.upper, 1e-9);
    EXPECT_EQ(zoomed, 0);
    EXPECT_EQ(undone, 0);  // it was not zoomed through the rubber band
}

constexpr std::uint32_t kBreak = 0x08000000u;
constexpr std::uint32_t kAboveMax = 0x20000000u;
constexpr std::uint32_t kNoValue = 0x80000000u;

// Both graphs hold the same points (a gap is NaN in both).
void ExpectSameData(QCPGraph* got, QCPGraph* want, const char* what, int series) {
    const QCPGraphDataContainer& a = *got->data();
    const QCPGraphDataContainer& b = *want->data();
    ASSERT_EQ(a.size(), b.size()) << what << " of series " << series;
    for (int i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a.at(i)->key, b.at(i)->key) << what << " " << series << " point " << i;
        const double va = a.at(i)->value, vb = b.at(i)->value;
        EXPECT_TRUE(va == vb || (std::isnan(va) && std::isnan(vb)))
            << what << " " << series << " point " << i << ": " << va << " vs " << vb;
    }
}

struct TRollCase {
    const char* name;
    int ticksPerRepaint;  // readings folded between two repaints
    int breakEvery;       // a break (its gap and a point at one time); 0: none
    int redEvery;         // a reading above its maximum; 0: none
    int gapEvery;         // a reading without a value; 0: none
};

// A live chart rolled tick by tick (points added, the oldest trimmed, the
// axes moved) draws what a view that takes the model whole draws: the same
// points, as many as the model keeps after trimming, and the same picture.
TEST(ChartViewRollingTest, RolledChartDrawsWhatAFreshViewDraws) {
    const TRollCase cases[] = {
        {"plain", 1, 0, 0, 0},
        {"breaks at the trim edge, red points, gaps", 1, 7, 5, 11},
        {"three ticks a repaint", 3, 4, 3, 0},
        {"more trimmed than drawn between repaints", 50, 6, 0, 0},
    };
    constexpr int kSpanSeconds = 20;
    const double span = kSpanSeconds * kSecond;
    int caseNumber = 0;
    for (const TRollCase& c : cases) {
        SCOPED_TRACE(c.name);
        ++caseNumber;
        TChartGen gen;
        gen.SetupSeries(Channels({1, -1, 2}));
        gen.Setup();
        TChartView rolled;
        rolled.resize(600, 300);
        rolled.SetSource(&gen);
        for (int k = 0; k < 150; ++k) {
            for (std::int32_t n : {1, 2}) {
                std::uint32_t status = 0;
                if (c.breakEvery && (k + n) % c.breakEvery == 0) status |= kBreak;
                if (c.redEvery && (k + 2 * n) % c.redEvery == 0) status |= kAboveMax;
                if (c.gapEvery && (k + n) % c.gapEvery == 0) status = kNoValue;
                ASSERT_EQ(gen.Enqueue(Reading(n, kT0 + k * kSecond, 10 * n + std::sin(k), status)),
                          0);
            }
            gen.ProcessAll();
            gen.TrimToSpan(span);
            gen.AutoScaleLeft(kNaN, kNaN);
            gen.ScrollTo(span);
            if ((k + 1) % c.ticksPerRepaint != 0) continue;
            ASSERT_TRUE(rolled.ApplyNow());

            TChartView fresh;
            fresh.resize(600, 300);
            fresh.SetSource(&gen);
            ASSERT_EQ(rolled.ChannelGraphCount(), 3);
            const TChartState state = gen.Snapshot();
            for (int i = 0; i < 3; ++i) {
                ExpectSameData(rolled.LineGraph(i), fresh.LineGraph(i), "line", i);
                ExpectSameData(rolled.RedGraph(i), fresh.RedGraph(i), "red", i);
                EXPECT_EQ(std::size_t(rolled.LineGraph(i)->data()->size()),
                          state.series[std::size_t(i) + 1].points.size());
            }
            if (HasFailure()) return;
            if (k == 149) {
                EXPECT_EQ(rolled.toPixmap(600, 300).toImage(), fresh.toPixmap(600, 300).toImage());
                // About the span's worth of points stays after trimming.
                EXPECT_LE(rolled.LineGraph(0)->data()->size(), 2 * (kSpanSeconds + 1));
                EXPECT_GE(rolled.LineGraph(0)->data()->size(), kSpanSeconds);
            }
        }
        rolled.show();
        rolled.replot();
        EXPECT_TRUE(
            test::KeepPicture(&rolled, QStringLiteral("chart-rolled-%1.png").arg(caseNumber)));
    }
}

std::vector<QCPAbstractLegendItem*> LegendItems(const TChartView& view) {
    std::vector<QCPAbstractLegendItem*> items;
    for (int i = 0; i < view.legend->itemCount(); ++i) items.push_back(view.legend->item(i));
    return items;
}

// The legend lists the charted channels in order; it is built again when
// the series are set up again, and left as it is when only points, axes or
// the highlight change.
TEST(ChartViewLegendTest, RebuiltWhenTheSeriesChangeOnly) {
    TChartGen gen;
    gen.SetupSeries(Channels({1, -1, 2}));
    gen.Setup();
    TChartView view;
    view.resize(600, 300);
    view.SetLegendShown(true);
    view.SetSource(&gen);
    auto expectLegend = [&](std::vector<int> graphs, std::vector<QString> names) {
        ASSERT_EQ(view.legend->itemCount(), int(graphs.size()));
        for (std::size_t i = 0; i < graphs.size(); ++i) {
            auto* item = qobject_cast<QCPPlottableLegendItem*>(view.legend->item(int(i)));
            ASSERT_NE(item, nullptr);
            EXPECT_EQ(item->plottable(), view.LineGraph(graphs[i]));
            EXPECT_EQ(item->plottable()->name(), names[i]);
        }
    };
    expectLegend({0, 2}, {QStringLiteral("Ch1 [C]"), QStringLiteral("Ch2 [C]")});
    const auto before = LegendItems(view);

    for (int k = 0; k < 5; ++k) {
        gen.AddSample(Reading(1, kT0 + k * kSecond, k, k == 2 ? kAboveMax : 0));
        gen.AddSample(Reading(2, kT0 + k * kSecond, 2 * k, 0));
    }
    gen.TrimToSpan(3 * kSecond);
    gen.Highlight(2);
    gen.Refresh(kNaN, kNaN);
    ASSERT_TRUE(view.ApplyNow());
    EXPECT_EQ(LegendItems(view), before);
    EXPECT_EQ(view.LineGraph(2)->pen().width(), 3);
    view.show();
    view.replot();
    EXPECT_TRUE(test::KeepPicture(&view, QStringLiteral("chart-legend-two.png")));

    // Another group: other channels, one more of them.
    gen.Clear();
    gen.SetupSeries(Channels({3, 4, 5, 6}));
    gen.Setup();
    for (int n = 3; n <= 6; ++n) gen.AddSample(Reading(n, kT0, n, 0));
    gen.AddSample(Reading(3, kT0 + kSecond, 4, 0));
    gen.Refresh(kNaN, kNaN);
    ASSERT_TRUE(view.ApplyNow());
    ASSERT_EQ(view.ChannelGraphCount(), 4);
    expectLegend({0, 1, 2, 3}, {QStringLiteral("Ch3 [C]"), QStringLiteral("Ch4 [C]"),
                                QStringLiteral("Ch5 [C]"), QStringLiteral("Ch6 [C]")});
    EXPECT_EQ(view.LineGraph(0)->data()->size(), 2);
    EXPECT_EQ(view.LineGraph(0)->pen().width(), 1);  // the highlight went with the old series
    view.replot();
    EXPECT_TRUE(test::KeepPicture(&view, QStringLiteral("chart-legend-four.png")));

    // Fewer series, one of them without a channel: no entry for it.
    gen.Clear();
    gen.SetupSeries(Channels({-1, 7}));
    gen.Setup();
    gen.Refresh(kNaN, kNaN);
    ASSERT_TRUE(view.ApplyNow());
    ASSERT_EQ(view.ChannelGraphCount(), 2);
    expectLegend({1}, {QStringLiteral("Ch7 [C]")});
    EXPECT_EQ(view.LineGraph(0)->data()->size(), 0);
}

}  // namespace
}  // namespace tervane

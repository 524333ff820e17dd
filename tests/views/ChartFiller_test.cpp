#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/support/TestSupport.h"
#include "tests/views/LiveTestUtil.h"
#include "views/ChartFiller.h"
#include "views/ChartView.h"

namespace tervane {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kSecond = 1.0 / 86400.0;
constexpr double kT0 = 46000.5;

TmeasRec Reading(std::int32_t number, double t, double value, std::uint32_t status = 0) {
    TmeasRec r;
    r.channelNumber = number;
    r.valid = 1;
    r.time = t;
    r.value = value;
    r.status = std::int32_t(status);
    return r;
}

std::vector<TChartChannel> Channels(std::initializer_list<int> numbers) {
    std::vector<TChartChannel> out;
    for (int n : numbers) {
        TChartChannel c;
        c.present = n >= 0;
        c.number = n;
        c.title = QStringLiteral("Ch%1 [C]").arg(n);
        out.push_back(c);
    }
    return out;
}

// A filler as one filling cycle leaves it: channels 11 and 12 charted.
class ChartFillerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        gen.Clear();
        gen.BeginUpdate();
        ASSERT_EQ(gen.SetupSeries(Channels({11, 12})), 0);
        gen.Setup();
    }
    TChartSeries Series(int i) const { return gen.Snapshot().series.at(std::size_t(i)); }
    TChartGen gen;
    TChartState state;
};

TEST_F(ChartFillerTest, StatusWordsGiveRedPointsGapsAndBreaks) {
    gen.AddSample(Reading(11, kT0, 10));
    gen.AddSample(Reading(11, kT0 + kSecond, 150, 0x20000000u));  // above MAX: red, counted
    gen.AddSample(Reading(11, kT0 + 2 * kSecond, -5, 0x10000000u));
    gen.AddSample(Reading(11, kT0 + 3 * kSecond, 999, 0x80000000u));  // no value: gap
    gen.AddSample(Reading(11, kT0 + 4 * kSecond, 999, 5));            // device code: gap
    gen.AddSample(Reading(11, kT0 + 5 * kSecond, 20, 0x08000000u));   // break, then a point
    gen.AddSample(Reading(11, kT0 + 6 * kSecond, kNaN));              // not a number: gap

    const auto pts = Series(1).points;
    ASSERT_EQ(pts.size(), 8u);
    EXPECT_FALSE(pts[0].gap);
    EXPECT_FALSE(pts[0].red);
    EXPECT_TRUE(pts[1].red);
    EXPECT_EQ(pts[1].y, 150);
    EXPECT_TRUE(pts[2].red);
    EXPECT_TRUE(pts[3].gap);
    EXPECT_TRUE(pts[4].gap);
    EXPECT_TRUE(pts[5].gap);  // the break's null point
    EXPECT_EQ(pts[5].x, pts[6].x);
    EXPECT_FALSE(pts[6].gap);
    EXPECT_FALSE(pts[6].red);
    EXPECT_TRUE(pts[7].gap);
    EXPECT_EQ(gen.PointCount(), 7);
    EXPECT_EQ(gen.DataMinimum(), -5);
    EXPECT_EQ(gen.DataMaximum(), 150);
    EXPECT_EQ(gen.LastTime(), kT0 + 6 * kSecond);
    EXPECT_TRUE(Series(2).points.empty());
}

TEST_F(ChartFillerTest, UnchartedAndInvalidRecordsAddNothing) {
    gen.AddSample(Reading(99, kT0, 1));
    TmeasRec invalid = Reading(11, kT0, 1);
    invalid.valid = 0;
    gen.AddSample(invalid);
    EXPECT_EQ(gen.PointCount(), 0);
    EXPECT_EQ(gen.LastTime(), 0);
}

TEST_F(ChartFillerTest, GapRowInSliceAddsTwoGapPointsAndOneBreakMarker) {
    gen.AddRecord({Reading(11, kT0, 10), Reading(12, kT0, 30)}, 1);
    TmeasRecArray slice = {Reading(11, kT0 + kSecond, 0, 0x88000000u), Reading(12, 0, 0)};
    slice[1].valid = 0;
    gen.AddRecord(slice, 1);

    const auto s1 = Series(1).points;
    ASSERT_EQ(s1.size(), 3u);
    EXPECT_TRUE(s1[1].gap && s1[2].gap);
    EXPECT_EQ(s1[2].x, kT0 + kSecond);
    EXPECT_EQ(Series(2).points.size(), 1u);
    const auto markers = Series(0).points;
    ASSERT_EQ(markers.size(), 3u);
    EXPECT_EQ(markers[0].y, 10 - 10);  // data minimum - 10
    EXPECT_EQ(markers[1].y, 30 + 10);  // data maximum + 10
    EXPECT_TRUE(markers[2].gap);

    ASSERT_EQ(gen.RefreshMarkers(), 0);
    const double d = (30 - 10) + 1;
    const auto stretched = Series(0).points;
    EXPECT_EQ(stretched[0].y, 10 - 4 * d);
    EXPECT_EQ(stretched[1].y, 30 + 4 * d);
    EXPECT_TRUE(stretched[2].gap);
}

TEST_F(ChartFillerTest, SliceTakesItsFirstValidTimeAndSkipsEmptySlots) {
    TmeasRecArray empty = {Reading(11, kT0, 1), Reading(12, kT0, 2)};
    empty[0].valid = empty[1].valid = 0;
    gen.AddRecord(empty, 1);
    EXPECT_EQ(gen.LastTime(), 0);  // no valid slot: nothing happens
    EXPECT_EQ(gen.PointCount(), 0);
    TmeasRecArray slice = {Reading(11, kT0, 1), Reading(12, kT0 + kSecond, 2)};
    slice[0].valid = 0;
    gen.AddRecord(slice, 1);
    EXPECT_TRUE(Series(1).points.empty());
    ASSERT_EQ(Series(2).points.size(), 1u);
    EXPECT_EQ(gen.LastTime(), kT0 + kSecond);

    TChartGen withEmpty;
    withEmpty.SetupSeries(Channels({11, -1, 12}));
    withEmpty.Setup();
    TmeasRecArray three = {Reading(11, kT0, 1), Reading(-1, kT0, 5), Reading(12, kT0 + kSecond, 3)};
    withEmpty.AddRecord(three, 2);
    const TChartState s = withEmpty.Snapshot();
    EXPECT_EQ(s.series[1].points.size(), 1u);
    EXPECT_TRUE(s.series[2].points.empty());
    ASSERT_EQ(s.series[3].points.size(), 1u);
    EXPECT_EQ(s.series[3].points[0].x, kT0);  // the whole slice at its first time
}

TEST_F(ChartFillerTest, TrimKeepsOnePointBeforeTheWindow) {
    gen.AddSample(Reading(12, kT0, 1));  // a single old point stays however old
    for (int i = 0; i < 10; ++i) gen.AddSample(Reading(11, kT0 + i * kSecond, i));
    gen.TrimToSpan(3 * kSecond);  // limit: t0 + 6 s
    const auto s1 = Series(1).points;
    ASSERT_EQ(s1.size(), 4u);
    EXPECT_DOUBLE_EQ(s1.front().x, kT0 + 6 * kSecond);
    EXPECT_EQ(Series(2).points.size(), 1u);
    gen.ScrollTo(3 * kSecond);
    state = gen.Snapshot();
    EXPECT_DOUBLE_EQ(state.bottom.minimum, kT0 + 6 * kSecond);
    EXPECT_DOUBLE_EQ(state.bottom.maximum, kT0 + 9 * kSecond);
}

TEST(ChartFillerScale, LeftAxisFollowsTheDataRange) {
    struct Case {
        std::vector<double> values;
        double min, max, increment;
        const char* mask;
    } cases[] = {
        {{}, 0, 1, 0.2, "###0.0"},
        {{5, 5}, 4.5, 5.5, 0.2, "###0.0"},
        {{0, 100}, -3, 103, 20, "###0.###"},
        {{10, 10.5}, 9.985, 10.515, 0.1, "###0.00"},
    };
    for (const Case& c : cases) {
        TChartGen gen;
        gen.SetupSeries(Channels({1}));
        gen.Setup();
        for (std::size_t i = 0; i < c.values.size(); ++i)
            gen.AddSample(Reading(1, kT0 + double(i) * kSecond, c.values[i]));
        gen.AutoScaleLeft(kNaN, kNaN);
        const TChartAxis left = gen.Snapshot().left;
        EXPECT_NEAR(left.minimum, c.min, 1e-9) << c.mask;
        EXPECT_NEAR(left.maximum, c.max, 1e-9) << c.mask;
        EXPECT_NEAR(left.increment, c.increment, 1e-12) << c.mask;
        EXPECT_EQ(left.labelFormat, QLatin1String(c.mask));
        EXPECT_FALSE(left.automatic);
    }
}

TEST(ChartFillerScale, UserBoundsWithHighBelowLowKeepTheRange) {
    TChartGen gen;
    gen.SetupSeries(Channels({1}));
    gen.Setup();
    gen.AddSample(Reading(1, kT0, 0));
    gen.AddSample(Reading(1, kT0 + kSecond, 100));
    gen.AutoScaleLeft(kNaN, kNaN);
    gen.AutoScaleLeft(50, 10);
    const TChartAxis left = gen.Snapshot().left;
    EXPECT_NEAR(left.minimum, -3, 1e-9);
    EXPECT_NEAR(left.maximum, 103, 1e-9);
    EXPECT_EQ(gen.DataMaximum(), 10);  // a user maximum becomes the data maximum
    TChartGen none;
    none.AutoScaleLeft(kNaN, kNaN);  // no series: nothing, no crash
    EXPECT_TRUE(none.Snapshot().left.automatic);
}

TEST(ChartFillerSeries, SetupGivesMarkerSeriesPaletteAndChannelNumbers) {
    TChartGen gen;
    EXPECT_EQ(gen.SetupSeries({}), -1);
    EXPECT_EQ(gen.Snapshot().series.size(), 1u);
    gen.Clear();
    std::vector<TChartChannel> fifteen;
    for (int i = 0; i < 15; ++i) fifteen.push_back(Channels({100 + i})[0]);
    fifteen[3].present = false;
    ASSERT_EQ(gen.SetupSeries(fifteen), 0);
    const TChartState s = gen.Snapshot();
    ASSERT_EQ(s.series.size(), 16u);
    EXPECT_EQ(s.series[0].colour, 0xFF000000u);
    EXPECT_EQ(s.series[1].colour, 0xFF008000u);          // green
    EXPECT_EQ(s.series[2].colour, 0xFFFEA802u);          // orange
    EXPECT_EQ(s.series[13].colour, 0xFFC0C0C0u);         // silver
    EXPECT_EQ(s.series[14].colour, s.series[1].colour);  // past 13 the palette repeats
    EXPECT_EQ(s.series[1].title, QStringLiteral("Ch100 [C]"));
    EXPECT_TRUE(s.series[1].inLegend);
    EXPECT_FALSE(s.series[4].inLegend);
    EXPECT_EQ(gen.IndexOfChannel(103), -1);
    EXPECT_EQ(gen.IndexOfChannel(104), 4);

    gen.Highlight(101);
    const TChartState h = gen.Snapshot();
    EXPECT_EQ(h.series[0].lineWidth, 1);
    EXPECT_EQ(h.series[2].lineWidth, 3);
    EXPECT_EQ(h.series[1].lineWidth, 1);
}

TEST(ChartFillerQueue, RefusesUnchartedAndOlderReadingsPerChannel) {
    TChartGen gen;
    gen.SetupSeries(Channels({1, 2}));
    gen.Setup();
    EXPECT_EQ(gen.Enqueue(Reading(3, kT0, 1)), -1);
    EXPECT_EQ(gen.Enqueue(Reading(1, kT0 + 10 * kSecond, 1)), 0);
    // Channel 2's clock lags channel 1's: still charted.
    EXPECT_EQ(gen.Enqueue(Reading(2, kT0 + 5 * kSecond, 2)), 0);
    EXPECT_EQ(gen.Enqueue(Reading(2, kT0 + 5 * kSecond, 3)), 0);  // equal times accepted
    EXPECT_EQ(gen.Enqueue(Reading(1, kT0 + 9 * kSecond, 4)), -1);
    EXPECT_EQ(gen.QueuedCount(), 3);
    EXPECT_EQ(gen.ProcessAll(), 0);
    EXPECT_EQ(gen.ProcessAll(), -1);
    EXPECT_EQ(gen.ProcessOne(), -1);
    EXPECT_EQ(gen.PointCount(), 3);
}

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

/*
 * Checks how readings become chart points, gaps, break markers, axis ranges and series settings,
 * without drawing anything. Tests set up the series, feed readings one by one, as slices or
 * through the queue, and then compare a snapshot of the generator's state. Series 0 holds the
 * break markers and the channels follow from series 1 in setup order, so channel i of the list is
 * series i + 1. Where readings are added, SetupSeries and Setup come first. Times are written as
 * kT0 plus a number of seconds, which lets trim limits be worked out by hand.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/support/TestSupport.h"
#include "tests/views/chart_testutil.h"
#include "views/ChartFiller.h"

namespace tervane {
namespace {
using namespace test::chart;

// A filler as one filling cycle leaves it: channels 11 and 12 charted.
class ChartFillerTest : public ::testing::Test {
  protected:
    // Channel 11 becomes series 1 and channel 12 series 2; the tests below rely on these indexes.
    void SetUp() override {
        gen.Clear();
        gen.BeginUpdate();
        ASSERT_EQ(gen.SetupSeries(Channels({11, 12})), 0);
        gen.Setup();
    }
    // Returns a copy, so a result taken earlier does not change when more readings are added. An
    // index out of range throws instead of reading past the end.
    TChartSeries Series(int i) const { return gen.Snapshot().series.at(std::size_t(i)); }
    TChartGen gen;
    TChartState state;
};

// Seven readings give eight points, because the break reading adds a null point ahead of its own.
// PointCount still expects 7, and the 999 values of the gap readings must stay out of the data
// range, which is -5 to 150. The last time does move on with a gap reading.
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

// Two reasons to drop a reading: its channel is not charted, or its valid flag is 0. Neither may
// move the last time, which stays at 0.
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
    // 0x88000000 joins the no-value bit 0x80000000 and the break bit 0x08000000, so the reading
    // gives the break's null point and its own gap. Slot 1 is made invalid, so series 2 keeps its
    // single point.
    TmeasRecArray slice = {Reading(11, kT0 + kSecond, 0, 0x88000000u), Reading(12, 0, 0)};
    slice[1].valid = 0;
    gen.AddRecord(slice, 1);

    const auto s1 = Series(1).points;
    ASSERT_EQ(s1.size(), 3u);
    EXPECT_TRUE(s1[1].gap && s1[2].gap);
    EXPECT_EQ(s1[2].x, kT0 + kSecond);
    EXPECT_EQ(Series(2).points.size(), 1u);
    const auto markers = Series(0).points;
    // A marker is a low point, a high point and a gap that separates it from the next marker. With
    // data from 10 to 30 it first runs from 0 to 40.
    ASSERT_EQ(markers.size(), 3u);
    EXPECT_EQ(markers[0].y, 10 - 10);  // data minimum - 10
    EXPECT_EQ(markers[1].y, 30 + 10);  // data maximum + 10
    EXPECT_TRUE(markers[2].gap);

    ASSERT_EQ(gen.RefreshMarkers(), 0);
    // RefreshMarkers stretches the line far past the data: d is 21, so it runs from 10 - 84 = -74
    // to 30 + 84 = 114.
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
    // With the first slot invalid, the slice takes its time from the second, one second later.
    slice[0].valid = 0;
    gen.AddRecord(slice, 1);
    EXPECT_TRUE(Series(1).points.empty());
    ASSERT_EQ(Series(2).points.size(), 1u);
    EXPECT_EQ(gen.LastTime(), kT0 + kSecond);

    TChartGen withEmpty;
    // Channel -1 is an empty slot that still takes up series 2, so channel 12 is series 3. The
    // reading numbered -1 is valid and has a value, yet must not be charted.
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

// The limit is the last time minus the span, here 9 s - 3 s = 6 s. The last point at or before the
// limit is kept, so the line can still enter the window from its left edge; the points at 0 to 5 s
// go and those at 6 to 9 s stay.
TEST_F(ChartFillerTest, TrimKeepsOnePointBeforeTheWindow) {
    gen.AddSample(Reading(12, kT0, 1));  // a single old point stays however old
    for (int i = 0; i < 10; ++i) gen.AddSample(Reading(11, kT0 + i * kSecond, i));
    gen.TrimToSpan(3 * kSecond);  // limit: t0 + 6 s
    const auto s1 = Series(1).points;
    ASSERT_EQ(s1.size(), 4u);
    EXPECT_DOUBLE_EQ(s1.front().x, kT0 + 6 * kSecond);
    EXPECT_EQ(Series(2).points.size(), 1u);
    // ScrollTo ends the bottom axis at the last time and starts it one span earlier, giving 6 s to
    // 9 s.
    gen.ScrollTo(3 * kSecond);
    state = gen.Snapshot();
    EXPECT_DOUBLE_EQ(state.bottom.minimum, kT0 + 6 * kSecond);
    EXPECT_DOUBLE_EQ(state.bottom.maximum, kT0 + 9 * kSecond);
}

// Trimming looks only at series that may hold a point before the window:
// one that got its second point after the last trim, and one that got no
// points since, must still lose what fell out.
TEST_F(ChartFillerTest, TrimReachesSeriesThatGrewOrGotNothingSinceTheLastTrim) {
    gen.AddSample(Reading(11, kT0, 1));
    gen.AddSample(Reading(11, kT0 + 20 * kSecond, 2));
    gen.AddSample(Reading(12, kT0, 3));  // last time: t0
    gen.TrimToSpan(100 * kSecond);       // nothing is old enough yet
    EXPECT_EQ(Series(1).points.size(), 2u);
    gen.AddSample(Reading(12, kT0 + kSecond, 4));  // series 2 gets its second point
    gen.AddSample(Reading(12, kT0 + 2 * kSecond, 5));
    // The last time is that of the reading added last, 2 s, although series 1 already has a point
    // at 20 s. Series 2 keeps 1 s and 2 s. Series 1 keeps both points, since its point at 0 s is
    // the only one before the limit.
    gen.TrimToSpan(0.5 * kSecond);  // limit: t0 + 1.5 s
    auto s2 = Series(2).points;
    ASSERT_EQ(s2.size(), 2u);
    EXPECT_DOUBLE_EQ(s2.front().x, kT0 + kSecond);
    EXPECT_EQ(Series(1).points.size(), 2u);

    gen.AddSample(Reading(11, kT0 + 30 * kSecond, 6));
    gen.AddSample(Reading(11, kT0 + 40 * kSecond, 7));
    // Series 1 drops 0 s and 20 s and keeps 30 s as its one point before the limit. In series 2
    // both points are older than the limit, so only the newer one stays.
    gen.TrimToSpan(5 * kSecond);  // limit: t0 + 35 s
    const auto s1 = Series(1).points;
    ASSERT_EQ(s1.size(), 2u);
    EXPECT_DOUBLE_EQ(s1.front().x, kT0 + 30 * kSecond);
    s2 = Series(2).points;  // no points since: still trimmed
    ASSERT_EQ(s2.size(), 1u);
    EXPECT_DOUBLE_EQ(s2.front().x, kT0 + 2 * kSecond);
}

// Readings find their series by number whatever order they come in; a
// number charted twice feeds its first series only.
TEST(ChartFillerSeries, ReadingsReachTheFirstSeriesOfTheirNumberInAnyOrder) {
    TChartGen gen;
    gen.SetupSeries(Channels({11, 12, 11, 13}));
    gen.Setup();
    // The order mixes jumps forward, jumps back and repeats. Each value equals its channel number,
    // so a reading that lands in the wrong series fails the last loop.
    const std::int32_t order[] = {11, 12, 11, 13, 13, 12, 11, 11, 12, 13};
    for (int i = 0; i < 10; ++i) gen.AddSample(Reading(order[i], kT0 + i * kSecond, order[i]));
    const TChartState s = gen.Snapshot();
    EXPECT_EQ(s.series[1].points.size(), 4u);
    EXPECT_EQ(s.series[2].points.size(), 3u);
    EXPECT_TRUE(s.series[3].points.empty());
    EXPECT_EQ(s.series[4].points.size(), 3u);
    for (int k = 1; k <= 4; ++k)
        for (const TChartPoint& p : s.series[std::size_t(k)].points)
            EXPECT_EQ(p.y, s.series[std::size_t(k)].channelNumber) << k;
}

// NaN for both bounds means the range comes from the data. No data gives 0 to 1, equal values are
// widened by 0.5 on each side, and otherwise a margin of 3% of the range is added: 0 to 100 gives
// -3 to 103, and 10 to 10.5 gives 9.985 to 10.515.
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
    // Sets the range of -3 to 103 that the next call, with its high bound below its low one, must
    // leave alone.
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
    // An empty channel list is reported with -1, but the marker series is still created.
    EXPECT_EQ(gen.SetupSeries({}), -1);
    EXPECT_EQ(gen.Snapshot().series.size(), 1u);
    gen.Clear();
    std::vector<TChartChannel> fifteen;
    for (int i = 0; i < 15; ++i) fifteen.push_back(Channels({100 + i})[0]);
    // Channel 103 is marked as not present: it keeps series 4 and its place in the palette order,
    // but has no legend entry and cannot be found by number.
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
    // The result is the position in the channel list, not the series index: channel 104 is at
    // position 4 and is drawn by series 5.
    EXPECT_EQ(gen.IndexOfChannel(104), 4);

    // Channel 101 is at position 1, so series 2 gets the wide line and the others stay at 1.
    gen.Highlight(101);
    const TChartState h = gen.Snapshot();
    EXPECT_EQ(h.series[0].lineWidth, 1);
    EXPECT_EQ(h.series[2].lineWidth, 3);
    EXPECT_EQ(h.series[1].lineWidth, 1);
}

// A reading is compared only with earlier ones of its own channel. Channel 2 at 5 s is accepted
// after channel 1 at 10 s, while channel 1 at 9 s is refused. Refused readings are not queued, so
// three of the five remain.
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
    // The first call emptied the queue; with nothing left, both ProcessAll and ProcessOne return
    // -1 and add no points.
    EXPECT_EQ(gen.ProcessAll(), -1);
    EXPECT_EQ(gen.ProcessOne(), -1);
    EXPECT_EQ(gen.PointCount(), 3);
}

}  // namespace
}  // namespace tervane

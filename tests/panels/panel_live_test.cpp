// Live values on the panel: rows to indicators, scales, asking controls.
#include <gtest/gtest.h>

#include <cmath>

#include <QCheckBox>
#include <QTimeEdit>

#include "panels/IndicatorKinds.h"
#include "panels/Visual_Frame.h"
#include "tests/support/TestSupport.h"
#include "tests/views/LiveTestUtil.h"
#include "tests/views/currFrame_fixture.h"

namespace tervane {
namespace {

using test::At;
using test::TestInstallation;

// Reads the control afresh and returns a copy. A result kept in a variable is a snapshot, so the
// tests call this again after each change.
TCommPropsR PropsOf(TIndicatorObj* indicator) {
    TCommPropsR props;
    ReadControlProps(indicator->Control(), props);
    return props;
}

// A frame in edit mode on live rows. The frame is declared last, so it is destroyed before the
// generator that owns the rows it was given.
struct LivePanel {
    test::TempSettings settings;
    TestInstallation inst{1, 3, 0, 100};
    TCurrTableGen gen{nullptr};
    TVisualFrame frame;

    LivePanel() {
        gen.Rebuild(inst.root->Units());
        frame.SetEditMode(true);
        frame.resize(900, 600);
        frame.show();
        frame.SetCurrMeasList(&gen.Rows());
    }
    std::int32_t Channel(int i) const { return inst.channels[std::size_t(i)]->ID; }
    TIndicatorsList& Indicators() { return frame.Config().Indicators(); }
    // Enqueue only queues the reading, with 0 meaning accepted; Drain then brings it into the
    // rows. The indicators are not updated here: the tests call UpdateChannelIndicators for that,
    // which lets them check the step between row and display.
    void Reading(int channel, double seconds, double value) {
        ASSERT_EQ(gen.Enqueue(inst.channels[std::size_t(channel)], At(seconds), value, 0), 0);
        gen.Drain();
    }
};

TEST(PanelLive, TheSwitchGatesValuesAndEveryIndicatorOfTheChannelChanges) {
    LivePanel panel;
    // Two indicators share channel 0 and a third has channel 1, so one update must reach both of
    // the first and leave the last alone.
    panel.frame.DropChannel(panel.Channel(0), {100, 100});
    panel.frame.DropChannel(panel.Channel(0), {300, 100});
    panel.frame.DropChannel(panel.Channel(1), {500, 100});
    panel.frame.DropChannel(987654, {500, 300});  // no row: nothing is created
    ASSERT_EQ(panel.Indicators().Count(), 3);
    TIndicatorObj* first = panel.Indicators().Indicator(0);
    TIndicatorObj* second = panel.Indicators().Indicator(1);
    TIndicatorObj* other = panel.Indicators().Indicator(2);
    // A dropped channel gives its name, unit and number format.
    EXPECT_EQ(PropsOf(first).Name, panel.inst.channels[0]->Name);
    EXPECT_EQ(PropsOf(first).ValueUnit, QStringLiteral("C"));
    EXPECT_EQ(PropsOf(first).ValueFormat, QStringLiteral("##0.00"));
    EXPECT_EQ(panel.Indicators().FindByChannel(panel.Channel(0)).size(), 2u);

    panel.Reading(0, 1, 42);
    panel.frame.UpdateChannelIndicators(panel.Channel(0));
    // The row already holds 42, so it is the switch that keeps the value back and not a lack of
    // data.
    EXPECT_NE(PropsOf(first).Value, 42.0);  // asking is off

    panel.frame.switchAskIndicators->setChecked(true);
    EXPECT_TRUE(panel.frame.tmrAskIndicators.isActive());
    // No new reading is needed: the same row is looked at again, now with asking switched on.
    panel.frame.UpdateChannelIndicators(panel.Channel(0));
    for (TIndicatorObj* indicator : {first, second}) {
        const TCommPropsR props = PropsOf(indicator);
        EXPECT_DOUBLE_EQ(props.Value, 42.0);
        // The first value shown restarts the minimum/maximum memory.
        EXPECT_FLOAT_EQ(props.Max, 42.0f);
        EXPECT_FLOAT_EQ(props.Min, 42.0f);
        EXPECT_FALSE(indicator->resetPending);
    }
    EXPECT_NE(PropsOf(other).Value, 42.0);

    panel.Reading(0, 2, 50);
    panel.frame.UpdateChannelIndicators(panel.Channel(0));
    // The second reading is higher, so the maximum follows to 50 while the minimum stays at 42. A
    // memory restarted on each value would show 50 for both.
    EXPECT_DOUBLE_EQ(PropsOf(first).Value, 50.0);
    EXPECT_FLOAT_EQ(PropsOf(first).Max, 50.0f);
    EXPECT_FLOAT_EQ(PropsOf(first).Min, 42.0f);
}

TEST(PanelLive, ScaleReachesBeyondTheLimitsByThePercentage) {
    // The expected numbers are the share of one border sector in the widened scale, in
    // thousandths: 1000 * p / (100 + 2p). For p = 10 that is 10000 / 120, so 83; for p = 50 it is
    // 50000 / 200 = 250. Huge percentages approach 500, half the scale. Negative ones give 0,
    // including -50, where the divisor would be zero, and -75, where the formula would yield 1500.
    struct Case {
        double p;
        int k;
    } cases[] = {{0, 0},         {10, 83}, {50, 250},    {100, 333},        {-25, 0},
                 {-50, 0},       {-75, 0}, {1e300, 500}, {std::nan(""), 0}, {-INFINITY, 0},
                 {INFINITY, 500}};
    for (const Case& c : cases) EXPECT_EQ(TIndicatorObj::SectorBorder(c.p), c.k) << c.p;

    LivePanel panel;
    panel.frame.DropChannel(panel.Channel(0), {100, 100});
    TIndicatorObj* meter = panel.Indicators().Indicator(0);
    meter->LimitSectorPercent = 10;
    // Setting the percentage alone is not enough; ApplyScale carries it to the control. The limits
    // are 0 and 100, so 10 percent of the span adds 10 at each end, and the limits themselves stay
    // put.
    meter->ApplyScale();
    TCommPropsR props = PropsOf(meter);
    EXPECT_FLOAT_EQ(props.ValueFrom, -10.0f);
    EXPECT_FLOAT_EQ(props.ValueTo, 110.0f);
    EXPECT_FLOAT_EQ(props.LimitLower, 0.0f);
    EXPECT_FLOAT_EQ(props.LimitUpper, 100.0f);

    // A percentage beyond single precision keeps a range that is a number.
    meter->LimitSectorPercent = 1e300;
    meter->ApplyScale();
    // isfinite rejects both infinity and NaN, either of which could come from narrowing so large a
    // number to float.
    EXPECT_TRUE(std::isfinite(PropsOf(meter).ValueFrom));
    EXPECT_TRUE(std::isfinite(PropsOf(meter).ValueTo));

    // MIN equal to MAX: the range collapses whatever the percentage.
    panel.inst.channels[2]->MIN = 5;
    panel.inst.channels[2]->MAX = 5;
    panel.frame.DropChannel(panel.Channel(2), {300, 100});
    TIndicatorObj* flat = panel.Indicators().Indicator(1);
    flat->LimitSectorPercent = 30;
    flat->ApplyScale();
    EXPECT_FLOAT_EQ(PropsOf(flat).ValueFrom, 5.0f);
    EXPECT_FLOAT_EQ(PropsOf(flat).ValueTo, 5.0f);
}

TEST(PanelLive, ChangingTheKindKeepsPlaceAndFormatAndTakesTheRangeAgain) {
    LivePanel panel;
    panel.frame.DropChannel(panel.Channel(0), {200, 200});
    TIndicatorObj* meter = panel.Indicators().Indicator(0);
    const QPoint place = meter->Control()->pos();
    TCommPropsR props = PropsOf(meter);
    // Differs from the ##0.00 that a dropped channel brings, so a format taken again from the
    // channel would be noticed.
    props.ValueFormat = QStringLiteral("0.0");
    WriteControlProps(props, meter->Control());
    // Widens the range to -10 to 110 first; without this the return to 0 to 100 below would prove
    // nothing.
    meter->LimitSectorPercent = 10;
    meter->ApplyScale();

    meter->ChangeKind(otVBar);
    EXPECT_EQ(meter->kind, otVBar);
    meter->ChangeKind(otVMeter);
    EXPECT_EQ(meter->kind, otVMeter);
    // Control() is asked again after each change instead of using a pointer kept from before,
    // since a change of kind may bring another control.
    EXPECT_EQ(meter->Control()->pos(), place);
    // The percentage belongs to the old scale and is dropped, which is why the range is the plain
    // 0 to 100 of the channel again.
    EXPECT_EQ(meter->LimitSectorPercent, 0);
    props = PropsOf(meter);
    EXPECT_EQ(props.ValueFormat, QStringLiteral("0.0"));
    EXPECT_FLOAT_EQ(props.ValueFrom, 0.0f);
    EXPECT_FLOAT_EQ(props.ValueTo, 100.0f);
    // The list must find the indicator under its present control, still at its old index.
    EXPECT_EQ(panel.Indicators().IndexOfControl(meter->Control()), 0);
    // A null control is refused with an exception before anything is copied.
    EXPECT_THROW(meter->CopyCommonProps(nullptr, meter->Control(), props), std::runtime_error);
}

// The indicators of a channel, in list order, stay right through adding,
// removing, restacking, rebinding to other rows and a channel dropped on an
// indicator.
TEST(PanelLive, IndicatorsOfAChannelFollowEveryChange) {
    LivePanel panel;
    // i % 2 alternates between channels 0 and 1; the names below give the channel as a or b and
    // the index at creation.
    for (int i = 0; i < 4; ++i) panel.frame.DropChannel(panel.Channel(i % 2), {100 * i + 50, 100});
    TIndicatorsList& list = panel.Indicators();
    // Asks the list anew at each call, so a lookup that was not brought up to date after a change
    // shows up at once.
    const auto found = [&](int channel) { return list.FindByChannel(panel.Channel(channel)); };
    TIndicatorObj* a0 = list.Indicator(0);
    TIndicatorObj* b1 = list.Indicator(1);
    TIndicatorObj* a2 = list.Indicator(2);
    TIndicatorObj* b3 = list.Indicator(3);
    EXPECT_EQ(found(0), (std::vector<TIndicatorObj*>{a0, a2}));
    EXPECT_EQ(found(1), (std::vector<TIndicatorObj*>{b1, b3}));

    a0->Control()->raise();
    // Brings the list into stacking order. a0 was raised to the front, so it now comes after a2,
    // and the lookup by channel has to follow.
    list.SortByZOrder();
    EXPECT_EQ(found(0), (std::vector<TIndicatorObj*>{a2, a0}));
    // The pointer b1 must not be used after this; it serves only for the removal.
    list.Remove(b1);
    EXPECT_EQ(found(1), (std::vector<TIndicatorObj*>{b3}));

    // Another channel by number, then bound when the rows are looked at again.
    b3->SetChannelNumber(panel.Channel(2));
    list.RebindRows();
    EXPECT_TRUE(found(1).empty());
    EXPECT_EQ(found(2), (std::vector<TIndicatorObj*>{b3}));
    // Rows without that channel: nothing is bound to it any more.
    TestInstallation other(1, 1, 0, 10);
    TCurrTableGen otherGen(nullptr);
    otherGen.Rebuild(other.root->Units());
    panel.frame.SetCurrMeasList(&otherGen.Rows());
    // Guards the premise: if the other installation happened to use the same number, finding the
    // indicator would be correct.
    ASSERT_NE(other.channels[0]->ID, panel.Channel(2));
    EXPECT_TRUE(found(2).empty());
    // Returning to the first rows restores the bindings in the sorted order a2, a0. It also keeps
    // the frame from pointing to rows of otherGen, which is destroyed before the panel at the end
    // of the test.
    panel.frame.SetCurrMeasList(&panel.gen.Rows());
    EXPECT_EQ(found(0), (std::vector<TIndicatorObj*>{a2, a0}));
    list.Clear();
    EXPECT_TRUE(found(0).empty());
}

TEST(PanelLive, NewRowsAreFoundAgainByChannelNumber) {
    LivePanel panel;
    panel.frame.DropChannel(panel.Channel(1), {100, 100});
    TIndicatorObj* indicator = panel.Indicators().Indicator(0);
    // The worker withdraws its rows and hands over new ones of other devices.
    panel.frame.SetCurrMeasList(nullptr);
    TestInstallation other(1, 1, 0, 10);
    TCurrTableGen otherGen(nullptr);
    otherGen.Rebuild(other.root->Units());
    panel.frame.SetCurrMeasList(&otherGen.Rows());
    ASSERT_NE(other.channels[0]->ID, panel.Channel(1));
    // Losing the row clears the binding only; the number stays and is what the later search goes
    // by.
    EXPECT_FALSE(indicator->IsBound());
    EXPECT_EQ(indicator->ChannelNumber(), panel.Channel(1));  // kept to be written back
    // The indicator binds again without being created anew. The step is needed for cleanup too, as
    // otherGen goes out of scope before the panel.
    panel.frame.SetCurrMeasList(&panel.gen.Rows());
    EXPECT_TRUE(indicator->IsBound());
}

// The current-values page hands the rows over and the worker rebuilds them
// in place, as after a definitions reload.
struct RebuiltRows {
    // Here the rows travel the longer way, from the generator through the window and the
    // current-values page to the panel. The generator is declared last and made in the constructor
    // body, so it is destroyed first, while its window still exists.
    test::TempSettings settings;
    TestInstallation inst{1, 2, 0, 100};
    TCurrentFrame current;
    test::page::RoutingWindow window{&current};
    TVisualFrame panel;
    std::unique_ptr<TCurrTableGen> gen;

    RebuiltRows() {
        panel.SetEditMode(true);
        panel.resize(900, 600);
        panel.show();
        // The link must be in place before the generator is made, or the rows it hands over at
        // once would not reach the panel.
        current.SetPanelLink(&panel);
        gen = std::make_unique<TCurrTableGen>(&window);  // hands over its empty rows
    }
    // Adds an indicator as opening a file does: the channel number is kept even if there is no row
    // for it, whereas DropChannel would create nothing.
    TIndicatorObj* Opened(int channel, TObjType kind) {
        return panel.Config().Indicators().AddIndicatorKeepChannel(
            panel.surface, {inst.channels[std::size_t(channel)]->ID, 50, 50, kind});
    }
};

TEST(PanelLive, IndicatorsOpenedBeforeTheRowsWereBuiltShowValues) {
    RebuiltRows bench;
    TIndicatorObj* meter = bench.Opened(0, otVMeter);
    ASSERT_FALSE(meter->IsBound());
    // The test does not hand the rows over again; the rebuild itself has to lead to the binding.
    bench.gen->Rebuild(bench.inst.root->Units());
    EXPECT_TRUE(meter->IsBound());
    bench.panel.switchAskIndicators->setChecked(true);
    ASSERT_EQ(bench.gen->Enqueue(bench.inst.channels[0], At(1), 42, 0), 0);
    bench.gen->Drain();
    // The message goes straight to the page, which must pass the value on to the linked panel.
    // UpdateChannelIndicators is not called here, so a broken link would leave the meter without
    // its 42.
    bench.current.HandleTableUpdate(TU_ROWS_CHANGED, 0);
    EXPECT_DOUBLE_EQ(PropsOf(meter).Value, 42.0);
}

TEST(PanelLive, ADefinitionsReloadMovesTheRangeAndName) {
    RebuiltRows bench;
    // Built before the indicator is added, so it is bound from the start and the second rebuild
    // meets an existing binding.
    bench.gen->Rebuild(bench.inst.root->Units());
    TIndicatorObj* meter = bench.Opened(1, otHMeter);
    ASSERT_TRUE(meter->IsBound());
    TInUnitV4* channel = bench.inst.channels[1];
    channel->MIN = -50;
    channel->MAX = 250;
    channel->Name = QStringLiteral("Boiler");
    // Neither SetCurrMeasList nor ApplyScale follows, so the rebuild alone has to carry the new
    // limits and name to the control.
    bench.gen->Rebuild(bench.inst.root->Units());
    const TCommPropsR props = PropsOf(meter);
    EXPECT_FLOAT_EQ(props.ValueFrom, -50.0f);
    EXPECT_FLOAT_EQ(props.ValueTo, 250.0f);
    EXPECT_EQ(props.Name, QStringLiteral("Boiler"));
}

TEST(PanelLive, AskingIntervalHasItsMinimumAndTheLedBlinks) {
    // Two seconds typed are raised to 5 normally but accepted in high-speed logging; one minute
    // ten is above the minimum and becomes 70.
    struct Case {
        bool hsl;
        QTime typed;
        int seconds;
    } cases[] = {
        {false, QTime(0, 0, 2), 5}, {true, QTime(0, 0, 2), 2}, {false, QTime(0, 1, 10), 70}};
    for (const Case& c : cases) {
        LivePanel panel;
        // Set before the time is typed, because the minimum is applied to the entry as it arrives.
        panel.frame.SetHighSpeedLog(c.hsl);
        panel.frame.dtpAskIndicators->setTime(c.typed);
        EXPECT_EQ(panel.frame.Config().AskingInterval(), c.seconds);
        // The field is corrected as well, so it shows the interval in use and not the one typed.
        EXPECT_EQ(panel.frame.dtpAskIndicators->time(), QTime(0, 0).addSecs(c.seconds));
        EXPECT_EQ(panel.frame.tmrAskIndicators.interval(), c.seconds * 1000);
    }
    LivePanel panel;
    EXPECT_FALSE(panel.frame.tmrAskIndicators.isActive());
    int ticks = 0;
    panel.frame.SetAskingTickAction([&ticks] { ++ticks; });
    // Called directly, as the timer is not running while the switch is off. One call runs the
    // action once and lights the LED.
    panel.frame.tmrAskIndicatorsTimer();
    EXPECT_EQ(ticks, 1);
    EXPECT_TRUE(panel.frame.ledAskIndicators->Checked());
    // The LED must go out by itself, so the test waits for it instead of checking at once.
    EXPECT_TRUE(test::WaitUntil([&] { return !panel.frame.ledAskIndicators->Checked(); }, 3000));
}

}  // namespace
}  // namespace tervane

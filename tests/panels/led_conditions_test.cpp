// LED activation conditions: the stored text form, the evaluation at the
// channel's resolution and the LED's reaction.
#include <gtest/gtest.h>

#include <QLocale>
#include <stdexcept>

#include "core/model/DevUnitV4.h"
#include "panels/AbIndicatorsU.h"
#include "panels/LedCondition.h"

namespace tervane {
namespace {

// A channel and its table row, bound together for one test. The row points at the channel in the
// same object, so a ChannelRow has to stay in place and outlive the conditions that read it.
struct ChannelRow {
    TInUnitV4 channel{nullptr, nullptr};
    TcurrTableData row;

    // The divisor sets the resolution at which values are compared: 1 means whole numbers, 10
    // tenths and 100 hundredths. The limits default to 0 and 100.
    explicit ChannelRow(int divisor, double min = 0, double max = 100) {
        channel.ID = 7;
        channel.PointValue = divisor;
        channel.MIN = min;
        channel.MAX = max;
        row.channel = &channel;
        row.channelNumber = 7;
    }
};

// The line has five items split by commas, and the fifth has three parts split by semicolons:
// colour, flashing and text. The default colour 65280 is 0x00FF00, pure green.
TEST(LedConditionText, DefaultsAndExamplesWriteAsStored) {
    TMeasCondition c(nullptr);
    EXPECT_EQ(c.ToText(), "vvtCurr,rvtMin,0,ovrL,65280;0;ON");

    c.SetVarType(vvtMax);
    c.SetRefType(rvtCustom);
    // A decimal comma has to become a point on writing, as a comma would split the number into two
    // items.
    c.SetRefCustomValue("12,5");
    c.SetOp(ovrG);
    // True is written as -1 and false as 0.
    c.ResultSettings = {255, true, "ALARM"};
    EXPECT_EQ(c.ToText(), "vvtMax,rvtCustom,12.5,ovrG,255;-1;ALARM");

    // Separators in the text become '_', quotes are dropped.
    c.ResultSettings.Text = "a,b;c\"'";
    // Replacing the comma and the semicolon keeps the text from being split when it is read back.
    // The change is one way: the original characters do not return.
    EXPECT_EQ(c.ToText(), "vvtMax,rvtCustom,12.5,ovrG,255;-1;a_b_c");
}

// Names match in any case and blanks around an item are skipped. A blank also ends an item, so
// "Too high" is cut to "Too". Quotes around an item are removed, and a number other than 0, such
// as 7, counts as true for flashing.
TEST(LedConditionText, ReadingFollowsTheDelimitedRules) {
    struct Case {
        const char* text;
        std::uint8_t var, ref, op;
        const char* custom;
        std::int32_t color;
        bool flashing;
        const char* result;
    };
    // The "bogus" row shows what unreadable parts become: an unknown or empty name gives
    // kInvalidEnum, and the colour "red" gives 65280, while the readable parts around them are
    // still taken.
    const Case cases[] = {
        {"vvtcurr,RVTMAX,0,ovrge,255;-1;HIGH", vvtCurr, rvtMax, ovrGE, "0", 255, true, "HIGH"},
        {"vvtCurr,rvtMin,0,ovrL,65280;0;Too high", vvtCurr, rvtMin, ovrL, "0", 65280, false, "Too"},
        {"vvtAvg, rvtCustom , -0.5,uvrLE,123;True;x", vvtAvg, rvtCustom, uvrLE, "-0.5", 123, true,
         "x"},
        {"bogus,rvtMax,1,,red;false;t", kInvalidEnum, rvtMax, kInvalidEnum, "1", 65280, false, "t"},
        {"'vvtMin',\"rvtMax\",3,ovrNE,5;7;q", vvtMin, rvtMax, ovrNE, "3", 5, true, "q"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        // Each line is read into a new condition, so nothing from an earlier case can stand in for
        // a part that was not read.
        TMeasCondition c(nullptr);
        c.FromText(k.text);
        EXPECT_EQ(c.VarType(), k.var);
        EXPECT_EQ(c.RefType(), k.ref);
        EXPECT_EQ(c.Op(), k.op);
        EXPECT_EQ(c.RefCustomValue(), k.custom);
        EXPECT_EQ(c.ResultSettings.Color, k.color);
        EXPECT_EQ(c.ResultSettings.Flashing, k.flashing);
        EXPECT_EQ(c.ResultSettings.Text, k.result);
    }
}

TEST(LedConditionText, ShortOrBrokenLinesKeepWhatTheyCannotRead) {
    TMeasCondition c(nullptr);
    c.SetVarType(vvtAvg);
    c.FromText("vvtCurr,rvtMin,0,ovrL");  // four items: nothing read
    EXPECT_EQ(c.VarType(), vvtAvg);
    c.FromText("");
    EXPECT_EQ(c.VarType(), vvtAvg);

    // A fifth item without all three parts stores what came before it.
    EXPECT_THROW(c.FromText("vvtMax,rvtMax,2,ovrE,255"), std::invalid_argument);
    // Items are stored as they are read, and the exception comes only at the missing part. A
    // caller that catches it holds a condition that is already partly changed, here up to the
    // colour 255.
    EXPECT_EQ(c.VarType(), vvtMax);
    EXPECT_EQ(c.Op(), ovrE);
    EXPECT_EQ(c.ResultSettings.Color, 255);
}

// The fields differ from the defaults, so one that was lost on the way would show as a default in
// the second text.
TEST(LedConditionText, RoundTripKeepsEveryField) {
    TMeasCondition a(nullptr);
    a.SetVarType(vvtMin);
    a.SetRefType(rvtCustom);
    a.SetRefCustomValue("-0.5");
    a.SetOp(ovrNE);
    a.ResultSettings = {0x123456, true, "LOW"};
    TMeasCondition b(nullptr);
    b.FromText(a.ToText());
    EXPECT_EQ(b.ToText(), a.ToText());
    // With a custom reference the description ends in the number itself instead of the name of a
    // limit.
    EXPECT_EQ(b.Description(), "Min measurement <> -0.5");

    // An invalid value is written as an empty name and reads back invalid.
    TMeasCondition bad(nullptr);
    // Only the first and fourth items are unknown. The reference stays valid, so the description
    // below has two question marks followed by "Min value".
    bad.FromText("x,rvtMin,0,y,1;0;t");
    TMeasCondition again(nullptr);
    again.FromText(bad.ToText());
    EXPECT_EQ(again.VarType(), kInvalidEnum);
    EXPECT_EQ(again.Op(), kInvalidEnum);
    EXPECT_EQ(again.Description(), "? ? Min value");
}

// Both sides are multiplied by the divisor and rounded to whole numbers before they are compared.
// With 100, 12.344 becomes 1234.4 and 12.336 becomes 1233.6, and both round to 1234, so they are
// equal.
TEST(LedConditionEval, ComparesAtTheChannelsResolution) {
    struct Case {
        int divisor;
        double value;
        std::uint8_t op;
        const char* custom;
        bool holds;
    };
    // Halves go to the even neighbour: 2.5 becomes 2 and 3.5 becomes 4. An invalid operator never
    // holds, and numbers too large for the integer stop at its end instead of wrapping round, so
    // order is kept for 1e300 and -1e300.
    const Case cases[] = {
        {10, 0.25, ovrE, "0.2", true},  // 2.5 -> 2 (halves to even)
        {10, 0.75, ovrG, "0.2", true},  // 7.5 -> 8
        {10, 0.75, ovrE, "0.8", true},
        {1, 2.5, ovrE, "2", true},
        {1, 3.5, ovrE, "4", true},
        {100, 12.344, ovrE, "12.336", true},
        {100, 12.344, ovrNE, "12.336", false},
        {100, 5, ovrL, "5.01", true},
        {100, 5, uvrLE, "5", true},
        {100, 5, ovrGE, "5", true},
        {100, 5, ovrG, "5", false},
        {100, 5, ovrL, "5", false},
        {100, 5, kInvalidEnum, "5", false},
        {100, 0, ovrE, "not a number", true},  // counts as 0
        {100, -0.5, ovrE, "-0,5", true},
        {1, 5, ovrL, "1e300", true},  // beyond 64 bits: the largest
        {100, 1e300, ovrG, "5", true},
        {100, -1e300, ovrL, "-5", true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message()
                     << k.divisor << " " << k.value << " op " << int(k.op) << " " << k.custom);
        ChannelRow cr(k.divisor);
        cr.row.currentValue = k.value;
        TMeasConditions list;
        list.SetValueSource(cr.row);
        // AddNew returns the index of the new condition, and the list is what gives the condition
        // its row.
        TMeasCondition* c = list.Item(list.AddNew());
        // A new condition compares with the channel's minimum, so without this line the custom
        // value would play no part.
        c->SetRefType(rvtCustom);
        c->SetRefCustomValue(k.custom);
        c->SetOp(k.op);
        EXPECT_EQ(c->Evaluate(), k.holds);
    }
}

// The row's minimum of 10 lies under the lower limit of 20, its maximum of 90 over the upper limit
// of 80, and its average exactly on 80. That lets the average tell "equal" from "greater".
TEST(LedConditionEval, ReadsTheChosenValueAndLimit) {
    ChannelRow cr(10, 20, 80);
    cr.row.currentValue = 50;
    cr.row.minimum = 10;
    cr.row.maximum = 90;
    cr.row.average = 80;
    cr.row.errorCode = -3;  // the error state plays no part
    TMeasConditions list;
    list.SetValueSource(cr.row);
    TMeasCondition* c = list.Item(list.AddNew());
    const struct {
        std::uint8_t var, op, ref;
        bool holds;
    } cases[] = {
        {vvtCurr, ovrG, rvtMin, true},
        {vvtCurr, ovrL, rvtMax, true},
        {vvtMin, ovrL, rvtMin, true},
        {vvtMax, ovrG, rvtMax, true},
        {vvtAvg, ovrE, rvtMax, true},
        {vvtAvg, ovrG, rvtMax, false},
        {kInvalidEnum, ovrE, kInvalidEnum, true},  // 0 = 0
    };
    // One condition is changed in place, so each setter has to take effect at the next Evaluate.
    for (const auto& k : cases) {
        c->SetVarType(k.var);
        c->SetOp(k.op);
        c->SetRefType(k.ref);
        EXPECT_EQ(c->Evaluate(), k.holds) << c->Description().toStdString();
    }
}

// The operator is "less or equal" throughout, because it would hold for two zeros. A false result
// therefore comes from the missing source and not from the comparison.
TEST(LedConditionEval, NoOwnerNoRowOrNoChannelNeverHolds) {
    TMeasCondition loose(nullptr);
    loose.SetOp(uvrLE);  // 0 <= 0 would hold
    EXPECT_FALSE(loose.Evaluate());

    TcurrMeasList rows;
    TInUnitV4 channel(nullptr, nullptr);
    channel.ID = 3;
    channel.PointValue = 1;
    ASSERT_GE(rows.AddRow(&channel), 0);
    TMeasConditions list;
    // The same condition is kept while its list is bound to other sources, so each new binding has
    // to reach conditions that already exist.
    TMeasCondition* c = list.Item(list.AddNew());
    c->SetOp(uvrLE);
    EXPECT_FALSE(c->Evaluate());  // unbound
    list.SetValueSource(&rows, 99);
    EXPECT_FALSE(c->Evaluate());  // the channel has no row
    list.SetValueSource(&rows, 3);
    EXPECT_TRUE(c->Evaluate());  // found by number at every evaluation
    rows.Clear();
    EXPECT_FALSE(c->Evaluate());  // the rows went: nothing stale is read

    TcurrTableData orphan;
    orphan.channelNumber = 3;
    // The row carries a number but no channel, so there is neither a divisor nor a limit to
    // compare with.
    list.SetValueSource(orphan);
    EXPECT_FALSE(c->Evaluate());
}

TEST(LedConditionEval, CustomValueIgnoresTheLocalesSeparator) {
    // A default-built QLocale is a copy of the current default. It is put back at the end, as the
    // default is shared by the whole process and would reach later tests.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German));
    TMeasCondition written(nullptr);
    written.SetRefType(rvtCustom);
    written.SetRefCustomValue("-0.5");
    written.SetOp(ovrE);
    ChannelRow cr(10);
    cr.row.currentValue = -0.5;
    TMeasConditions list;
    list.SetValueSource(cr.row);
    TMeasCondition* read = list.Item(list.AddNew());
    // The value goes through the stored text while the decimal separator is a comma. Both sides
    // then become -5 at tenths.
    read->FromText(written.ToText());
    EXPECT_TRUE(read->Evaluate());
    QLocale::setDefault(saved);
}

// Conditions are tried in list order and the first that holds decides colour, flashing and hint.
// The return value is its index from 0, or -1 when none holds, while the hint counts from 1.
TEST(LedIndicator, FirstHoldingConditionLightsIt) {
    TAbLED led;
    EXPECT_FALSE(led.Checked());
    EXPECT_EQ(led.EvaluateConditions(), -1);  // no conditions

    ChannelRow cr(1);
    // 150 is above both the maximum of 100 and the minimum of 0, so both conditions hold and only
    // their order picks the first.
    cr.row.currentValue = 150;
    led.SetValueSource(cr.row);
    TMeasConditions& list = led.MeasConditions();
    list.Item(list.AddNew())->FromText("vvtCurr,rvtMax,0,ovrG,255;-1;HIGH");
    list.Item(list.AddNew())->FromText("vvtCurr,rvtMin,0,ovrG,65280;0;OK");
    EXPECT_EQ(led.EvaluateConditions(), 0);
    EXPECT_TRUE(led.Checked());
    EXPECT_TRUE(led.Flashing());
    EXPECT_EQ(led.LED().ColorOn, 255);
    EXPECT_EQ(led.Hint(), "[1] Curr. measurement > Max value");

    cr.row.currentValue = 50;
    led.SetValueSource(cr.row);
    // 50 fails the first condition and meets the second. Flashing has to end here, because the
    // result replaces the earlier one as a whole.
    EXPECT_EQ(led.EvaluateConditions(), 1);
    EXPECT_FALSE(led.Flashing());
    EXPECT_EQ(led.LED().ColorOn, 65280);
    EXPECT_EQ(led.Hint(), "[2] Curr. measurement > Min value");

    cr.row.currentValue = -1;
    led.SetValueSource(cr.row);
    // -1 meets neither condition, so the LED goes dark and the earlier hint is cleared too.
    EXPECT_EQ(led.EvaluateConditions(), -1);
    EXPECT_FALSE(led.Checked());
    EXPECT_FALSE(led.Flashing());
    EXPECT_TRUE(led.Hint().isEmpty());
}

TEST(LedIndicator, FlashingLedsShareTheWindowsOneClock) {
    QWidget window;
    // The window is the parent and deletes both LEDs.
    auto* a = new TAbLED(&window);
    auto* b = new TAbLED(&window);
    a->ApplyResult({255, true, ""});
    b->ApplyResult({255, true, ""});
    // The clock is looked up as a child of the window. One shared clock keeps the LEDs in step;
    // two would drift apart in phase.
    const auto clocks = window.findChildren<TFlashTimer*>();
    ASSERT_EQ(clocks.size(), 1);
    EXPECT_EQ(a->ShowsLit(), b->ShowsLit());
    // Switching off one LED darkens it at once, whatever the phase of the clock, and must not stop
    // the clock for the other.
    a->SwitchOff();
    EXPECT_FALSE(a->ShowsLit());
    EXPECT_TRUE(b->Flashing());
}

// Without a name the size is that of the LED, 20 wide and 20 + 2 high, whatever its position.
TEST(LedIndicator, AdjustSizeFitsLedSpacingAndName) {
    TAbLED led;
    led.SetShowName(false);
    led.SetLED_Position(lpLeft);
    led.AdjustSize();
    EXPECT_EQ(led.size(), QSize(20, 22));
    led.SetLED_Position(lpTop);
    led.AdjustSize();
    EXPECT_EQ(led.size(), QSize(20, 22));

    led.SetShowName(true);
    led.SetLEDName("Pressure line 4");
    EXPECT_EQ(led.Caption(), "Pressure line 4");
    // The text is measured in the LED's own font, so the expected sizes hold on machines with
    // other fonts.
    const QFontMetrics m(FontFromDesc(led.FontDesc()));
    const int tw = m.horizontalAdvance("Pressure line 4") + 2;
    const int th = m.height() + 4;
    led.AdjustSize();
    // Above the name, the heights add up and the wider part sets the width. A font height of 15
    // gives th = 19 and a total of 20 + 2 + 5 + 19 = 46.
    EXPECT_EQ(led.size(), QSize(std::max(20, tw), 20 + 2 + 5 + th));
    led.SetLED_Position(lpRight);
    led.AdjustSize();
    // Beside the name, the widths add up and the taller part sets the height.
    EXPECT_EQ(led.size(), QSize(20 + 5 + tw, std::max(22, th)));
    led.SetShowName(false);
    // The caption is empty while the name is hidden, although the name itself is still set.
    EXPECT_TRUE(led.Caption().isEmpty());
}

}  // namespace
}  // namespace tervane

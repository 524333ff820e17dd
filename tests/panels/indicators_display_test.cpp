// The indicator controls: value to display, the time display's text and the
// drawn pictures.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QImage>
#include <QLocale>
#include <QTextDocument>
#include <cmath>
#include <limits>

#include "panels/AbIndicatorsU.h"
#include "panels/IndicatorKinds.h"
#include "panels/LinearScaleDraw.h"
#include "panels/ShapeWidget.h"
#include "panels/VisObjects.h"
#include "platform/Translate.h"

#include "tests/support/TestSupport.h"

namespace tervane {
namespace {

using CLocale = test::CLocaleTest;

using TimeDisplay = CLocale;
using AnalogIndicator = CLocale;

// The caption splits a number of seconds into units, largest first. 746777554.5678 is 1234 weeks
// (746323200 s), 5 days (432000 s), 6 hours (21600 s), 12 minutes (720 s) and 34.5678 s, shown
// with two decimals as 34.57.
TEST_F(TimeDisplay, CaptionHasABlankEachSideAndFollowsItsSetters) {
    TTervTimeDisplay display;
    display.SetSourceValue(746777554.5678);
    EXPECT_EQ(display.Caption(), " 1234w:5d:06h:12m:34.57s ");
    display.SetValuesSeparator(" ");
    // Without weeks and days their time moves into the hours: 1234 * 168 + 5 * 24 + 6 = 207438.
    // Nothing of the value is lost when units are left out.
    display.SetIndicate(tiHMS);
    EXPECT_EQ(display.Caption(), " 207438h 12m 34.57s ");
    // Plain text keeps a caption from being read as markup.
    EXPECT_EQ(display.textFormat(), Qt::PlainText);
}

// Two separate ranges are in play. ValueFrom and ValueTo place the pointer and decide BelowRange
// and AboveRange, while LimitLower and LimitUpper decide OutsideLimits. They differ here so that a
// mix-up of the two shows.
TEST_F(AnalogIndicator, ValueMapsIntoTheRangeAndFormat) {
    TAbVBar bar;
    bar.SignalSettings.ValueFrom = -10;
    bar.SignalSettings.ValueTo = 110;
    bar.SignalSettings.ValueFormat = "0.0";
    bar.LimitLower = 0;
    bar.LimitUpper = 100;
    // The fraction is (value - from) / (to - from), held within 0 to 1: 50 gives 60 / 120 = 0.5,
    // while -40 stays at 0 and 200 at 1. The ends of the range belong to it, so -10 is not below,
    // yet it is outside the limits. 100.04 is outside although its text rounds to 100.0, so the
    // test uses the value and not the text. NaN sets no flag and shows dashes.
    const struct {
        double value;
        double fraction;
        bool below, above, outside;
        const char* text;
    } cases[] = {
        {50, 0.5, false, false, false, "50.0"},
        {-10, 0, false, false, true, "-10.0"},
        {-40, 0, true, false, true, "-40.0"},
        {200, 1, false, true, true, "200.0"},
        {100.04, 110.04 / 120, false, false, true, "100.0"},
        {std::numeric_limits<double>::quiet_NaN(), 0, false, false, false, "---"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.value);
        bar.SetValue(k.value);
        EXPECT_NEAR(bar.Fraction(), k.fraction, 1e-6);
        EXPECT_EQ(bar.BelowRange(), k.below);
        EXPECT_EQ(bar.AboveRange(), k.above);
        EXPECT_EQ(bar.OutsideLimits(), k.outside);
        EXPECT_EQ(bar.ValueText(), k.text);
    }
    // An empty range shows the pointer at its start.
    bar.SignalSettings.ValueTo = bar.SignalSettings.ValueFrom;
    // Both ends are now -10, so the plain formula would divide 13 by 0. The result has to be
    // exactly 0, hence no tolerance.
    bar.SetValue(3);
    EXPECT_EQ(bar.Fraction(), 0);
}

// The memory takes its start from the first value and not from 0. With 5, 9 and 2 a start at 0
// would leave a minimum of 0 instead of 2.
TEST_F(AnalogIndicator, MemoryStartsAtTheFirstValueAndResets) {
    TAbHBar bar;
    bar.SetValue(5);
    bar.SetValue(9);
    bar.SetValue(2);
    EXPECT_EQ(bar.Min(), 2);
    EXPECT_EQ(bar.Max(), 9);
    // Resetting folds both ends onto the last value, 2, without waiting for another SetValue.
    bar.ResetMinMax();
    EXPECT_EQ(bar.Min(), 2);
    EXPECT_EQ(bar.Max(), 2);
}

// The sector limits are left at their defaults, and the range of 0 to 1000 puts 100, 500 and 900
// into three different sectors.
TEST_F(AnalogIndicator, SectorsColourTheValue) {
    TAbHMeter meter;
    meter.SignalSettings.ValueFrom = 0;
    meter.SignalSettings.ValueTo = 1000;
    meter.SetValue(100);
    EXPECT_EQ(meter.SectorColor(), QColor(0, 128, 255));  // $FF8000 is blue-green-red
    meter.SetValue(500);
    EXPECT_EQ(meter.SectorColor(), QColor(0, 255, 0));
    meter.SetValue(900);
    // The third colour is compared with the meter's own setting, so this line follows a changed
    // default, while the two literal colours above do not.
    EXPECT_EQ(meter.SectorColor(), ColorFromTColor(meter.SectorSettings.Sector3Color));
}

// Panels that leave a setting alone get these values, so changing a default changes how they look.
// Colours are blue-green-red numbers: 0x42D0FF has red 255, green 208 and blue 66.
TEST_F(AnalogIndicator, DefaultsOfTheKinds) {
    TAbTank tank;
    EXPECT_EQ(tank.TankSettings.Color, 0x42D0FF);
    EXPECT_EQ(tank.Font.color, 0xFFFFFF);
    EXPECT_TRUE(tank.HintOptions & hoName1);
    TAbHBar bar;
    EXPECT_FALSE(bar.Options & opName2);
    // The mask joins two bits, so this passes only when both are clear.
    EXPECT_FALSE(bar.HintOptions & (hoName1 | hoName2));
    EXPECT_EQ(bar.SignalSettings.Name1, "Device");
    TAb270Meter m270;
    TAb120Meter m120;
    EXPECT_EQ(m270.ScaleSettings.Steps, 10);
    EXPECT_EQ(m120.ScaleSettings.Steps, 5);
    EXPECT_EQ(m120.ArrowSettings.Shape, 1);
    EXPECT_FALSE(m120.ScaleSettings.DrawLine);
}

// The angle falls as the value rises: 225 - 270 * fraction. The middle of the range gives 225 -
// 135 = 90, straight up, and the end gives -45.
TEST_F(AnalogIndicator, RoundMeterPointerSweepsItsArc) {
    TAb270Meter meter;
    meter.SignalSettings.ValueFrom = 0;
    meter.SignalSettings.ValueTo = 100;
    meter.SetValue(0);
    EXPECT_DOUBLE_EQ(meter.PointerAngle(), 225);
    meter.SetValue(50);
    EXPECT_DOUBLE_EQ(meter.PointerAngle(), 90);
    // A value past the range stops the pointer at the end of the arc, since the fraction is held
    // at 1.
    meter.SetValue(1000);
    EXPECT_DOUBLE_EQ(meter.PointerAngle(), -45);
}

TEST_F(AnalogIndicator, MouseEnterAndLeaveReportTheControl) {
    TAbValueInd value;
    QWidget* entered = nullptr;
    QWidget* left = nullptr;
    // The callbacks write to locals by reference. That works because sendEvent delivers before it
    // returns, so both pointers are set by the time they are compared.
    value.OnMouseEnter = [&](QWidget* w) { entered = w; };
    value.OnMouseLeave = [&](QWidget* w) { left = w; };
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(&value, &enter);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&value, &leave);
    EXPECT_EQ(entered, &value);
    EXPECT_EQ(left, &value);
}

// The text a tool tip shows: Qt renders what looks like markup.
QString ShownToolTip(const QWidget* control) {
    const QString tip = control->toolTip();
    // A tip that Qt would not take for markup is shown as it stands. Otherwise it is rendered as
    // the tool tip would be, so an unescaped <b>X</b> comes back as X and fails the comparison
    // with the name.
    if (!Qt::mightBeRichText(tip)) return tip;
    QTextDocument document;
    document.setHtml(tip);
    return document.toPlainText();
}

TEST_F(AnalogIndicator, NamesAndHintsArePlainTextInEveryKind) {
    const QString name = QStringLiteral("<b>X</b>");
    // The loop runs over the numeric values of the kinds, so it covers the ones from otHBar to
    // otLED and relies on each number between them being a kind that can be created.
    for (int kind = otHBar; kind <= otLED; ++kind) {
        SCOPED_TRACE(kind);
        std::unique_ptr<QWidget> control(CreateIndicatorControl(kind, nullptr));
        ASSERT_TRUE(control);
        if (kind == otTimeDisplay) {
            EXPECT_EQ(ControlName(control.get()), Tr("Device"));
        }
        // The name goes in as typed and has to come back unescaped from both ControlName and the
        // properties. Escaping belongs to the tool tip alone; escaping the stored name would
        // change it on each save.
        SetControlChannel(control.get(), name, QString(), QString());
        EXPECT_EQ(ControlName(control.get()), name);
        TCommPropsR props;
        ReadControlProps(control.get(), props);
        EXPECT_EQ(props.Name, name);
        if (auto* a = qobject_cast<TAbAnalogIndicator*>(control.get())) {
            a->HintOptions = hoName1;
            // HintOptions is a plain field, so Changed() is what tells the control to bring its
            // tool tip up to date.
            a->Changed();
        }
        // The LED is left out because its hint comes from the condition result, which is checked
        // after the loop.
        if (kind != otLED) {
            EXPECT_EQ(ShownToolTip(control.get()), name);
        }
    }
    // A condition text with markup lights the LED's hint as typed.
    TAbLED led;
    TResultSettings result;
    result.Text = QStringLiteral("<i>hot</i>");
    led.ApplyResult(result);
    EXPECT_EQ(ShownToolTip(&led), result.Text);
}

// Rows of the picture that hold the liquid's colour in the vessel's middle.
int LiquidRows(const QImage& image, const QRect& vessel, const QColor& liquid) {
    // Only exact matches in one pixel column count. Blended edge pixels are missed, which is why
    // the caller allows a difference of 2 rows.
    int rows = 0;
    for (int y = vessel.top(); y <= vessel.bottom(); ++y)
        if (image.pixelColor(vessel.center().x(), y) == liquid) ++rows;
    return rows;
}

TEST_F(AnalogIndicator, TankAtHalfFillsHalfItsVessel) {
    TAbTank tank;
    tank.resize(100, 160);
    tank.TankSettings.Style = tsRectangle;
    tank.SignalSettings.ValueFrom = 0;
    tank.SignalSettings.ValueTo = 200;
    const QColor liquid = ColorFromTColor(tank.TankSettings.Color);
    // The vessel is taken after the size and style are set, because later comparisons use its
    // coordinates in the grabbed picture.
    const QRect vessel = tank.VesselRect();
    for (const double value : {0.0, 100.0, 200.0}) {
        tank.SetValue(value);
        const QImage image = tank.grab().toImage();
        const int rows = LiquidRows(image, vessel, liquid);
        // The filled rows grow in proportion to the value: none at 0, half the vessel's height at
        // 100 and all of it at 200.
        EXPECT_NEAR(rows, vessel.height() * value / 200, 2) << value;
        if (value == 100.0) {
            // The lower half, not the upper one.
            EXPECT_EQ(image.pixelColor(vessel.center().x(), vessel.bottom() - 3), liquid);
            EXPECT_NE(image.pixelColor(vessel.center().x(), vessel.top() + 3), liquid);
        }
    }
}

TEST_F(AnalogIndicator, BarFillFollowsTheValue) {
    TAbHBar bar;
    bar.resize(300, 60);
    // The value and the name are switched off so that no text covers the pixels counted below.
    bar.Options &= ~unsigned(opValue | opName1);
    bar.BarSettings.Color = kClRed;
    // The thickness check at the end means something only while this minimum is far smaller than
    // the room for the bar.
    ASSERT_EQ(bar.BarSettings.minWidth, 5);
    bar.SignalSettings.ValueFrom = 0;
    bar.SignalSettings.ValueTo = 100;
    bar.SetValue(25);
    const QImage image = bar.grab().toImage();
    int red = 0;
    for (int x = 0; x < image.width(); ++x)
        if (image.pixelColor(x, 10) == QColor(255, 0, 0)) ++red;
    // Of the 300 pixels, 4 go to the edges, and a quarter of the remaining 296 is 74.
    EXPECT_NEAR(red, (300 - 4) / 4, 2);
    // The minimum does not make the bar thin: it fills the room over its scale.
    int thick = 0;
    for (int y = 0; y < image.height(); ++y)
        if (image.pixelColor(30, y) == QColor(255, 0, 0)) ++thick;
    // Column 30 lies inside the 74 filled pixels. The bar must take the height of 60 less 4 for
    // the edges and the depth of the scale, with 2 pixels of tolerance.
    EXPECT_GE(thick, 60 - 4 - int(LinearScaleDepth(bar, false)) - 2);
}

TEST(ShapeWidget, RotationTurnsTheOutlineAboutTheCentre) {
    TAdvShape shape;
    shape.resize(100, 40);
    // Without a pen the outline may use the full width of the control, so the plain 100 can be
    // expected.
    shape.SetPenStyle(psClear);
    const QRectF flat = shape.OutlinePath().boundingRect();
    EXPECT_NEAR(flat.width(), 100, 0.5);
    // Turned, the shape keeps its proportions and fits inside its control.
    shape.SetAngle(90);
    // A quarter turn makes the 100 x 40 outline 40 wide and 100 high. Fitting 100 into the height
    // of 40 scales it by 0.4, which gives 16 x 40, still centred at x = 50.
    const QRectF turned = shape.OutlinePath().boundingRect();
    EXPECT_NEAR(turned.height(), 40, 0.5);
    EXPECT_NEAR(turned.width(), 16, 0.5);
    EXPECT_NEAR(turned.center().x(), 50, 0.5);
    for (const double angle : {30.0, 45.0, 137.5}) {
        shape.SetAngle(angle);
        const QRectF r = shape.OutlinePath().boundingRect();
        // The margin of 0.01 absorbs floating-point rounding in the rotated path.
        EXPECT_TRUE(QRectF(shape.rect()).adjusted(-0.01, -0.01, 0.01, 0.01).contains(r)) << angle;
    }

    // The angle is set back first, so the circle is drawn without the last rotation of 137.5.
    shape.SetAngle(0);
    shape.SetShapeType(stCircle);
    shape.SetFillColor(kClRed);
    const QImage image = shape.grab().toImage();
    EXPECT_EQ(image.pixelColor(50, 20), QColor(255, 0, 0));
    EXPECT_NE(image.pixelColor(3, 3), QColor(255, 0, 0));  // outside the circle
    // Type names are matched without regard to case.
    EXPECT_EQ(AdvShapeTypeFromName("STLINE"), stLine);
    EXPECT_EQ(PenStyleName(psClear), "psClear");
}

}  // namespace
}  // namespace tervane

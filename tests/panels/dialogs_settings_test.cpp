// The condition dialog and the indicator and shape settings dialogs: the
// preview follows every edit, OK applies, Cancel changes nothing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFocusEvent>
#include <QFontDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTimer>
#include <QTreeWidget>
#include <functional>

#include "panels/AbIndicatorsU.h"
#include "panels/IndSettingsFrm.h"
#include "panels/LedCondition.h"
#include "panels/PanelFile.h"
#include "panels/ShapeWidget.h"
#include "panels/VisObjects.h"

namespace tervane {
namespace {

// Combo rows are compared with the enum constants themselves, so the order of the items in each
// box has to stay the order of the enum. Adding or moving an item without its constant breaks both
// the loading checks and the values stored by accept().
TEST(ConditionDialog, CustomSpinnerShowsOnlyForTheCustomReference) {
    TMeasConditions list;
    TMeasCondition condition(&list);
    // The fields run: value source, reference, custom value, operator, then colour;flashing;text.
    // The -1 in the second place of the last group reads as true, which the Flashing check further
    // down relies on.
    condition.FromText("vvtMax,rvtCustom,12.5,ovrGE,255;-1;HIGH");
    TEditMeasConditionForm form;
    form.SetCondition(&condition);
    // Called by hand because the form is never shown here. The controls are read only after both
    // SetCondition and FormShow have run.
    form.FormShow();
    EXPECT_EQ(form.cboxSourceValue->currentIndex(), vvtMax);
    EXPECT_EQ(form.cboxlComparisonOp->currentIndex(), ovrGE);
    EXPECT_EQ(form.edtRefCustomValue->value(), 12.5);
    EXPECT_EQ(form.cbtnLEDColor->Color(), 255);
    // isHidden() and not isVisible(): on a form that was never shown isVisible() is false for
    // every child, so it could not tell the two states apart.
    EXPECT_FALSE(form.edtRefCustomValue->isHidden());

    form.cboxRefValue->setCurrentIndex(rvtMin);
    EXPECT_TRUE(form.edtRefCustomValue->isHidden());
    EXPECT_TRUE(form.lblRefCustomValue->isHidden());
    form.edtRefCustomValue->setValue(7);
    form.cboxSourceValue->setCurrentIndex(vvtAvg);
    form.accept();  // the hidden spinner's value is still stored
    EXPECT_EQ(condition.RefType(), rvtMin);
    EXPECT_EQ(condition.VarType(), vvtAvg);
    // The custom value is kept as text, and a whole number is stored without decimals: 7 gives
    // "7", not "7.00".
    EXPECT_EQ(condition.RefCustomValue(), "7");
    EXPECT_TRUE(condition.ResultSettings.Flashing);  // not edited here
    EXPECT_EQ(condition.ResultSettings.Text, "HIGH");
}

// The condition holds no decimals of its own; it can reach the row only through the list it was
// built with. The row is therefore set on the list before the form opens the condition.
TEST(ConditionDialog, SpinnerTakesTheBoundRowsDecimals) {
    TMeasConditions list;
    TcurrTableData row;
    row.decimals = 1;
    list.SetValueSource(row);
    TMeasCondition condition(&list);
    TEditMeasConditionForm form;
    form.SetCondition(&condition);
    form.FormShow();
    EXPECT_EQ(form.edtRefCustomValue->decimals(), 1);
}

// A surface with one edited indicator of a kind, outside any panel list.
struct IndicatorBench {
    // Declared before the indicator so that it is destroyed after it: the indicator is built with
    // a pointer to this widget, and members go in reverse order.
    QWidget surface;
    std::unique_ptr<TIndicatorObj> indicator;
    explicit IndicatorBench(TObjType kind) {
        surface.resize(600, 400);
        indicator = std::make_unique<TIndicatorObj>(&surface, false, kind, false, std::nullopt);
    }
    // Gives null when the indicator's control is of another class than T, so a test that goes on
    // to use the pointer asserts it first.
    template <class T>
    T* Control() const {
        return qobject_cast<T*>(indicator->Control());
    }
};

// Flattens the list to its stored text form, which lets a test compare the whole list, order
// included, with a snapshot taken earlier.
QStringList ConditionTexts(const TAbLED& led) {
    QStringList texts;
    for (int i = 0; i < led.MeasConditions().Count(); ++i)
        texts.append(led.MeasConditions().Item(i)->ToText());
    return texts;
}

// The form works on the indicator owned by the bench, and led is only a borrowed pointer into it.
// Since bench is declared before form, the form is destroyed first and never outlives what it
// edits.
struct LedDialog : testing::Test {
    IndicatorBench bench{otLED};
    TAbLED* led = nullptr;
    TIndSettingsForm form;
    QStringList original;

    void SetUp() override {
        led = bench.Control<TAbLED>();
        ASSERT_NE(led, nullptr);
        TMeasConditions& list = led->MeasConditions();
        // AddNew returns the index of the new condition, which Item turns into the object to fill.
        // The two conditions differ in flashing (-1 against 0) and in colour, so a test can tell
        // which row it is looking at.
        list.Item(list.AddNew())->FromText("vvtCurr,rvtMax,0,ovrG,255;-1;HIGH");
        list.Item(list.AddNew())->FromText("vvtCurr,rvtMin,0,ovrL,16711680;0;LOW");
        led->SetLEDShape(sRectangle);
        led->SetLEDWidth(30);
        // The snapshot is taken before the form gets the indicator, so it holds what the LED had
        // without any influence of the dialog.
        original = ConditionTexts(*led);
        form.SetIndicator(bench.indicator.get());
    }
    TAbLED* Preview() const { return qobject_cast<TAbLED*>(form.Preview()->Control()); }
    QStringList Rows() const {
        QStringList rows;
        for (int i = 0; i < form.lvLEDConditions->topLevelItemCount(); ++i)
            rows.append(form.lvLEDConditions->topLevelItem(i)->text(0));
        return rows;
    }
    // Goes through the tree's current item, as a click or an arrow key would, so the dialog's own
    // reaction to a selection change runs.
    void Select(int row) {
        form.lvLEDConditions->setCurrentItem(form.lvLEDConditions->topLevelItem(row));
    }
};

TEST_F(LedDialog, LoadsTheConditionsAndLightsThePreviewBySelection) {
    EXPECT_EQ(form.windowTitle(), "LED Settings");
    EXPECT_EQ(Rows(),
              QStringList({"Curr. measurement > Max value", "Curr. measurement < Min value"}));
    // The flashing mark stands beside the colour cell, not on it.
    EXPECT_EQ(form.lvLEDConditions->topLevelItem(0)->text(2), "*");
    EXPECT_TRUE(form.lvLEDConditions->topLevelItem(0)->text(1).isEmpty());
    EXPECT_TRUE(form.lvLEDConditions->topLevelItem(1)->text(2).isEmpty());
    // Loading selects no row, and without a current row there is nothing to edit.
    EXPECT_FALSE(form.btnLEDCondEdit->isEnabled());

    Select(1);
    EXPECT_TRUE(form.btnLEDCondEdit->isEnabled());
    EXPECT_TRUE(Preview()->Checked());
    EXPECT_EQ(Preview()->LED().ColorOn, 16711680);
    // The form is not on screen and gets no real focus changes, so the events are sent straight to
    // the list. The preview is lit only while the list has the focus; the selected row stays
    // selected, which is why FocusIn lights it again.
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(form.lvLEDConditions, &out);
    EXPECT_FALSE(Preview()->Checked());
    QFocusEvent in(QEvent::FocusIn);
    QApplication::sendEvent(form.lvLEDConditions, &in);
    EXPECT_TRUE(Preview()->Checked());
}

TEST_F(LedDialog, BothColumnsOfTheConditionListStayInView) {
    form.show();
    // The column rectangles are final only after the pending show and layout events have been
    // handled.
    QApplication::processEvents();
    QTreeWidget* list = form.lvLEDConditions;
    const QRect cell = list->visualRect(list->model()->index(0, 1));
    const QRect mark = list->visualRect(list->model()->index(0, 2));
    EXPECT_TRUE(list->viewport()->rect().contains(cell));
    EXPECT_TRUE(list->viewport()->rect().contains(mark));
    EXPECT_EQ(cell.width(), 19);
    EXPECT_GE(mark.left(), cell.right());
    // The whole colour cell is painted in the condition's colour.
    const QImage shot = list->viewport()->grab().toImage();
    // The picture is kept for looking at; whether it could be saved does not decide the test.
    shot.save(QDir(QStringLiteral(TERVANE_PROGRAM_DIR)).filePath("led-conditions.png"));
    // The condition's colour is 255, and red sits in the low byte of such a colour number, so it
    // has to appear as pure red. The second point lies two pixels in from the corner, where a cell
    // painted only around its centre would fail.
    for (const QPoint& p : {cell.center(), cell.topLeft() + QPoint(2, 2)})
        EXPECT_EQ(QColor(shot.pixel(p)), QColor(Qt::red)) << p.x() << "," << p.y();
}

TEST_F(LedDialog, RoundShapeMakesTheWidthFollowTheHeight) {
    EXPECT_TRUE(form.edtLEDWidth->isEnabled());
    // While the shape is a rectangle the two sizes are independent: height 25 leaves the width at
    // 30. Choosing the round shape copies 25 into the width at once, and from then on each new
    // height is copied too, so 40 gives 40.
    form.edtLEDHeight->setValue(25);
    EXPECT_EQ(form.edtLEDWidth->value(), 30);
    form.cboxLEDShape->setCurrentIndex(sRound);
    EXPECT_FALSE(form.edtLEDWidth->isEnabled());
    EXPECT_EQ(form.edtLEDWidth->value(), 25);
    form.edtLEDHeight->setValue(40);
    EXPECT_EQ(form.edtLEDWidth->value(), 40);
    EXPECT_EQ(Preview()->LED().Width, 40);
    EXPECT_EQ(Preview()->LED().Shape, sRound);
    EXPECT_EQ(led->LED().Width, 30);  // not before OK
    EXPECT_EQ(led->LED().Shape, sRectangle);
}

TEST_F(LedDialog, MovesStopAtTheEndsAndRemovingTheLastRowLeavesNothingSelected) {
    Select(0);
    // Row 0 cannot go further up, so this leaves the order as it is. The same holds for the second
    // +1 below, when the row is already last.
    form.MoveCondition(-1);
    EXPECT_EQ(Rows().first(), "Curr. measurement > Max value");
    form.MoveCondition(+1);
    EXPECT_EQ(Rows().first(), "Curr. measurement < Min value");
    // The selection travels with the moved row; otherwise a repeated move would push the other row
    // back.
    EXPECT_EQ(form.lvLEDConditions->currentItem(), form.lvLEDConditions->topLevelItem(1));
    form.MoveCondition(+1);
    EXPECT_EQ(Rows().last(), "Curr. measurement > Max value");

    // The row removed here is the last one, so the selection falls back to the new last row, index
    // 0. Removing that one as well leaves no current item, and the Remove button has to go grey.
    form.actRemoveExecute();
    EXPECT_EQ(Rows(), QStringList({"Curr. measurement < Min value"}));
    EXPECT_EQ(form.lvLEDConditions->currentItem(), form.lvLEDConditions->topLevelItem(0));
    form.actRemoveExecute();
    EXPECT_EQ(form.lvLEDConditions->topLevelItemCount(), 0);
    EXPECT_EQ(form.lvLEDConditions->currentItem(), nullptr);
    EXPECT_FALSE(form.btnLEDCondRemove->isEnabled());
}

TEST_F(LedDialog, CancelAfterEveryKindOfEditLeavesTheLedAsItWas) {
    // Stands in for the modal condition dialog: it edits the condition it is given and returns
    // true for OK. Returning the caption comparison also checks the captions, since a wrong one
    // would act as Cancel and the edited row would not show "<>".
    form.editCondition = [](const QString& caption, TMeasCondition& condition) {
        condition.SetOp(ovrNE);
        condition.ResultSettings.Color = 0x00FFFF;
        return caption == "Add Activation Condition" || caption == "Edit Activation Condition";
    };
    form.actAddExecute();
    Select(0);
    form.actEditExecute();
    EXPECT_EQ(Rows().first(), "Curr. measurement <> Max value");
    EXPECT_EQ(Preview()->LED().ColorOn, 0x00FFFF);  // lit in the edited colour
    form.MoveCondition(+1);
    Select(2);
    form.actRemoveExecute();
    // OK being enabled shows that the form did register the edits, so the reject below really has
    // something to throw away.
    EXPECT_TRUE(form.btnOK->isEnabled());
    form.reject();
    EXPECT_EQ(ConditionTexts(*led), original);
    EXPECT_EQ(led->LED().Width, 30);
}

TEST_F(LedDialog, OkRebuildsTheListInRowOrderOwnedByTheLed) {
    bool answer = false;
    // The answer is captured by reference, so one handler serves for both a cancelled and an
    // accepted dialog. It changes the condition even when it returns false, and a cancelled add
    // must still leave no row.
    form.editCondition = [&answer](const QString&, TMeasCondition& condition) {
        condition.FromText("vvtAvg,rvtCustom,5,ovrE,65535;0;X");
        return answer;
    };
    form.actAddExecute();  // cancelled: no row
    EXPECT_EQ(form.lvLEDConditions->topLevelItemCount(), 2);
    answer = true;
    form.actAddExecute();
    Select(0);
    // With the rows A, B and the added C, moving the first one down gives B, A, C. That is the
    // order expected in the LED after OK: original[1], original[0], then the new condition.
    form.MoveCondition(+1);
    form.btnOK->click();
    const TMeasConditions& list = led->MeasConditions();
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(QStringList({list.Item(0)->ToText(), list.Item(1)->ToText()}),
              QStringList({original[1], original[0]}));
    EXPECT_EQ(list.Item(2)->Description(), "Avg. measurement = 5");
    // Conditions edited in the form must end up owned by the LED's list, because the form and
    // whatever it holds go away before the LED does.
    for (int i = 0; i < list.Count(); ++i) EXPECT_EQ(list.Item(i)->Owner(), &list);
}

TEST(IndicatorDialog, PreviewFollowsEditsAndOkAppliesThem) {
    IndicatorBench bench(otHBar);
    auto* bar = bench.Control<TAbHBar>();
    ASSERT_NE(bar, nullptr);
    // Set before SetIndicator, which is when the dialog reads the indicator; "0.0" then has to
    // appear in the format box.
    bar->SignalSettings.ValueFormat = "0.0";
    TIndSettingsForm form;
    form.SetIndicator(bench.indicator.get());
    auto* preview = qobject_cast<TAbHBar*>(form.Preview()->Control());
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(form.windowTitle(), "Horizontal Bar Settings");
    EXPECT_EQ(form.hbar.cbboxValueFormat->currentText(), "0.0");
    EXPECT_FALSE(form.btnOK->isEnabled());
    EXPECT_EQ(preview->Value(), 50);  // the middle of the range

    form.hbar.cbboxValueFormat->setCurrentText("000.00");
    form.hbar.chbName1Show->setChecked(false);
    form.hbar.cbtnColor->SetColor(kClRed);
    EXPECT_TRUE(form.btnOK->isEnabled());
    EXPECT_EQ(preview->SignalSettings.ValueFormat, "000.00");
    // The preview's value is still 50, which three whole digits and two decimals write as
    // "050.00".
    EXPECT_EQ(preview->ValueText(), "050.00");
    EXPECT_FALSE(preview->Options & opName1);
    EXPECT_EQ(preview->BarSettings.Color, kClRed);
    // Up to OK the edits live in the preview alone; the indicator itself keeps its old format and
    // still shows the name.
    EXPECT_EQ(bar->SignalSettings.ValueFormat, "0.0");
    EXPECT_TRUE(bar->Options & opName1);

    form.btnOK->click();
    EXPECT_EQ(bar->SignalSettings.ValueFormat, "000.00");
    EXPECT_FALSE(bar->Options & opName1);
    // One colour button feeds two settings: the value's font colour and the bar's colour both
    // become red.
    EXPECT_EQ(bar->FontValue.color, kClRed);
    EXPECT_EQ(bar->BarSettings.Color, kClRed);
}

TEST(IndicatorDialog, PreviewAreaFollowsTheControlsSize) {
    IndicatorBench bench(otTank);
    TIndSettingsForm form;
    form.SetIndicator(bench.indicator.get());
    form.edtTankHeight->setValue(900);
    form.edtTankWidth->setValue(700);
    // The surface is the control plus a margin of 5 on each side: 700 by 900 gives 710 by 910, and
    // 40 by 60 below gives 50 by 70. It has to shrink again as well as grow.
    EXPECT_EQ(form.previewSurface->size(), QSize(5 + 700 + 5, 5 + 900 + 5));
    form.edtTankHeight->setValue(60);
    form.edtTankWidth->setValue(40);
    EXPECT_EQ(form.previewSurface->size(), QSize(50, 70));
}

TEST(IndicatorDialog, CancelLeavesTheIndicatorUnchanged) {
    IndicatorBench bench(otTank);
    auto* tank = bench.Control<TAbTank>();
    ASSERT_NE(tank, nullptr);
    const QSize size = tank->size();
    TIndSettingsForm form;
    form.SetIndicator(bench.indicator.get());
    // The crater width applies to one style only: the box is disabled for the rectangle the tank
    // starts with and enabled by row 5, which is tsCrater.
    EXPECT_FALSE(form.edtTankCraterWidth->isEnabled());
    form.cbboxTankStyle->setCurrentIndex(5);
    EXPECT_TRUE(form.edtTankCraterWidth->isEnabled());
    form.edtTankWidth->setValue(333);
    auto* preview = qobject_cast<TAbTank*>(form.Preview()->Control());
    EXPECT_EQ(preview->TankSettings.Style, tsCrater);
    EXPECT_EQ(preview->width(), 333);
    form.btnCancel->click();
    EXPECT_EQ(tank->TankSettings.Style, tsRectangle);
    EXPECT_EQ(tank->size(), size);
}

TEST(IndicatorDialog, RoundMeterSizeKeepsItsChoiceForOtherFontSizes) {
    IndicatorBench bench(ot180Meter);
    auto* meter = bench.Control<TAb180Meter>();
    ASSERT_NE(meter, nullptr);
    // Size 10 has no row of its own in the meter size box, so the dialog opens on row 0. OK then
    // writes that row's font size, and the 10 becomes 8.
    meter->ScaleSettings.Font.size = 10;
    TIndSettingsForm form;
    form.SetIndicator(bench.indicator.get());
    EXPECT_EQ(form.windowTitle(), "Circle Meter Settings");
    EXPECT_EQ(form.cbboxRMeterMeterSize->currentIndex(), 0);
    // An edit is needed before OK: click() does nothing on a disabled button.
    form.chbRMeterUnitShow->toggle();
    form.btnOK->click();
    EXPECT_EQ(meter->ScaleSettings.Font.size, 8);
    EXPECT_FALSE(meter->ScaleSettings.DrawLine);
}

TEST(IndicatorDialog, TimeDisplayPreviewShowsTheSampleDuration) {
    IndicatorBench bench(otTimeDisplay);
    TIndSettingsForm form;
    form.SetIndicator(bench.indicator.get());
    auto* preview = qobject_cast<TTervTimeDisplay*>(form.Preview()->Control());
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(form.cbTDIndicate->currentText(), "W:D:H:M:S");
    // The decimal separator is taken from the current locale, so the expected text holds on a
    // machine that writes a comma as well.
    EXPECT_EQ(preview->Caption().trimmed(),
              "1234w:5d:06h:12m:34" + QLocale().decimalPoint() + "57s");
    form.chbTDUnitsAddLeadingSpace->setChecked(true);
    // Without weeks and days their time moves into the hours: 1234 * 168 + 5 * 24 + 6 = 207438.
    // Minutes and seconds stay the same.
    form.cbTDIndicate->setCurrentIndex(tiHMS);
    EXPECT_EQ(preview->Caption().trimmed(), "207438 h:12 m:34" + QLocale().decimalPoint() + "57 s");
}

TEST(IndicatorDialog, FontAppliedThenCancelledStaysInPreviewAndHolder) {
    IndicatorBench bench(otValue);
    TIndSettingsForm form;
    form.SetIndicator(bench.indicator.get());
    bool applied = false;
    // Queued before the click because the font dialog is modal: click() does not return until it
    // closes, and the timer fires inside the dialog's own event loop. If no font dialog is active,
    // applied stays false and the test stops at the assertion.
    QTimer::singleShot(0, [&applied] {
        auto* dialog = qobject_cast<QFontDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) return;
        QFont font(QStringLiteral("Courier"), 17);
        dialog->setCurrentFont(font);
        auto* box = dialog->findChild<QDialogButtonBox*>();
        if (QPushButton* apply = box ? box->button(QDialogButtonBox::Apply) : nullptr) {
            apply->click();
            applied = true;
        }
        // Ends the modal loop. It comes after Apply, so it must not take the applied font back.
        dialog->reject();
    });
    form.btnValueIndFont->click();
    ASSERT_TRUE(applied);
    EXPECT_EQ(form.valueIndFont.size, 17);
    EXPECT_EQ(form.btnValueIndFont->text(), form.valueIndFont.name + ", 17p");
    auto* preview = qobject_cast<TAbValueInd*>(form.Preview()->Control());
    EXPECT_EQ(preview->FontValue.size, 17);
    EXPECT_TRUE(form.btnOK->isEnabled());
    // Apply in the font dialog reaches only the settings form and its preview; the indicator would
    // change on the form's own OK, which is never pressed here.
    EXPECT_NE(bench.Control<TAbValueInd>()->FontValue.size, 17);
}

// Answers every colour dialog with one colour while it lives.
struct ColorDialogAnswer {
    // The handler is shared by the whole program, so the destructor sets an empty one and the
    // answer does not leak into later tests. The colour is captured by value and does not depend
    // on the caller's object.
    explicit ColorDialogAnswer(QColor color) {
        SetColorDialogHandler([color](const QColor&, QWidget*) { return color; });
    }
    ~ColorDialogAnswer() { SetColorDialogHandler({}); }
};

// Counts exact matches only. Smoothed glyph edges are blends with the background and do not count,
// so callers ask for more than zero and not for a certain number.
int PixelsOf(QWidget* widget, const QColor& color) {
    const QImage image = widget->grab().toImage();
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) count += image.pixelColor(x, y) == color;
    return count;
}

// The colour beside a font button reaches the control on OK and survives
// the panel file.
TEST(IndicatorDialog, FontColourReachesTheControlAndThePanelFile) {
    const QColor chosen(200, 30, 60);
    const ColorDialogAnswer answer(chosen);
    struct Case {
        TObjType kind;
        // A pointer to member lets one loop press the button that belongs to each kind, on a form
        // that is created anew for each case.
        TColorButton* TIndSettingsForm::*button;
        std::function<TColor(QWidget*)> fontColor;
    };
    const Case cases[] = {
        {otValue, &TIndSettingsForm::cbtnValueIndFontColor,
         [](QWidget* w) { return qobject_cast<TAbValueInd*>(w)->FontValue.color; }},
        {otTimeDisplay, &TIndSettingsForm::cbtnTDFontColor,
         [](QWidget* w) { return qobject_cast<TTervTimeDisplay*>(w)->FontDesc().color; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ObjTypeName(c.kind).toStdString());
        IndicatorBench bench(c.kind);
        {
            TIndSettingsForm form;
            form.SetIndicator(bench.indicator.get());
            (form.*c.button)->click();
            EXPECT_TRUE(form.btnOK->isEnabled());
            form.btnOK->click();
        }
        QWidget* control = bench.indicator->Control();
        EXPECT_EQ(c.fontColor(control), TColorFromColor(chosen));
        // A colour can be stored without being used for drawing, so the painted pixels are checked
        // as well as the setting.
        EXPECT_GT(PixelsOf(control, chosen), 0);

        QScrollArea scroll;
        QWidget surface;
        TVisConfig config(&scroll, &surface);
        TPanelFileData data;
        // WriteIndicatorSettings fills an existing record, so an empty one is added first.
        data.indicators.append(TPanelObjRec{});
        config.WriteIndicatorSettings(bench.indicator.get(), data.indicators[0]);
        TPanelFileData read;
        ASSERT_TRUE(ParsePanelFile(BuildPanelFile(data), read));
        ASSERT_EQ(read.indicators.size(), 1);
        // A fresh indicator that never saw the dialog: the chosen colour can reach it only through
        // the record parsed from the file.
        IndicatorBench again(c.kind);
        config.ReadIndicatorSettings(read.indicators[0], again.indicator.get());
        EXPECT_EQ(c.fontColor(again.indicator->Control()), TColorFromColor(chosen));
    }
}

TEST(ShapeDialog, LabelColourComesFromTheButtonBesideTheFont) {
    const QColor chosen(20, 150, 90);
    const ColorDialogAnswer answer(chosen);
    QWidget surface;
    TShapeObj shape(&surface, otLabel, false);
    auto* label = qobject_cast<QLabel*>(shape.Control());
    ASSERT_NE(label, nullptr);
    {
        TShpSettingsForm form;
        form.SetShape(&shape);
        // The pixel check below needs some text to be drawn in the colour.
        form.edtLabelText->setText(QStringLiteral("WWWW"));
        form.cbtnLabelFontColor->click();
        form.btnOK->click();
    }
    EXPECT_EQ(label->palette().color(QPalette::WindowText), chosen);
    EXPECT_GT(PixelsOf(label, chosen), 0);
}

TEST(ShapeDialog, LineBecomesARectangleAndEmptyLabelsGetBrackets) {
    QWidget surface;
    TShapeObj shape(&surface, otShape, false);
    auto* adv = qobject_cast<TAdvShape*>(shape.Control());
    ASSERT_NE(adv, nullptr);
    adv->SetShapeType(stLine);
    adv->SetPenStyle(psDash);
    adv->SetAngle(7.25);
    {
        TShpSettingsForm form;
        form.SetShape(&shape);
        // A line has no row of its own and opens as row 0, the rectangle. Going to row 1 and back
        // leaves the same row chosen, but as an edit, so OK turns the line into a solid, unfilled
        // rectangle.
        EXPECT_EQ(form.cbboxShapeShape->currentIndex(), 0);
        EXPECT_FALSE(form.edtShapeRounding->isEnabled());
        form.cbboxShapeShape->setCurrentIndex(1);
        EXPECT_TRUE(form.edtShapeRounding->isEnabled());
        form.cbboxShapeShape->setCurrentIndex(0);
        form.btnOK->click();
    }
    EXPECT_EQ(adv->ShapeType(), stRectangle);
    EXPECT_EQ(adv->PenStyle(), psSolid);
    EXPECT_EQ(adv->FillColor(), kClNone);
    EXPECT_DOUBLE_EQ(adv->Angle(), 7.25);  // the angle keeps its decimals

    TShapeObj label(&surface, otLabel, false);
    auto* text = qobject_cast<QLabel*>(label.Control());
    ASSERT_NE(text, nullptr);
    text->setText("<b>old</b>");
    TShpSettingsForm form;
    form.SetShape(&label);
    EXPECT_EQ(form.windowTitle(), "Label Settings");
    form.edtLabelText->clear();
    auto* previewLabel = qobject_cast<QLabel*>(form.Preview()->Control());
    // An empty text is replaced by "[]" already in the preview, while the label itself keeps its
    // old text until OK.
    EXPECT_EQ(previewLabel->text(), "[]");
    EXPECT_EQ(text->text(), "<b>old</b>");
    form.btnOK->click();
    EXPECT_EQ(text->text(), "[]");
}

}  // namespace
}  // namespace tervane

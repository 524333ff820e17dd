// The indicator and shape controls as the panel objects use them: the one
// place that knows the control classes of each kind.
#include "panels/IndicatorKinds.h"

#include <QLabel>
#include <QMenu>
#include <QPalette>
#include <array>
#include <stdexcept>

#include "core/common/commonClass.h"
#include "panels/AbIndicatorsU.h"
#include "panels/LedCondition.h"
#include "panels/ShapeWidget.h"
#include "panels/VisObjects.h"

// Turns an object's kind number into a concrete control and copies settings between controls and
// the text records of panel objects. Creation goes by kind, while the later calls cast the control
// to find its family: analog indicator, time display, LED or shape, with plain labels handled
// beside the shapes. A control outside the families a call handles is mostly left alone. For
// analog controls the kind also picks which record keys are used, so it must be the kind the
// control was created with. The writing and reading functions share their key strings and must be
// changed together.
Q_DECLARE_METATYPE(QMenu*)

namespace tervane {

namespace {

// The position of a name is the number it stands for: "tsuHours" is at index 2, and reading it
// casts 2 to TTimeSourceUnit. Reordering the names would change the meaning of records already
// written.
constexpr std::array<const char*, 4> kSourceUnitNames = {"tsuSeconds", "tsuMinutes", "tsuHours",
                                                         "tsuDays"};
// Position matters here as well: "tiS" is 0, "tiDHMS" is 9 and "tiWDHMS" is 14, each cast straight
// to TTimeIndicate on reading.
constexpr std::array<const char*, 15> kIndicateNames = {
    "tiS",   "tiM",    "tiMS", "tiH",  "tiHM",  "tiHMS",  "tiD",    "tiDH",
    "tiDHM", "tiDHMS", "tiW",  "tiWD", "tiWDH", "tiWDHM", "tiWDHMS"};
// Indexed by the TUnitStyle number, so "usFullName" is 2.
constexpr std::array<const char*, 3> kUnitStyleNames = {"usNone", "usShortName", "usFullName"};

// Gives the name at the value's index. A value outside the table, such as 15 for the fifteen
// indicate names, comes out as its decimal digits instead of indexing past the end.
template <std::size_t N>
QString EnumName(const std::array<const char*, N>& names, int value) {
    // The range test has to come before the cast to size_t, which would turn a negative value into
    // a huge index.
    if (value < 0 || value >= int(N)) return QString::number(value);
    return QString::fromLatin1(names[std::size_t(value)]);
}

// Searches the table with outer blanks and letter case ignored, so " TSUHOURS " gives 2. Empty or
// unknown text gives -1, which callers take as "leave the control's value alone".
template <std::size_t N>
int EnumFromName(const std::array<const char*, N>& names, const QString& name) {
    for (std::size_t i = 0; i < N; ++i)
        if (name.trimmed().compare(QLatin1String(names[i]), Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

// The editor's shape tools in order.
constexpr std::array<TAdvShapeType, 6> kToolTypes = {stRectangle, stRoundRect, stCircle,
                                                     stEllipse,   stTriangle,  stStar};

// The const_cast lets one helper serve both const and non-const callers; the functions here that
// get a const control only read through the result. A null control or one of another class gives
// null, so callers need no null check of their own.
TAbAnalogIndicator* Analog(const QWidget* control) {
    return qobject_cast<TAbAnalogIndicator*>(const_cast<QWidget*>(control));
}
TTervTimeDisplay* TimeDisplay(const QWidget* control) {
    return qobject_cast<TTervTimeDisplay*>(const_cast<QWidget*>(control));
}
TAbLED* Led(const QWidget* control) {
    return qobject_cast<TAbLED*>(const_cast<QWidget*>(control));
}
TAdvShape* Shape(const QWidget* control) {
    return qobject_cast<TAdvShape*>(const_cast<QWidget*>(control));
}

QString Num(int value) {
    return QString::number(value);
}
// The text form of one option bit; SetFlag is its counterpart on reading.
QString Flag(unsigned options, unsigned flag) {
    return PanelBoolText((options & flag) != 0);
}
// Clears the bit as well as setting it, so the record decides entirely: a missing ShowValue
// switches opValue off even when the control was created with it on. The other option bits are
// kept.
void SetFlag(unsigned& options, unsigned flag, const QString& text) {
    if (PanelReadBool(text))
        options |= flag;
    else
        options &= ~flag;
}

// Reading the Settings element of one object: a missing child reads as
// empty text, so an integer as -1 and a flag as false.
struct Reader {
    // Held by reference, so the record must outlive the Reader; here it lives only within one
    // reading call.
    const TPanelObjRec& rec;
    int Int(const char* name) const { return PanelReadInt(rec.Setting(QLatin1String(name))); }
    QString Text(const char* name) const { return rec.Setting(QLatin1String(name)); }
    double Real(const char* name) const { return PanelReadReal(rec.Setting(QLatin1String(name))); }
};

// Fills the control from the keys that WriteAnalog stores for the same kind. `percent` is assigned
// for the horizontal, vertical and round meters only; for other kinds the caller's value stays as
// it was.
void ReadAnalog(const Reader& in, TAbAnalogIndicator* a, int kind, double& percent) {
    // Bars store one foreground and one background colour, but the control holds each twice: for
    // the value text and its bevel, and for the bar itself. Both copies are set together because
    // WriteAnalog saves only the FontValue and BevelValue ones.
    const auto barColours = [&] {
        a->FontValue.color = in.Int("Color");
        a->BarSettings.Color = a->FontValue.color;
        a->BevelValue.Color = in.Int("BkColor");
        a->BarSettings.BkColor = a->BevelValue.Color;
    };
    switch (kind) {
        case otHBar:
            barColours();
            a->BarSettings.minWidth = in.Int("MinWidth");
            SetFlag(a->Options, opValue, in.Text("ShowValue"));
            SetFlag(a->Options, opName1, in.Text("ShowName1"));
            a->SignalSettings.ValueFormat = in.Text("ValueFormat");
            break;
        case otVBar:
        case otThermometer:
            barColours();
            // Upright bars keep a minimum height where the horizontal bar keeps a minimum width,
            // so the two use different keys.
            a->BarSettings.minHeight = in.Int("MinHeight");
            if (kind == otThermometer) {
                a->ScaleSettings.Steps = in.Int("Steps");
                a->ScaleSettings.SubSteps = in.Int("Substeps");
            }
            SetFlag(a->Options, opValue, in.Text("ShowValue"));
            SetFlag(a->Options, opName1, in.Text("ShowName1"));
            a->SignalSettings.ValueFormat = in.Text("ValueFormat");
            break;
        case otTank: {
            // A tank keeps the colours of its value apart from its own. Color and BkColor
            // therefore mean the tank here, while for the bars BkColor also sets the value's
            // bevel, and the value text colour goes to Font, not FontValue.
            a->Font.color = in.Int("ValueColor");
            a->BevelValue.Color = in.Int("ValueBkColor");
            a->TankSettings.Color = in.Int("Color");
            a->TankSettings.BkColor = in.Int("BkColor");
            const int style = in.Int("Style");
            // The number is checked before the cast, so a style outside the known range leaves the
            // tank with the one it has.
            if (style >= tsHorizontal && style <= tsRectangle)
                a->TankSettings.Style = TTankStyle(style);
            a->TankSettings.CraterWidth = in.Int("CraterWidth");
            const int height = in.Int("Height");
            const int width = in.Int("Width");
            // The size is taken only when both numbers are positive. With Height 80 and no Width,
            // the width reads as -1 and the tank keeps its whole current size.
            if (height > 0 && width > 0) a->resize(width, height);
            SetFlag(a->Options, opValue, in.Text("ShowValue"));
            a->SignalSettings.ValueFormat = in.Text("ValueFormat");
            break;
        }
        case otHMeter:
            a->ScaleSettings.Steps = in.Int("Steps");
            a->ScaleSettings.SubSteps = in.Int("Substeps");
            a->ScaleSettings.Font.size = in.Int("FontSize");
            // The unit text follows the scale's font size; only the scale's size is stored, so the
            // unit's must be derived from it here.
            a->FontUnit.size = a->ScaleSettings.Font.size;
            SetFlag(a->Options, opUnit, in.Text("ShowUnit"));
            SetFlag(a->Options, opName1, in.Text("ShowName1"));
            percent = in.Real("LimitSectorPercent");
            break;
        case otVMeter:
            // Unlike for the bars, the colour pair goes only to the value display; BarSettings is
            // not touched.
            a->FontValue.color = in.Int("Color");
            a->BevelValue.Color = in.Int("BkColor");
            a->ScaleSettings.Steps = in.Int("Steps");
            a->ScaleSettings.SubSteps = in.Int("Substeps");
            a->ScaleSettings.Font.size = in.Int("FontSize");
            SetFlag(a->Options, opValue, in.Text("ShowValue"));
            SetFlag(a->Options, opName1, in.Text("ShowName1"));
            a->SignalSettings.ValueFormat = in.Text("ValueFormat");
            percent = in.Real("LimitSectorPercent");
            break;
        case ot120Meter:
        case ot180Meter:
        case ot270Meter:
            // The three round meters share one set of keys and differ only in the class created
            // for them.
            a->ArrowSettings.Shape = in.Int("ArrowShape");
            SetFlag(a->Options, opUnit, in.Text("ShowUnit"));
            SetFlag(a->Options, opName1, in.Text("ShowName1"));
            a->ScaleSettings.Font.size = in.Int("FontSize");
            percent = in.Real("LimitSectorPercent");
            break;
        case otValue:
            a->SignalSettings.ValueFormat = in.Text("ValueFormat");
            TextToFont(in.Text("FontValue"), &a->FontValue);
            a->BevelValue.Color = in.Int("BkColor");
            SetFlag(a->Options, opName1, in.Text("ShowName1"));
            break;
        default:
            break;
    }
    // The settings above are assigned directly to the control's fields, so it is notified once,
    // after the whole set is in place.
    a->Changed();
}

// The counterpart of ReadAnalog: each kind adds only the keys that ReadAnalog looks up for it.
// `percent` comes from the caller because the control is not asked for it, and it is stored for
// the meter kinds only. A kind not listed adds nothing.
void WriteAnalog(const TAbAnalogIndicator* a, int kind, double percent, TPanelObjRec& rec) {
    const auto& sig = a->SignalSettings;
    switch (kind) {
        case otHBar:
        case otVBar:
        case otThermometer:
            rec.Add(QStringLiteral("Color"), Num(a->FontValue.color));
            rec.Add(QStringLiteral("BkColor"), Num(a->BevelValue.Color));
            if (kind == otHBar)
                rec.Add(QStringLiteral("MinWidth"), Num(a->BarSettings.minWidth));
            else
                rec.Add(QStringLiteral("MinHeight"), Num(a->BarSettings.minHeight));
            if (kind == otThermometer) {
                rec.Add(QStringLiteral("Steps"), Num(a->ScaleSettings.Steps));
                rec.Add(QStringLiteral("Substeps"), Num(a->ScaleSettings.SubSteps));
            }
            rec.Add(QStringLiteral("ShowValue"), Flag(a->Options, opValue));
            rec.Add(QStringLiteral("ShowName1"), Flag(a->Options, opName1));
            rec.Add(QStringLiteral("ValueFormat"), sig.ValueFormat);
            break;
        case otTank:
            rec.Add(QStringLiteral("ValueColor"), Num(a->Font.color));
            rec.Add(QStringLiteral("ValueBkColor"), Num(a->BevelValue.Color));
            rec.Add(QStringLiteral("Color"), Num(a->TankSettings.Color));
            rec.Add(QStringLiteral("BkColor"), Num(a->TankSettings.BkColor));
            rec.Add(QStringLiteral("Style"), Num(a->TankSettings.Style));
            rec.Add(QStringLiteral("CraterWidth"), Num(a->TankSettings.CraterWidth));
            // The tank is the one analog kind whose widget size is stored; the bars store a
            // minimum size and the others none.
            rec.Add(QStringLiteral("Height"), Num(a->height()));
            rec.Add(QStringLiteral("Width"), Num(a->width()));
            rec.Add(QStringLiteral("ShowValue"), Flag(a->Options, opValue));
            rec.Add(QStringLiteral("ValueFormat"), sig.ValueFormat);
            break;
        case otHMeter:
            rec.Add(QStringLiteral("Steps"), Num(a->ScaleSettings.Steps));
            rec.Add(QStringLiteral("Substeps"), Num(a->ScaleSettings.SubSteps));
            rec.Add(QStringLiteral("FontSize"), Num(a->ScaleSettings.Font.size));
            rec.Add(QStringLiteral("ShowUnit"), Flag(a->Options, opUnit));
            rec.Add(QStringLiteral("ShowName1"), Flag(a->Options, opName1));
            rec.Add(QStringLiteral("LimitSectorPercent"), PanelRealText(percent));
            break;
        case otVMeter:
            rec.Add(QStringLiteral("Color"), Num(a->FontValue.color));
            rec.Add(QStringLiteral("BkColor"), Num(a->BevelValue.Color));
            rec.Add(QStringLiteral("Steps"), Num(a->ScaleSettings.Steps));
            rec.Add(QStringLiteral("Substeps"), Num(a->ScaleSettings.SubSteps));
            rec.Add(QStringLiteral("FontSize"), Num(a->ScaleSettings.Font.size));
            rec.Add(QStringLiteral("ShowValue"), Flag(a->Options, opValue));
            rec.Add(QStringLiteral("ShowName1"), Flag(a->Options, opName1));
            rec.Add(QStringLiteral("ValueFormat"), sig.ValueFormat);
            rec.Add(QStringLiteral("LimitSectorPercent"), PanelRealText(percent));
            break;
        case ot120Meter:
        case ot180Meter:
        case ot270Meter:
            rec.Add(QStringLiteral("ArrowShape"), Num(a->ArrowSettings.Shape));
            rec.Add(QStringLiteral("ShowUnit"), Flag(a->Options, opUnit));
            rec.Add(QStringLiteral("ShowName1"), Flag(a->Options, opName1));
            rec.Add(QStringLiteral("FontSize"), Num(a->ScaleSettings.Font.size));
            rec.Add(QStringLiteral("LimitSectorPercent"), PanelRealText(percent));
            break;
        case otValue:
            rec.Add(QStringLiteral("ValueFormat"), sig.ValueFormat);
            rec.Add(QStringLiteral("FontValue"), FontToText(&a->FontValue));
            rec.Add(QStringLiteral("BkColor"), Num(a->BevelValue.Color));
            rec.Add(QStringLiteral("ShowName1"), Flag(a->Options, opName1));
            break;
        default:
            break;
    }
}

}  // namespace

// Makes the control for an indicator kind, with settings still at the class's defaults. The parent
// owns the result as usual in Qt; without a parent the caller does. Kinds not listed, otShape
// among them, give null, so the result must be checked.
QWidget* CreateIndicatorControl(int kind, QWidget* parent) {
    switch (kind) {
        case otHBar:
            return new TAbHBar(parent);
        case otVBar:
            return new TAbVBar(parent);
        case otThermometer:
            return new TAbThermometer(parent);
        case otTank:
            return new TAbTank(parent);
        case otHMeter:
            return new TAbHMeter(parent);
        case otVMeter:
            return new TAbVMeter(parent);
        case ot120Meter:
            return new TAb120Meter(parent);
        case ot180Meter:
            return new TAb180Meter(parent);
        case ot270Meter:
            return new TAb270Meter(parent);
        case otValue:
            return new TAbValueInd(parent);
        case otTimeDisplay:
            return new TTervTimeDisplay(parent);
        case otLED:
            return new TAbLED(parent);
        default:
            return nullptr;
    }
}

// This test and the two below go by the control's class, not its kind; null gives false.
bool IsAnalogControl(const QWidget* control) {
    return Analog(control) != nullptr;
}
bool IsTimeDisplayControl(const QWidget* control) {
    return TimeDisplay(control) != nullptr;
}
bool IsLedControl(const QWidget* control) {
    return Led(control) != nullptr;
}

void ReadControlProps(const QWidget* control, TCommPropsR& props) {
    const TAbAnalogIndicator* a = Analog(control);
    if (a == nullptr) {
        // Controls without an analog part carry those of a new vertical meter.
        const TAbVMeter meter(nullptr);
        // The nested call gets an analog control and so takes the other branch, which ends the
        // recursion after one level.
        ReadControlProps(&meter, props);
    } else {
        props.LimitLower = a->LimitLower;
        props.LimitUpper = a->LimitUpper;
        props.Max = a->Max();
        props.MaxDateTime = a->MaxDateTime();
        props.Min = a->Min();
        props.MinDateTime = a->MinDateTime();
        props.ValueFrom = a->SignalSettings.ValueFrom;
        props.ValueTo = a->SignalSettings.ValueTo;
        props.ValueUnit = a->SignalSettings.ValueUnit;
        props.Name = a->SignalSettings.Name1;
        props.Value = a->Value();
        props.ValueFormat = a->SignalSettings.ValueFormat;
    }
    // Must follow the analog step, which has just put the meter's name and value into props. A
    // time display replaces both; an LED replaces only the name and keeps the meter's value.
    if (const TTervTimeDisplay* t = TimeDisplay(control)) {
        props.Name = t->Hint();
        props.Value = t->SourceValue();
    } else if (const TAbLED* led = Led(control)) {
        props.Name = led->LEDName();
    }
}

// Applies the common properties as far as the control's family has them. A time display takes only
// name and value, an LED only the name; the remaining fields are ignored for them.
void WriteControlProps(const TCommPropsR& props, QWidget* control) {
    if (TAbAnalogIndicator* a = Analog(control)) {
        a->LimitLower = props.LimitLower;
        a->LimitUpper = props.LimitUpper;
        a->SignalSettings.ValueFrom = props.ValueFrom;
        a->SignalSettings.ValueTo = props.ValueTo;
        a->SignalSettings.ValueUnit = props.ValueUnit;
        a->SignalSettings.Name1 = props.Name;
        a->SetValue(props.Value);
        // Comes after SetValue so that the minimum and maximum from props, with their times, are
        // what remains, whatever setting the value did to them.
        a->SetMinMax(props.Min, props.MinDateTime, props.Max, props.MaxDateTime);
        a->SignalSettings.ValueFormat = props.ValueFormat;
        a->Changed();
    } else if (TTervTimeDisplay* t = TimeDisplay(control)) {
        t->SetHint(props.Name);
        t->SetSourceValue(props.Value);
    } else if (TAbLED* led = Led(control)) {
        led->SetLEDName(props.Name);
        led->AdjustSize();
    }
}

// An LED has its own place for the menu; other controls carry it as the dynamic property
// "PopupMenu". That property holds a plain pointer and takes no ownership, so the menu must live
// as long as it may be fetched through ControlPopupMenu. A null control is ignored.
void SetControlPopupMenu(QWidget* control, QMenu* menu) {
    if (TAbLED* led = Led(control))
        led->SetPopupMenu(menu);
    else if (control)
        control->setProperty("PopupMenu", QVariant::fromValue(menu));
}

// Looks in the same two places as SetControlPopupMenu. A control whose property was never set
// yields an empty QVariant, which converts to null.
QMenu* ControlPopupMenu(const QWidget* control) {
    if (const TAbLED* led = Led(control)) return led->PopupMenu();
    return control ? control->property("PopupMenu").value<QMenu*>() : nullptr;
}

// The name is kept in a different place in each family; this reads it from where SetControlChannel
// and WriteControlProps put it. Other controls and null give an empty string.
QString ControlName(const QWidget* control) {
    if (const TAbAnalogIndicator* a = Analog(control)) return a->SignalSettings.Name1;
    if (const TTervTimeDisplay* t = TimeDisplay(control)) return t->Hint();
    if (const TAbLED* led = Led(control)) return led->LEDName();
    return {};
}

// Gives a control the name, unit and format of a channel. An empty format keeps the current one. A
// time display has no use for the unit here, and an LED takes only the name.
void SetControlChannel(QWidget* control, const QString& name, const QString& unit,
                       const QString& valueFormat) {
    if (TAbAnalogIndicator* a = Analog(control)) {
        a->SignalSettings.Name1 = name;
        a->SignalSettings.ValueUnit = unit;
        if (!valueFormat.isEmpty()) a->SignalSettings.ValueFormat = valueFormat;
        a->Changed();
    } else if (TTervTimeDisplay* t = TimeDisplay(control)) {
        t->SetHint(name);
        if (!valueFormat.isEmpty()) t->SetValueFormat(valueFormat);
    } else if (TAbLED* led = Led(control)) {
        led->SetLEDName(name);
        led->AdjustSize();
    }
}

// Does nothing for other families. An LED gets its input from here and not from ShowControlValue,
// which passes it no value.
void SetLedValueSource(QWidget* control, TcurrMeasList* rows, std::int32_t channel) {
    if (TAbLED* led = Led(control)) led->SetValueSource(rows, channel);
}

void AdjustLedSize(QWidget* control) {
    if (TAbLED* led = Led(control)) led->AdjustSize();
}

// Sets the value range, the limits and the three sectors of an analog control; others are ignored.
// The sectors are symmetric: with k = 150 the first ends at 150, the second runs from 150 to 850
// and the third starts at 850. A k from 0 to 500 keeps these borders in order; it is not checked
// here.
void SetControlScale(QWidget* control, float from, float to, float lower, float upper, int k) {
    TAbAnalogIndicator* a = Analog(control);
    if (a == nullptr) return;
    a->SignalSettings.ValueFrom = from;
    a->SignalSettings.ValueTo = to;
    a->LimitLower = lower;
    a->LimitUpper = upper;
    a->SectorSettings.Sector1To = k;
    a->SectorSettings.Sector2From = k;
    a->SectorSettings.Sector2To = 1000 - k;
    a->SectorSettings.Sector3From = 1000 - k;
    a->Changed();
}

// Shows a new reading in the way of each family. An LED ignores `value` and evaluates its
// conditions again, and `restartMinMax` matters to analog controls only.
void ShowControlValue(QWidget* control, double value, bool restartMinMax) {
    if (TAbAnalogIndicator* a = Analog(control)) {
        a->SetValue(value);
        // Reset after SetValue, so that the new value is already in place when the minimum and
        // maximum start again.
        if (restartMinMax) a->ResetMinMax();
    } else if (TTervTimeDisplay* t = TimeDisplay(control)) {
        t->SetSourceValue(value);
    } else if (TAbLED* led = Led(control)) {
        led->EvaluateConditions();
    }
}

void ResetControlMinMax(QWidget* control) {
    if (TAbAnalogIndicator* a = Analog(control)) a->ResetMinMax();
}

// Adds the control's settings to the record under the keys that ReadIndicatorControl expects. The
// family is found by cast; `kind` and `limitSectorPercent` are used only for analog controls.
void WriteIndicatorControl(const QWidget* control, int kind, double limitSectorPercent,
                           TPanelObjRec& rec) {
    if (const TAbAnalogIndicator* a = Analog(control)) {
        WriteAnalog(a, kind, limitSectorPercent, rec);
    } else if (const TTervTimeDisplay* t = TimeDisplay(control)) {
        // Enumerations go out as names from the tables above, so the stored text must match those
        // tables to be read back.
        rec.Add(QStringLiteral("SourceUnit"), EnumName(kSourceUnitNames, t->SourceUnit()));
        rec.Add(QStringLiteral("Indicate"), EnumName(kIndicateNames, t->Indicate()));
        rec.Add(QStringLiteral("ValueUnitSpace"), PanelBoolText(t->ValueUnitSpace()));
        rec.Add(QStringLiteral("UnitStyle"), EnumName(kUnitStyleNames, t->UnitStyle()));
        rec.Add(QStringLiteral("ValuesSeparator"), t->ValuesSeparator());
        rec.Add(QStringLiteral("ValueFormat"), t->ValueFormat());
        rec.Add(QStringLiteral("BkColor"), Num(t->Color()));
        rec.Add(QStringLiteral("FontValue"), FontToText(&t->FontDesc()));
    } else if (const TAbLED* led = Led(control)) {
        rec.Add(QStringLiteral("LEDShape"), LEDShapeName(led->LED().Shape));
        rec.Add(QStringLiteral("LEDPosition"), LEDPosName(led->LED_Position()));
        rec.Add(QStringLiteral("LEDHeight"), Num(led->LED().Height));
        rec.Add(QStringLiteral("LEDWidth"), Num(led->LED().Width));
        rec.Add(QStringLiteral("LEDColorOff"), Num(led->LEDColorOff()));
        // Each condition becomes its own entry under the same repeated key, in list order.
        // ReadIndicatorControl collects them all with Settings, where a single Setting call serves
        // the other keys.
        for (int i = 0; i < led->MeasConditions().Count(); ++i)
            rec.Add(QStringLiteral("MeasCond"), led->MeasConditions().Item(i)->ToText());
        rec.Add(QStringLiteral("ShowName"), PanelBoolText(led->ShowName()));
        rec.Add(QStringLiteral("Spacing"), Num(led->Spacing()));
    }
}

// Restores what WriteIndicatorControl stored. `limitSectorPercent` is changed only for the analog
// kinds that have it, so the caller should set it to a sensible value beforehand.
void ReadIndicatorControl(const TPanelObjRec& rec, QWidget* control, int kind,
                          double& limitSectorPercent) {
    const Reader in{rec};
    if (TAbAnalogIndicator* a = Analog(control)) {
        ReadAnalog(in, a, kind, limitSectorPercent);
    } else if (TTervTimeDisplay* t = TimeDisplay(control)) {
        // An unknown name keeps what the control has.
        if (int v = EnumFromName(kSourceUnitNames, in.Text("SourceUnit")); v >= 0)
            t->SetSourceUnit(TTimeSourceUnit(v));
        if (int v = EnumFromName(kIndicateNames, in.Text("Indicate")); v >= 0)
            t->SetIndicate(TTimeIndicate(v));
        t->SetValueUnitSpace(PanelReadBool(in.Text("ValueUnitSpace")));
        if (int v = EnumFromName(kUnitStyleNames, in.Text("UnitStyle")); v >= 0)
            t->SetUnitStyle(TUnitStyle(v));
        t->SetValuesSeparator(in.Text("ValuesSeparator"));
        t->SetValueFormat(in.Text("ValueFormat"));
        t->SetColor(in.Int("BkColor"));
        // The text is read into a copy of the current font, which then goes back through the
        // setter; a part that TextToFont does not touch keeps its present value.
        TFontDesc font = t->FontDesc();
        TextToFont(in.Text("FontValue"), &font);
        t->SetFontDesc(font);
    } else if (TAbLED* led = Led(control)) {
        if (int v = LEDShapeFromName(in.Text("LEDShape")); v >= 0) led->SetLEDShape(TLEDShape(v));
        if (int v = LEDPosFromName(in.Text("LEDPosition")); v >= 0)
            led->SetLED_Position(TLEDPos(v));
        led->SetLEDHeight(in.Int("LEDHeight"));
        led->SetLEDWidth(in.Int("LEDWidth"));
        led->SetLEDColorOff(in.Int("LEDColorOff"));
        TMeasConditions& conditions = led->MeasConditions();
        // Emptied first so that the record's conditions replace the old ones instead of joining
        // them. A record without any MeasCond leaves the LED with no conditions.
        conditions.Clear();
        for (const QString& text : rec.Settings(QStringLiteral("MeasCond"))) {
            // The new condition is appended blank and then filled in place through Last. If
            // FromText throws, the list still holds this entry and those before it, and the name
            // flag, spacing and size below are not reached.
            conditions.AddNew();
            conditions.Last()->FromText(text);  // a bad line ends this LED's settings
        }
        led->SetShowName(PanelReadBool(in.Text("ShowName")));
        led->SetSpacing(in.Int("Spacing"));
        // Done last, when shape, dimensions, name flag and spacing all have their final values.
        led->AdjustSize();
    }
}

// Makes a drawn shape with its starting look; any kind but otShape gives null. A label therefore
// has to be created by the caller, although the read and write functions below handle it.
QWidget* CreateShapeControl(int kind, QWidget* parent) {
    if (kind != otShape) return nullptr;
    auto* shape = new TAdvShape(parent);
    shape->SetFillColor(kClNone);
    // The second fill colour is not among the stored shape settings, so neither WriteShapeControl
    // nor ReadShapeControl changes it.
    shape->SetFillColor2(kClNone);
    shape->SetRounding(30);
    shape->resize(65, 65);
    return shape;
}

bool IsAdvShape(const QWidget* control) {
    return Shape(control) != nullptr;
}

// The kind separates labels from drawn shapes, and the cast then confirms the class; on a mismatch
// or null nothing is added.
void WriteShapeControl(const QWidget* control, int kind, TPanelObjRec& rec) {
    if (kind == otLabel) {
        const auto* label = qobject_cast<const QLabel*>(control);
        if (label == nullptr) return;
        rec.Add(QStringLiteral("Caption"), label->text());
        TFontDesc base;
        // QFont carries no colour, so the text colour is taken from the palette and handed on
        // through `base`; the stored font text is then made from the combined description.
        base.color = TColorFromColor(label->palette().color(QPalette::WindowText));
        const TFontDesc font = DescFromFont(label->font(), base);
        rec.Add(QStringLiteral("Font"), FontToText(&font));
        return;
    }
    const TAdvShape* s = Shape(control);
    if (s == nullptr) return;
    rec.Add(QStringLiteral("PenStyle"), PenStyleName(s->PenStyle()));
    rec.Add(QStringLiteral("LineWidth"), Num(s->PenWidth()));
    rec.Add(QStringLiteral("FrameColor"), Num(s->PenColor()));
    rec.Add(QStringLiteral("Color"), Num(s->FillColor()));
    rec.Add(QStringLiteral("Angle"), PanelRealText(s->Angle()));
    rec.Add(QStringLiteral("Height"), Num(s->height()));
    rec.Add(QStringLiteral("Width"), Num(s->width()));
    rec.Add(QStringLiteral("Shape"), AdvShapeTypeName(s->ShapeType()));
    rec.Add(QStringLiteral("Rounding"), Num(s->Rounding()));
}

// Restores a label or a drawn shape from the keys WriteShapeControl stored. A control that does
// not fit the kind is left untouched.
void ReadShapeControl(const TPanelObjRec& rec, QWidget* control, int kind) {
    const Reader in{rec};
    if (kind == otLabel) {
        auto* label = qobject_cast<QLabel*>(control);
        if (label == nullptr) return;
        label->setText(in.Text("Caption"));
        TFontDesc base;
        base.color = TColorFromColor(label->palette().color(QPalette::WindowText));
        // Starts from the label's present font and colour, so whatever TextToFont leaves alone
        // stays as it was.
        TFontDesc font = DescFromFont(label->font(), base);
        TextToFont(in.Text("Font"), &font);
        label->setFont(FontFromDesc(font));
        // The colour has to go back through the palette since setFont cannot carry it. Changing
        // one role in a copy keeps the label's other colours.
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, ColorFromTColor(font.color));
        label->setPalette(palette);
        // No size is stored for a label; it follows from the text and font, so both must be set
        // first.
        label->adjustSize();
        return;
    }
    TAdvShape* s = Shape(control);
    if (s == nullptr) return;
    // Pen style and shape type are stored as names; an unknown or missing name gives a negative
    // number and the control keeps its own.
    if (int v = PenStyleFromName(in.Text("PenStyle")); v >= 0) s->SetPenStyle(TPenStyle(v));
    s->SetPenWidth(in.Int("LineWidth"));
    s->SetPenColor(in.Int("FrameColor"));
    s->SetFillColor(in.Int("Color"));
    s->SetAngle(in.Real("Angle"));
    const int height = in.Int("Height");
    const int width = in.Int("Width");
    // As with the tank, one missing or non-positive dimension leaves both unchanged.
    if (height > 0 && width > 0) s->resize(width, height);
    if (int v = AdvShapeTypeFromName(in.Text("Shape")); v >= 0) s->SetShapeType(TAdvShapeType(v));
    s->SetRounding(in.Int("Rounding"));
}

// `tool` is a position in kToolTypes, so 2 makes the shape a circle. A position outside the table,
// or a control that is no shape, is ignored.
void SetShapeToolType(QWidget* control, int tool) {
    if (TAdvShape* s = Shape(control); s && tool >= 0 && tool < int(kToolTypes.size()))
        s->SetShapeType(kToolTypes[std::size_t(tool)]);
}

// The reverse of SetShapeToolType: a star gives 5. The result is -1 both for a control that is no
// shape and for a shape type that no tool offers.
int ShapeToolType(const QWidget* control) {
    const TAdvShape* s = Shape(control);
    if (s == nullptr) return -1;
    for (std::size_t i = 0; i < kToolTypes.size(); ++i)
        if (kToolTypes[i] == s->ShapeType()) return int(i);
    return -1;
}

}  // namespace tervane

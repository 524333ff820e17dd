/*
 * Holds the state, default looks and texts of the analog indicators, the time display and the LED.
 * An analog value enters through SetValue, which updates the minimum and maximum memory and the
 * tool tip and asks for a repaint; paintEvent then draws the name and leaves the remaining area to
 * the kind's PaintBody. The analog settings are plain fields filled by the constructors, so code
 * that alters them later has to call Changed. The LED takes its state from the first condition
 * that holds, and attaches to a shared flash clock only while flashing.
 */
#include "panels/AbIndicatorsU.h"

#include <QContextMenuEvent>
#include <QEnterEvent>
#include <QFontMetrics>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>
#include <array>
#include <cmath>
#include <cstring>

#include "core/common/NameTable.h"
#include "platform/Translate.h"

namespace tervane {

namespace {

// Tool tips detect rich text by themselves; escaping inside a span keeps
// names from the server or a file plain.
QString PlainToolTip(const QString& text) {
    // An empty text must stay empty: a span around nothing would still count as a tool tip.
    return text.isEmpty()
               ? QString()
               : QStringLiteral("<span>") + text.toHtmlEscaped() + QStringLiteral("</span>");
}

// The analog kinds' common defaults.
void CommonDefaults(TAbAnalogIndicator& c, bool tank) {
    c.Font = MakeFontDesc(QStringLiteral("Arial"), 8, true);
    // Starting from all four hint flags (15), the tank keeps 13, its first name with value and
    // unit; the other kinds keep 12, value and unit alone.
    c.HintOptions &= ~(tank ? unsigned(hoName2) : unsigned(hoName1 | hoName2));
    if (!tank) c.Options &= ~unsigned(opName2);
    c.SectorSettings.Sector1Color = 0xFF8000;
    // Borders are thousandths of the value range: over 0 to 100, a border of 200 lies at 20 and
    // one of 800 at 80.
    c.SectorSettings.Sector1To = 200;
    c.SectorSettings.Sector2Color = kClLime;
    c.SectorSettings.Sector2From = 200;
    c.SectorSettings.Sector2To = 800;
    c.SectorSettings.Sector3From = 800;
    c.SignalSettings.Name1 = Tr("Device");
    c.SignalSettings.ValueUnit.clear();
}

// Call this after CommonDefaults, which replaces Font as a whole and would undo the colour and
// size set here. The typeface and boldness from CommonDefaults are kept.
void MeterBevels(TAbAnalogIndicator& c) {
    c.Font.color = kClWindowText;
    c.Font.size = 7;
    c.BevelInner.Style = bsLowered;
    c.BevelInner.Spacing = 2;
    c.BevelInner.Width = 0;
    c.BevelInner.SurfaceFrom = kClWhite;
    c.BevelInner.SurfaceTo = 0xD8E9EC;
    c.BevelInner.Visible = true;
    c.BevelOuter.Style = bsRaised;
    c.BevelOuter.Spacing = 3;
    c.BevelOuter.Width = 1;
}

}  // namespace

QColor FontColor(const TFontDesc& font) {
    const QColor color = ColorFromTColor(font.color);
    return color.isValid() ? color : QColor(Qt::black);
}

// ---- analog base ----

TAbAnalogIndicator::TAbAnalogIndicator(QWidget* parent) : QWidget(parent) {
    setMouseTracking(true);
    // These are starting values; the constructor of the concrete kind runs afterwards and may
    // replace them, as the tank does with the value colour.
    BevelValue.Color = kClBlack;
    BevelValue.Style = bsLowered;
    BevelValue.Width = 1;
    FontValue.color = kClLime;
}

TAbAnalogIndicator::~TAbAnalogIndicator() = default;

// The first value starts the memory, so the initial 0 does not count as a reading: 5 and then 3
// give minimum 3 and maximum 5. value_ has to be stored first because ResetMinMax copies it.
void TAbAnalogIndicator::SetValue(double value) {
    value_ = float(value);
    if (!memoryStarted_) {
        ResetMinMax();
    } else if (std::isfinite(value_)) {
        // An infinity is kept out here, as no later reading could displace it. An equal reading
        // leaves the earlier time in place.
        if (value_ < min_) min_ = value_, minTime_ = NowDateTime();
        if (value_ > max_) max_ = value_, maxTime_ = NowDateTime();
    }
    UpdateToolTip();
    update();
}

// Marks the memory as started, so the next SetValue extends the restored extremes instead of
// overwriting them. The order of min and max is not checked.
void TAbAnalogIndicator::SetMinMax(float min, TDateTime minTime, float max, TDateTime maxTime) {
    min_ = min;
    minTime_ = minTime;
    max_ = max;
    maxTime_ = maxTime;
    memoryStarted_ = true;
    update();
}

void TAbAnalogIndicator::ResetMinMax() {
    min_ = max_ = value_;
    minTime_ = maxTime_ = NowDateTime();
    memoryStarted_ = true;
    update();
}

double TAbAnalogIndicator::Fraction() const {
    const double from = SignalSettings.ValueFrom;
    const double to = SignalSettings.ValueTo;
    // Written as a negation so that a bound that is not a number also ends here, along with empty
    // and reversed ranges. A range of 20 to 120 with value 45 gives 25 / 100 = 0.25.
    if (!(to > from) || !std::isfinite(value_)) return 0;
    return std::clamp((double(value_) - from) / (to - from), 0.0, 1.0);
}

bool TAbAnalogIndicator::OutsideLimits() const {
    // Two zeros switch the check off, but a single zero is a real limit. With 0 and 80, a value of
    // 80 is inside and -1 is outside.
    if (LimitLower == 0 && LimitUpper == 0) return false;
    return value_ < LimitLower || value_ > LimitUpper;
}

QString TAbAnalogIndicator::ValueText() const {
    return FormatPicture(value_, SignalSettings.ValueFormat);
}

// Only the upper borders decide, tested in order, so gaps or overlaps in the From fields have no
// effect here. With the defaults, 199 is in the first sector, 200 in the second and 800 in the
// third.
QColor TAbAnalogIndicator::SectorColorAt(int position) const {
    const TAbSectorSettings& s = SectorSettings;
    if (position < s.Sector1To) return ColorFromTColor(s.Sector1Color);
    if (position < s.Sector2To) return ColorFromTColor(s.Sector2Color);
    return ColorFromTColor(s.Sector3Color);
}

QColor TAbAnalogIndicator::SectorColor() const {
    // Rounding can carry a value over a border: 19.96 in a range of 0 to 100 becomes position 200,
    // not 199. A value that is not finite counts as position 0.
    return SectorColorAt(int(std::lround(Fraction() * 1000)));
}

// With all flags set, a name, a value and a unit come out as "Device: 12.5 bar". Trimming removes
// the space before the unit when the value itself is switched off.
QString TAbAnalogIndicator::HintText() const {
    QStringList parts;
    if (HintOptions & hoName1 && !SignalSettings.Name1.isEmpty())
        parts.append(SignalSettings.Name1);
    if (HintOptions & hoName2 && !SignalSettings.Name2.isEmpty())
        parts.append(SignalSettings.Name2);
    QString value;
    if (HintOptions & hoValue) value = ValueText();
    if (HintOptions & hoUnit && !SignalSettings.ValueUnit.isEmpty())
        value += QLatin1Char(' ') + SignalSettings.ValueUnit;
    if (!value.trimmed().isEmpty()) parts.append(value.trimmed());
    return parts.join(QStringLiteral(": "));
}

void TAbAnalogIndicator::UpdateToolTip() {
    setToolTip(PlainToolTip(HintText()));
}

// The settings fields have no setters to notice a change. The tool tip is rebuilt as well, because
// names, unit, format and hint flags all feed it.
void TAbAnalogIndicator::Changed() {
    UpdateToolTip();
    update();
}

void TAbAnalogIndicator::enterEvent(QEnterEvent* event) {
    // Calling an empty std::function would throw, so an unset hook is skipped.
    if (OnMouseEnter) OnMouseEnter(this);
    event->accept();
}

void TAbAnalogIndicator::leaveEvent(QEvent* event) {
    if (OnMouseLeave) OnMouseLeave(this);
    event->accept();
}

void TAbAnalogIndicator::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QRect body = rect();
    if (Options & opName1 && !SignalSettings.Name1.isEmpty()) {
        const QFont font = FontFromDesc(Font);
        const int h = QFontMetrics(font).height() + 2;
        painter.setFont(font);
        const QColor color = FontColor(Font);
        const QRect band(0, 0, width(), h);
        if (color.lightness() > 160) {
            // Light text (the tank's white) gets the dark value colour behind it.
            QColor backing = ColorFromTColor(BevelValue.Color);
            // The backing must stay dark to set off light text, so a missing or too light box
            // colour gives way to black.
            if (!backing.isValid() || backing.lightness() > 100) backing = Qt::black;
            const int w =
                std::min(width(), QFontMetrics(font).horizontalAdvance(SignalSettings.Name1) + 8);
            // The text has 4 pixels on either side. A 40-pixel name in a 100-pixel widget gets a
            // 48-pixel box starting at 26.
            painter.fillRect(QRect((width() - w) / 2, 0, w, h), backing);
        }
        painter.setPen(color);
        painter.drawText(band, Qt::AlignCenter | Qt::TextSingleLine, SignalSettings.Name1);
        // Moves the top edge alone, so the body shrinks: a 200-pixel height with a 16-pixel band
        // leaves 184 for PaintBody.
        body.setTop(h);
    }
    PaintBody(painter, body);
}

// ---- bars and thermometer ----

TAbHBar::TAbHBar(QWidget* parent) : TAbAnalogIndicator(parent) {
    CommonDefaults(*this, false);
    BevelValue.Width = 1;
    Font.size = 7;
    // Assigning a whole description drops the lime set by the base constructor, so the colour is
    // passed again.
    FontValue = MakeFontDesc(QStringLiteral("Arial"), 9, true, kClLime);
    resize(220, 64);
}

TAbVBar::TAbVBar(QWidget* parent) : TAbAnalogIndicator(parent) {
    CommonDefaults(*this, false);
    BevelValue.Width = 1;
    Font.size = 7;
    FontValue = MakeFontDesc(QStringLiteral("Arial"), 9, true, kClLime);
    resize(80, 200);
}

TAbThermometer::TAbThermometer(QWidget* parent) : TAbAnalogIndicator(parent) {
    CommonDefaults(*this, false);
    BarSettings.minWidth = 4;
    BevelValue.Style = bsRaised;
    BevelValue.Width = 1;
    Font.size = 7;
    FontValue = MakeFontDesc(QStringLiteral("Arial"), 9, true, kClLime);
    ScaleSettings.Font.bold = true;
    BarSettings.Color = kClRed;
    BarSettings.BkColor = kClWhite;
    resize(80, 200);
}

// ---- tank ----

TAbTank::TAbTank(QWidget* parent) : TAbAnalogIndicator(parent) {
    CommonDefaults(*this, true);
    BevelValue.Color = kClBlack;
    BevelValue.Style = bsRaised;
    BevelValue.Width = 1;
    // White is above the lightness limit in paintEvent, so the name is drawn on a backing in the
    // black BevelValue.Color set above.
    Font.color = kClWhite;
    FontUnitCol.color = kClBlack;
    FontValue.color = kClWhite;
    TankSettings.Color = 0x42D0FF;
    resize(100, 150);
}

// ---- linear meters ----

TAbHMeter::TAbHMeter(QWidget* parent) : TAbAnalogIndicator(parent) {
    CommonDefaults(*this, false);
    MeterBevels(*this);
    FontUnit = MakeFontDesc(QStringLiteral("Arial"), 11, true);
    ScaleSettings.PointerColor = kClYellow;
    ScaleSettings.Font.size = 11;
    ScaleSettings.Font.bold = true;
    resize(220, 90);
}

TAbVMeter::TAbVMeter(QWidget* parent) : TAbAnalogIndicator(parent) {
    CommonDefaults(*this, false);
    MeterBevels(*this);
    FontValue = MakeFontDesc(QStringLiteral("Arial"), 9, true, kClLime);
    BevelValue.Width = 1;
    ScaleSettings.PointerColor = kClYellow;
    ScaleSettings.Font.size = 11;
    ScaleSettings.Font.bold = true;
    resize(90, 220);
}

// ---- round meters ----

TAbRMeter::TAbRMeter(QWidget* parent, int sweep) : TAbAnalogIndicator(parent), sweep_(sweep) {
    CommonDefaults(*this, false);
    MeterBevels(*this);
    ArrowSettings.ColorBrush = kClYellow;
    ArrowSettings.ColorCP1Brush = kClYellow;
    ArrowSettings.Shape = 1;
    ScaleSettings.Steps = 5;
    ScaleSettings.SubSteps = 2;
    ScaleSettings.DrawLine = false;
    ScaleSettings.Font = MakeFontDesc(QStringLiteral("Arial"), 8, true);
    resize(160, 140);
}

// The arc is centred on 90 degrees, straight up, and the pointer turns clockwise as the value
// rises. A sweep of 270 starts at 225, passes 90 at mid-range and ends at -45. A value that is not
// finite rests at the start.
double TAbRMeter::PointerAngle() const {
    const double start = 90.0 + sweep_ / 2.0;
    return start - Fraction() * sweep_;
}

TAb120Meter::TAb120Meter(QWidget* parent) : TAbRMeter(parent, 120) {}
TAb180Meter::TAb180Meter(QWidget* parent) : TAbRMeter(parent, 180) {}
TAb270Meter::TAb270Meter(QWidget* parent) : TAbRMeter(parent, 270) {
    // The TAbRMeter constructor has already set 5 and 2; this kind replaces them with a finer
    // division.
    ScaleSettings.Steps = 10;
    ScaleSettings.SubSteps = 5;
}

// ---- value ----

TAbValueInd::TAbValueInd(QWidget* parent) : TAbAnalogIndicator(parent) {
    CommonDefaults(*this, false);
    BevelValue.Width = 1;
    Font.size = 7;
    FontValue = MakeFontDesc(QStringLiteral("Arial"), 9, true, kClLime);
    resize(100, 40);
}

// Copies looks only: the value, its memory, names, unit and range stay as they are. Changed is
// needed at the end because the new format alters the tool tip too.
void TAbValueInd::Assign(const TAbValueInd& source) {
    FontValue.color = source.FontValue.color;
    BevelValue.Color = source.BevelValue.Color;
    Options = source.Options;
    SignalSettings.ValueFormat = source.SignalSettings.ValueFormat;
    Changed();
}

// ---- time display ----

TTervTimeDisplay::TTervTimeDisplay(QWidget* parent) : QLabel(parent) {
    // QLabel would otherwise guess the format from the text, and markup in a separator or value
    // format would be interpreted.
    setTextFormat(Qt::PlainText);
    // Without this, a child label would not paint the palette colour that SetColor chooses.
    setAutoFillBackground(true);
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(3);
    SetColor(kClBlack);
    SetFontDesc(MakeFontDesc(QStringLiteral("Arial"), 9, true, kClLime));
    SetHint(Tr("Device"));
    // None of the calls above builds the text, and adjustSize measures it, so it has to be made in
    // between.
    UpdateText();
    adjustSize();
}

void TTervTimeDisplay::SetHint(const QString& text) {
    hint_ = text;
    setToolTip(PlainToolTip(text));
}

void TTervTimeDisplay::SetSourceValue(double value) {
    // Compares bits rather than numbers. A NaN never equals itself, so with == a repeated NaN
    // would rebuild the text each time.
    if (std::memcmp(&value, &sourceValue_, sizeof value) == 0) return;
    sourceValue_ = value;
    UpdateText();
}
void TTervTimeDisplay::SetSourceUnit(TTimeSourceUnit unit) {
    if (unit == sourceUnit_) return;
    sourceUnit_ = unit;
    UpdateText();
}
void TTervTimeDisplay::SetIndicate(TTimeIndicate indicate) {
    if (indicate == indicate_) return;
    indicate_ = indicate;
    UpdateText();
}
void TTervTimeDisplay::SetValueUnitSpace(bool flag) {
    if (flag == valueUnitSpace_) return;
    valueUnitSpace_ = flag;
    UpdateText();
}
void TTervTimeDisplay::SetUnitStyle(TUnitStyle style) {
    if (style == unitStyle_) return;
    unitStyle_ = style;
    UpdateText();
}
void TTervTimeDisplay::SetValuesSeparator(const QString& text) {
    if (text == separator_) return;
    separator_ = text;
    UpdateText();
}
void TTervTimeDisplay::SetValueFormat(const QString& format) {
    if (format == valueFormat_) return;
    valueFormat_ = format;
    UpdateText();
}

void TTervTimeDisplay::SetColor(TColor color) {
    color_ = color;
    // Changes one role in a copy of the current palette, so the text colour set by SetFontDesc
    // survives, and the reverse holds there.
    QPalette p = palette();
    p.setColor(QPalette::Window, ColorFromTColor(color));
    setPalette(p);
}

void TTervTimeDisplay::SetFontDesc(const TFontDesc& font) {
    font_ = font;
    setFont(FontFromDesc(font));
    QPalette p = palette();
    p.setColor(QPalette::WindowText, FontColor(font));
    setPalette(p);
}

// The blanks keep the text off the frame. They are part of the label's text, so Caption() returns
// them too.
void TTervTimeDisplay::UpdateText() {
    setText(QLatin1Char(' ') +
            FormatTime(sourceUnit_, indicate_, sourceValue_, valueFormat_, valueUnitSpace_,
                       unitStyle_, separator_) +
            QLatin1Char(' '));
}

// ---- LED ----

namespace {

// The position in this table is the number of the TLEDShape value, so both must keep the same
// order: "sArrowUp" stands at 3, as in the enum.
constexpr std::array<const char*, 8> kLedShapeNames = {
    "sRound",     "sArrowLeft", "sArrowRight",  "sArrowUp",
    "sArrowDown", "sRectangle", "sDiamondLeft", "sDiamondRight"};
constexpr std::array<const char*, 4> kLedPosNames = {"lpLeft", "lpRight", "lpTop", "lpBottom"};

}  // namespace

QString LEDShapeName(int shape) {
    return NameAt(kLedShapeNames, shape);
}
int LEDShapeFromName(const QString& name) {
    return IndexOfName(kLedShapeNames, name);
}
QString LEDPosName(int position) {
    return NameAt(kLedPosNames, position);
}
int LEDPosFromName(const QString& name) {
    return IndexOfName(kLedPosNames, name);
}

TAbLED::TAbLED(QWidget* parent) : QWidget(parent) {
    setMouseTracking(true);
    font_ = MakeFontDesc(QStringLiteral("Arial"), 7, true, kClWindowText);
    setFont(FontFromDesc(font_));
    led_.Width = 20;
    led_.Height = 20;
    led_.ColorOff = 0xDFDFDF;
    UpdateCaption();
    AdjustSize();
}

TAbLED::~TAbLED() {
    // Gives back the attachment to the clock, which other LEDs of the window may go on using.
    SetFlashClock(false);
}

void TAbLED::SetLEDShape(TLEDShape shape) {
    led_.Shape = shape;
    update();
}
void TAbLED::SetLEDWidth(int width) {
    // Sizes below 1 are raised to 1. Like the other setters here, this one repaints without
    // resizing the widget; AdjustSize has to be called to fit it to the new measures.
    led_.Width = std::max(1, width);
    update();
}
void TAbLED::SetLEDHeight(int height) {
    led_.Height = std::max(1, height);
    update();
}
void TAbLED::SetColorOn(TColor color) {
    led_.ColorOn = color;
    update();
}
void TAbLED::SetLEDColorOff(TColor color) {
    led_.ColorOff = color;
    update();
}
void TAbLED::SetLED_Position(TLEDPos position) {
    position_ = position;
    update();
}
void TAbLED::SetSpacing(int spacing) {
    spacing_ = std::max(0, spacing);
    update();
}
void TAbLED::SetChecked(bool flag) {
    checked_ = flag;
    update();
}
void TAbLED::SetFlashing(bool flag) {
    flashing_ = flag;
    SetFlashClock(flag);
    update();
}
void TAbLED::SetFontDesc(const TFontDesc& font) {
    font_ = font;
    setFont(FontFromDesc(font));
    update();
}
void TAbLED::SetHint(const QString& text) {
    hint_ = text;
    setToolTip(PlainToolTip(text));
}
void TAbLED::SetLEDName(const QString& name) {
    ledName_ = name;
    UpdateCaption();
}
void TAbLED::SetShowName(bool flag) {
    showName_ = flag;
    UpdateCaption();
}

void TAbLED::SetFlashClock(bool on) {
    // Attaches only when no clock is held and detaches only when one is, so repeated calls with
    // the same flag keep the two in balance. The QPointer turns null if the clock is destroyed
    // first, and then there is nothing to detach.
    if (on && flashClock_.isNull()) {
        flashClock_ = TFlashTimer::For(this);
        flashClock_->Attach();
        connect(flashClock_.data(), &TFlashTimer::Toggled, this, [this] { update(); });
    } else if (!on && !flashClock_.isNull()) {
        // The shared clock may live on, so without this each new start of flashing would add
        // another repaint connection.
        disconnect(flashClock_.data(), nullptr, this, nullptr);
        flashClock_->Detach();
        flashClock_ = nullptr;
    }
}

bool TAbLED::ShowsLit() const {
    if (!checked_) return false;
    // An unchecked LED has already been ruled out above, whatever its flash state. If the clock is
    // gone, a flashing LED shows steadily lit.
    return !flashing_ || flashClock_.isNull() || flashClock_->Phase();
}

void TAbLED::UpdateCaption() {
    caption_ = showName_ ? ledName_ : QString();
    update();
}

int TAbLED::EvaluateConditions() {
    // List order is priority: later conditions are not evaluated once one holds. An empty list
    // ends in SwitchOff and -1.
    for (int i = 0; i < conditions_.Count(); ++i) {
        const TMeasCondition* condition = conditions_.Item(i);
        if (!condition->Evaluate()) continue;
        ApplyResult(condition->ResultSettings);
        // Must follow ApplyResult, which sets the hint to the result's own text. The number shown
        // counts from 1, so the condition at index 1 reads "[2] ..." while 1 is returned. The
        // description is inserted last, so a %1 inside it stays as it is.
        SetHint(QStringLiteral("[%1] %2").arg(i + 1).arg(condition->Description()));
        return i;
    }
    SwitchOff();
    return -1;
}

void TAbLED::ApplyResult(const TResultSettings& result) {
    // Written directly, without a repaint of its own; the setters below request one.
    led_.ColorOn = result.Color;
    SetFlashing(result.Flashing);
    SetHint(result.Text);
    SetChecked(true);
}

// Also releases the flash clock through SetFlashing. The colour of the last result stays in
// ColorOn, but is not shown as lit while the LED is unchecked.
void TAbLED::SwitchOff() {
    SetChecked(false);
    SetFlashing(false);
    SetHint(QString());
}

void TAbLED::AdjustSize() {
    int th = 0;
    int tw = 0;
    int sp = 0;
    if (showName_) {
        const QFontMetrics metrics(FontFromDesc(font_));
        th = metrics.height() + 4;
        tw = metrics.horizontalAdvance(ledName_) + 2;
        sp = spacing_;
    }
    // Above or below, the name adds to the height; beside the LED, it adds to the width. For a 20
    // by 20 LED, spacing 5 and a name area of 32 by 16, that gives 32 by 43 or 57 by 22.
    if (position_ == lpTop || position_ == lpBottom)
        resize(std::max(led_.Width, tw), led_.Height + 2 + sp + th);
    else
        resize(led_.Width + sp + tw, std::max(led_.Height + 2, th));
}

void TAbLED::enterEvent(QEnterEvent* event) {
    if (OnMouseEnter) OnMouseEnter(this);
    event->accept();
}

void TAbLED::leaveEvent(QEvent* event) {
    if (OnMouseLeave) OnMouseLeave(this);
    event->accept();
}

void TAbLED::contextMenuEvent(QContextMenuEvent* event) {
    // The menu belongs to someone else, so it must outlive the LED or be reset through
    // SetPopupMenu before it is deleted. Without a menu, the base class ignores the event and it
    // passes on to the parent widget.
    if (popupMenu_) {
        popupMenu_->popup(event->globalPos());
        event->accept();
    } else {
        QWidget::contextMenuEvent(event);
    }
}

}  // namespace tervane

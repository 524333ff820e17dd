#pragma once

#include <QLabel>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "core/common/DateTimeCodec.h"
#include "core/common/TimeDisplayText.h"
#include "core/common/commonClass.h"
#include "panels/IndicatorWidgets.h"
#include "panels/LedCondition.h"

class QMenu;
class QPainter;

namespace tervane {

// Option flags of the analog indicators.
enum TAbOption : unsigned {
    opValue = 1u << 0,  // the value box
    opName1 = 1u << 1,  // the first name label
    opName2 = 1u << 2,
    opUnit = 1u << 3,   // the unit beside the value
    opLimit = 1u << 4,  // limit marks on the scale
};
enum TAbHintOption : unsigned {
    hoName1 = 1u << 0,
    hoName2 = 1u << 1,
    hoValue = 1u << 2,
    hoUnit = 1u << 3,
};

enum TBevelStyle : int { bsNone = 0, bsLowered = 1, bsRaised = 2 };

struct TAbBevel {
    TColor Color = kClBtnFace;
    TBevelStyle Style = bsLowered;
    int Width = 2;
    int Spacing = 0;
    TColor SurfaceFrom = kClNone;  // gradient of the surface; none: flat
    TColor SurfaceTo = kClNone;
    bool Visible = true;
};

// One colour sector, its borders held to the 0..1000 scale.
struct TAbSector {
    int from;
    int to;
    TColor color;
};

// Sector borders on a 0..1000 scale over the value range.
struct TAbSectorSettings {
    TColor Sector1Color = 0xFF8000;
    int Sector1From = 0;
    int Sector1To = 200;
    TColor Sector2Color = kClLime;
    int Sector2From = 200;
    int Sector2To = 800;
    TColor Sector3Color = kClRed;
    int Sector3From = 800;
    int Sector3To = 1000;

    // The three sectors as the scales draw them; an empty one has to <= from.
    std::array<TAbSector, 3> Sectors() const {
        const auto clamped = [](int from, int to, TColor color) {
            return TAbSector{std::clamp(from, 0, 1000), std::clamp(to, 0, 1000), color};
        };
        return {clamped(Sector1From, Sector1To, Sector1Color),
                clamped(Sector2From, Sector2To, Sector2Color),
                clamped(Sector3From, Sector3To, Sector3Color)};
    }
};

struct TAbSignalSettings {
    QString Name1;
    QString Name2;
    QString ValueUnit;
    QString ValueFormat = QStringLiteral("##0.0");
    float ValueFrom = 0;
    float ValueTo = 100;
};

struct TAbBarSettings {
    TColor Color = kClLime;
    TColor BkColor = kClBlack;
    int minWidth = 5;
    int minHeight = 5;
};

struct TAbScaleSettings {
    int Steps = 10;
    int SubSteps = 2;
    TFontDesc Font = MakeFontDesc(QStringLiteral("Arial"), 7, false);
    TColor PointerColor = kClRed;
    bool DrawLine = true;
};

struct TAbArrowSettings {
    TColor ColorBrush = kClBlack;
    TColor ColorCP1Brush = kClBlack;
    int Shape = 0;  // 0 .. 7
};

// The tank's styles, numbered as the panel file stores them.
enum TTankStyle : int {
    tsHorizontal = 0,
    tsVertical = 1,
    tsEllipse = 2,
    tsRoundRect = 3,
    tsCrater = 4,
    tsRectangle = 5,
};

struct TAbTankSettings {
    TColor Color = 0x42D0FF;
    TColor BkColor = kClWhite;
    TTankStyle Style = tsRectangle;
    int CraterWidth = 20;
};

// A bevelled box: its surface (flat or a gradient) and its raised or
// lowered edge.
void DrawBevel(QPainter& painter, const QRect& rect, const TAbBevel& bevel);
// A font's colour; black for none.
QColor FontColor(const TFontDesc& font);

// The common base of the ten analog indicators: value with minimum/maximum
// memory, range, limits, sectors, name, unit and value format, and the
// mouse-enter/leave notifications the panel hooks.
class TAbAnalogIndicator : public QWidget {
    Q_OBJECT
  public:
    ~TAbAnalogIndicator() override;

    std::function<void(QWidget*)> OnMouseEnter;
    std::function<void(QWidget*)> OnMouseLeave;

    TFontDesc Font = MakeFontDesc(QStringLiteral("Arial"), 8, true);  // name label
    TFontDesc FontValue = MakeFontDesc(QStringLiteral("Arial"), 9, true);
    TFontDesc FontUnit = MakeFontDesc(QStringLiteral("Arial"), 9, true);
    TFontDesc FontUnitCol = MakeFontDesc(QStringLiteral("Arial"), 8, false);
    unsigned Options = opValue | opName1 | opUnit;
    unsigned HintOptions = hoName1 | hoName2 | hoValue | hoUnit;
    TAbBevel BevelValue;
    TAbBevel BevelInner;
    TAbBevel BevelOuter;
    TAbSectorSettings SectorSettings;
    TAbSignalSettings SignalSettings;
    TAbBarSettings BarSettings;
    TAbScaleSettings ScaleSettings;
    TAbArrowSettings ArrowSettings;
    TAbTankSettings TankSettings;
    float LimitLower = 0;
    float LimitUpper = 0;

    // The value is kept in single precision, as the instruments do.
    void SetValue(double value);
    float Value() const { return value_; }
    float Min() const { return min_; }
    float Max() const { return max_; }
    TDateTime MinDateTime() const { return minTime_; }
    TDateTime MaxDateTime() const { return maxTime_; }
    // The memory as stored (kind changes carry it over).
    void SetMinMax(float min, TDateTime minTime, float max, TDateTime maxTime);
    // Restarts the memory at the present value.
    void ResetMinMax();

    // The value where it lies in the range: 0 at ValueFrom, 1 at ValueTo,
    // clamped; 0 for an empty range.
    double Fraction() const;
    bool BelowRange() const { return value_ < SignalSettings.ValueFrom; }
    bool AboveRange() const { return value_ > SignalSettings.ValueTo; }
    // Outside [LimitLower, LimitUpper] (never when both limits are 0).
    bool OutsideLimits() const;
    // The value by ValueFormat; "---" for a value that is not a number.
    QString ValueText() const;
    // The colour of the sector the value lies in.
    QColor SectorColor() const;

    // The hint as plain text, by HintOptions.
    QString HintText() const;
    // Settings changed from outside: re-lay and repaint.
    void Changed();

  protected:
    explicit TAbAnalogIndicator(QWidget* parent);

    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // The kind's drawing inside the body rectangle (without the name label).
    virtual void PaintBody(QPainter& painter, const QRect& body) = 0;
    // The value's text in `font` (FontValue when none).
    void PaintValueBox(QPainter& painter, const QRect& box, bool withUnit,
                       const TFontDesc* font = nullptr) const;
    // With opValue: the value box (and unit) across the bottom of `area`,
    // which then ends above it.
    void PaintValueBoxBelow(QPainter& painter, QRect& area) const;
    QColor SectorColorAt(int position) const;  // 0..1000
    void UpdateToolTip();

  private:
    float value_ = 0;
    float min_ = 0;
    float max_ = 0;
    TDateTime minTime_ = 0;
    TDateTime maxTime_ = 0;
    bool memoryStarted_ = false;
};

class TAbHBar : public TAbAnalogIndicator {
    Q_OBJECT
  public:
    explicit TAbHBar(QWidget* parent = nullptr);

  protected:
    void PaintBody(QPainter& painter, const QRect& body) override;
};

class TAbVBar : public TAbAnalogIndicator {
    Q_OBJECT
  public:
    explicit TAbVBar(QWidget* parent = nullptr);

  protected:
    void PaintBody(QPainter& painter, const QRect& body) override;
};

class TAbThermometer : public TAbAnalogIndicator {
    Q_OBJECT
  public:
    explicit TAbThermometer(QWidget* parent = nullptr);

  protected:
    void PaintBody(QPainter& painter, const QRect& body) override;
};

class TAbTank : public TAbAnalogIndicator {
    Q_OBJECT
  public:
    explicit TAbTank(QWidget* parent = nullptr);
    // The liquid's area inside the vessel for the present value.
    QRect LiquidRect(const QRect& vessel) const;
    QRect VesselRect() const;

  protected:
    void PaintBody(QPainter& painter, const QRect& body) override;
};

class TAbHMeter : public TAbAnalogIndicator {
    Q_OBJECT
  public:
    explicit TAbHMeter(QWidget* parent = nullptr);

  protected:
    void PaintBody(QPainter& painter, const QRect& body) override;
};

class TAbVMeter : public TAbAnalogIndicator {
    Q_OBJECT
  public:
    explicit TAbVMeter(QWidget* parent = nullptr);

  protected:
    void PaintBody(QPainter& painter, const QRect& body) override;
};

// The round meters: a pointer sweeping an arc of SweepDegrees().
class TAbRMeter : public TAbAnalogIndicator {
    Q_OBJECT
  public:
    int SweepDegrees() const { return sweep_; }
    // The pointer's angle in degrees, counter-clockwise from the positive x
    // axis, for the present value.
    double PointerAngle() const;

  protected:
    TAbRMeter(QWidget* parent, int sweep);
    void PaintBody(QPainter& painter, const QRect& body) override;

  private:
    int sweep_;
};

class TAb120Meter : public TAbRMeter {
    Q_OBJECT
  public:
    explicit TAb120Meter(QWidget* parent = nullptr);
};

class TAb180Meter : public TAbRMeter {
    Q_OBJECT
  public:
    explicit TAb180Meter(QWidget* parent = nullptr);
};

class TAb270Meter : public TAbRMeter {
    Q_OBJECT
  public:
    explicit TAb270Meter(QWidget* parent = nullptr);
};

class TAbValueInd : public TAbAnalogIndicator {
    Q_OBJECT
  public:
    explicit TAbValueInd(QWidget* parent = nullptr);
    // Value font colour, value box colour, options and value format.
    void Assign(const TAbValueInd& source);

  protected:
    void PaintBody(QPainter& painter, const QRect& body) override;
};

// ---- time display ----

// A duration shown as weeks, days, hours, minutes and seconds. Plain text.
class TTervTimeDisplay : public QLabel {
    Q_OBJECT
  public:
    explicit TTervTimeDisplay(QWidget* parent = nullptr);

    double SourceValue() const { return sourceValue_; }
    TTimeSourceUnit SourceUnit() const { return sourceUnit_; }
    TTimeIndicate Indicate() const { return indicate_; }
    bool ValueUnitSpace() const { return valueUnitSpace_; }
    TUnitStyle UnitStyle() const { return unitStyle_; }
    const QString& ValuesSeparator() const { return separator_; }
    const QString& ValueFormat() const { return valueFormat_; }
    QString Caption() const { return text(); }
    // The hint (the channel's name) as plain text; the tool tip shows it.
    const QString& Hint() const { return hint_; }
    void SetHint(const QString& text);
    // Background colour and font as the panel file holds them.
    TColor Color() const { return color_; }
    const TFontDesc& FontDesc() const { return font_; }

    void SetSourceValue(double value);
    void SetSourceUnit(TTimeSourceUnit unit);
    void SetIndicate(TTimeIndicate indicate);
    void SetValueUnitSpace(bool flag);
    void SetUnitStyle(TUnitStyle style);
    void SetValuesSeparator(const QString& text);
    void SetValueFormat(const QString& format);
    void SetColor(TColor color);
    void SetFontDesc(const TFontDesc& font);

    void UpdateText();

    // The texts themselves live in core/common/TimeDisplayText.h.
    static TTimeSplit SplitTime(TTimeSourceUnit unit, TTimeIndicate indicate, double value) {
        return tervane::SplitTime(unit, indicate, value);
    }
    static QString FormatTime(TTimeSourceUnit unit, TTimeIndicate indicate, double value,
                              const QString& valueFormat, bool valueUnitSpace, TUnitStyle unitStyle,
                              const QString& separator) {
        return tervane::FormatTime(unit, indicate, value, valueFormat, valueUnitSpace, unitStyle,
                                   separator);
    }
    static QString IndicateLabel(TTimeIndicate indicate, const QString& separator,
                                 TUnitStyle unitStyle) {
        return tervane::IndicateLabel(indicate, separator, unitStyle);
    }
    static QStringList IndicateLabels(bool upperCase, const QString& separator,
                                      TUnitStyle unitStyle) {
        return tervane::IndicateLabels(upperCase, separator, unitStyle);
    }

  private:
    double sourceValue_ = 0;
    TTimeSourceUnit sourceUnit_ = tsuSeconds;
    TTimeIndicate indicate_ = tiWDHMS;
    bool valueUnitSpace_ = false;
    TUnitStyle unitStyle_ = usShortName;
    QString separator_ = QStringLiteral(":");
    QString valueFormat_ = QStringLiteral("#00.00");
    TColor color_ = kClBlack;
    TFontDesc font_;
    QString hint_;
};

// ---- LED ----

enum TLEDShape : int {
    sRound = 0,
    sArrowLeft,
    sArrowRight,
    sArrowUp,
    sArrowDown,
    sRectangle,
    sDiamondLeft,   // "Backslash (\)"
    sDiamondRight,  // "Slash (/)"
};
enum TLEDPos : int { lpLeft = 0, lpRight, lpTop, lpBottom };

QString LEDShapeName(int shape);
int LEDShapeFromName(const QString& name);  // -1 unknown
QString LEDPosName(int position);
int LEDPosFromName(const QString& name);  // -1 unknown

struct TLEDSettings {
    TLEDShape Shape = sRound;
    int Width = 20;
    int Height = 20;
    TColor ColorOn = kClLime;
    TColor ColorOff = 0xDFDFDF;
};

// An LED lit in the colour of the first of its activation conditions that
// holds; a flashing LED blinks with its window's one flash clock.
class TAbLED : public QWidget {
    Q_OBJECT
  public:
    explicit TAbLED(QWidget* parent = nullptr);
    ~TAbLED() override;

    std::function<void(QWidget*)> OnMouseEnter;
    std::function<void(QWidget*)> OnMouseLeave;

    TMeasConditions& MeasConditions() { return conditions_; }
    const TMeasConditions& MeasConditions() const { return conditions_; }
    const TLEDSettings& LED() const { return led_; }
    void SetLEDShape(TLEDShape shape);
    void SetLEDWidth(int width);
    void SetLEDHeight(int height);
    void SetColorOn(TColor color);
    TColor LEDColorOff() const { return led_.ColorOff; }
    void SetLEDColorOff(TColor color);
    TLEDPos LED_Position() const { return position_; }
    void SetLED_Position(TLEDPos position);
    int Spacing() const { return spacing_; }
    void SetSpacing(int spacing);
    bool Checked() const { return checked_; }
    void SetChecked(bool flag);
    bool Flashing() const { return flashing_; }
    void SetFlashing(bool flag);
    QString Caption() const { return caption_; }
    const TFontDesc& FontDesc() const { return font_; }
    void SetFontDesc(const TFontDesc& font);
    // The hint as plain text (the tool tip shows it escaped).
    const QString& Hint() const { return hint_; }
    void SetHint(const QString& text);
    QString LEDName() const { return ledName_; }
    void SetLEDName(const QString& name);
    bool ShowName() const { return showName_; }
    void SetShowName(bool flag);
    QMenu* PopupMenu() const { return popupMenu_; }
    void SetPopupMenu(QMenu* menu) { popupMenu_ = menu; }
    // Lit now: not flashing, or in the lit half of the flash.
    bool ShowsLit() const;

    void SetValueSource(TcurrMeasList* rows, std::int32_t channel) {
        conditions_.SetValueSource(rows, channel);
    }
    void SetValueSource(const TcurrTableData& row) { conditions_.SetValueSource(row); }

    void UpdateCaption();
    // The index of the condition that lit the LED, or -1.
    int EvaluateConditions();
    void ApplyResult(const TResultSettings& result);
    void SwitchOff();
    void AdjustSize();

  protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    void SetFlashClock(bool on);

    TMeasConditions conditions_;
    TLEDSettings led_;
    TLEDPos position_ = lpTop;
    int spacing_ = 5;
    bool checked_ = false;
    bool flashing_ = false;
    QString caption_;
    QString hint_;
    QString ledName_;
    bool showName_ = true;
    TFontDesc font_;
    QMenu* popupMenu_ = nullptr;  // not owned
    QPointer<TFlashTimer> flashClock_;
};

}  // namespace tervane

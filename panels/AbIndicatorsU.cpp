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

#include "platform/Translate.h"

namespace tervane {

namespace {

constexpr int kValueBoxHeight = 20;
constexpr int kValueBoxWidth = 64;

// Tool tips detect rich text by themselves; escaping inside a span keeps
// names from the server or a file plain.
QString PlainToolTip(const QString& text) {
    return text.isEmpty()
               ? QString()
               : QStringLiteral("<span>") + text.toHtmlEscaped() + QStringLiteral("</span>");
}

void DrawBevel(QPainter& painter, const QRect& rect, const TAbBevel& bevel) {
    if (!bevel.Visible) return;
    const QColor fill = ColorFromTColor(bevel.Color);
    if (bevel.SurfaceFrom != kClNone && bevel.SurfaceTo != kClNone) {
        QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
        gradient.setColorAt(0, ColorFromTColor(bevel.SurfaceFrom));
        gradient.setColorAt(1, ColorFromTColor(bevel.SurfaceTo));
        painter.fillRect(rect, gradient);
    } else if (fill.isValid()) {
        painter.fillRect(rect, fill);
    }
    if (bevel.Style == bsNone || bevel.Width <= 0) return;
    const QColor light(Qt::white);
    const QColor dark(Qt::darkGray);
    const QColor topLeft = bevel.Style == bsRaised ? light : dark;
    const QColor bottomRight = bevel.Style == bsRaised ? dark : light;
    for (int i = 0; i < bevel.Width; ++i) {
        const QRect r = rect.adjusted(i, i, -i - 1, -i - 1);
        painter.setPen(topLeft);
        painter.drawLine(r.topLeft(), r.topRight());
        painter.drawLine(r.topLeft(), r.bottomLeft());
        painter.setPen(bottomRight);
        painter.drawLine(r.bottomLeft(), r.bottomRight());
        painter.drawLine(r.topRight(), r.bottomRight());
    }
}

QColor FontColor(const TFontDesc& font) {
    const QColor color = ColorFromTColor(font.color);
    return color.isValid() ? color : QColor(Qt::black);
}

// The analog kinds' common defaults.
void CommonDefaults(TAbAnalogIndicator& c, bool tank) {
    c.Font = MakeFontDesc(QStringLiteral("Arial"), 8, true);
    c.HintOptions &= ~(tank ? unsigned(hoName2) : unsigned(hoName1 | hoName2));
    if (!tank) c.Options &= ~unsigned(opName2);
    c.SectorSettings.Sector1Color = 0xFF8000;
    c.SectorSettings.Sector1To = 200;
    c.SectorSettings.Sector2Color = kClLime;
    c.SectorSettings.Sector2From = 200;
    c.SectorSettings.Sector2To = 800;
    c.SectorSettings.Sector3From = 800;
    c.SignalSettings.Name1 = Tr("Device");
    c.SignalSettings.ValueUnit.clear();
}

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

// ---- analog base ----

TAbAnalogIndicator::TAbAnalogIndicator(QWidget* parent) : QWidget(parent) {
    setMouseTracking(true);
    BevelValue.Color = kClBlack;
    BevelValue.Style = bsLowered;
    BevelValue.Width = 1;
    FontValue.color = kClLime;
}

TAbAnalogIndicator::~TAbAnalogIndicator() = default;

void TAbAnalogIndicator::SetValue(double value) {
    value_ = float(value);
    if (!memoryStarted_) {
        ResetMinMax();
    } else if (std::isfinite(value_)) {
        if (value_ < min_) min_ = value_, minTime_ = NowDateTime();
        if (value_ > max_) max_ = value_, maxTime_ = NowDateTime();
    }
    UpdateToolTip();
    update();
}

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
    if (!(to > from) || !std::isfinite(value_)) return 0;
    return std::clamp((double(value_) - from) / (to - from), 0.0, 1.0);
}

bool TAbAnalogIndicator::OutsideLimits() const {
    if (LimitLower == 0 && LimitUpper == 0) return false;
    return value_ < LimitLower || value_ > LimitUpper;
}

QString TAbAnalogIndicator::ValueText() const {
    return FormatPicture(value_, SignalSettings.ValueFormat);
}

QColor TAbAnalogIndicator::SectorColorAt(int position) const {
    const TAbSectorSettings& s = SectorSettings;
    if (position < s.Sector1To) return ColorFromTColor(s.Sector1Color);
    if (position < s.Sector2To) return ColorFromTColor(s.Sector2Color);
    return ColorFromTColor(s.Sector3Color);
}

QColor TAbAnalogIndicator::SectorColor() const {
    return SectorColorAt(int(std::lround(Fraction() * 1000)));
}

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

void TAbAnalogIndicator::Changed() {
    UpdateToolTip();
    update();
}

void TAbAnalogIndicator::enterEvent(QEnterEvent* event) {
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
        painter.setPen(FontColor(Font));
        painter.drawText(QRect(0, 0, width(), h), Qt::AlignCenter | Qt::TextSingleLine,
                         SignalSettings.Name1);
        body.setTop(h);
    }
    PaintBody(painter, body);
}

void TAbAnalogIndicator::PaintValueBox(QPainter& painter, const QRect& box, bool withUnit,
                                       const TFontDesc* font) const {
    const TFontDesc& valueFont = font ? *font : FontValue;
    DrawBevel(painter, box, BevelValue);
    QString text = ValueText();
    if (withUnit && !SignalSettings.ValueUnit.isEmpty())
        text += QLatin1Char(' ') + SignalSettings.ValueUnit;
    painter.setFont(FontFromDesc(valueFont));
    painter.setPen(FontColor(valueFont));
    painter.drawText(box.adjusted(2, 0, -2, 0), Qt::AlignCenter | Qt::TextSingleLine, text);
}

void TAbAnalogIndicator::PaintSectorsLinear(QPainter& painter, const QRect& strip,
                                            bool vertical) const {
    const TAbSectorSettings& s = SectorSettings;
    const std::array<std::array<int, 3>, 3> sectors = {{{s.Sector1From, s.Sector1To, 0},
                                                        {s.Sector2From, s.Sector2To, 1},
                                                        {s.Sector3From, s.Sector3To, 2}}};
    const std::array<TColor, 3> colors = {s.Sector1Color, s.Sector2Color, s.Sector3Color};
    for (const auto& sector : sectors) {
        const int from = std::clamp(sector[0], 0, 1000);
        const int to = std::clamp(sector[1], 0, 1000);
        if (to <= from) continue;
        QRect r;
        if (vertical) {
            const int y1 = strip.bottom() + 1 - strip.height() * to / 1000;
            const int y2 = strip.bottom() + 1 - strip.height() * from / 1000;
            r = QRect(strip.left(), y1, strip.width(), y2 - y1);
        } else {
            const int x1 = strip.left() + strip.width() * from / 1000;
            const int x2 = strip.left() + strip.width() * to / 1000;
            r = QRect(x1, strip.top(), x2 - x1, strip.height());
        }
        painter.fillRect(r, ColorFromTColor(colors[std::size_t(sector[2])]));
    }
}

// ---- bars and thermometer ----

TAbHBar::TAbHBar(QWidget* parent) : TAbAnalogIndicator(parent) {
    CommonDefaults(*this, false);
    BevelValue.Width = 1;
    Font.size = 7;
    FontValue = MakeFontDesc(QStringLiteral("Arial"), 9, true, kClLime);
    resize(200, 50);
}

void TAbHBar::PaintBody(QPainter& painter, const QRect& body) {
    QRect bar = body.adjusted(2, 2, -2, -2);
    if (Options & opValue) {
        PaintValueBox(painter,
                      QRect(bar.right() - kValueBoxWidth + 1, bar.top(), kValueBoxWidth,
                            std::min(bar.height(), kValueBoxHeight)),
                      Options & opUnit);
        bar.setRight(bar.right() - kValueBoxWidth - 3);
    }
    bar.setHeight(std::max(BarSettings.minHeight, bar.height() - 6));
    painter.fillRect(bar, ColorFromTColor(BarSettings.BkColor));
    const int w = int(std::lround(bar.width() * Fraction()));
    painter.fillRect(QRect(bar.left(), bar.top(), w, bar.height()),
                     ColorFromTColor(BarSettings.Color));
    PaintSectorsLinear(painter, QRect(bar.left(), bar.bottom() + 2, bar.width(), 4), false);
}

TAbVBar::TAbVBar(QWidget* parent) : TAbAnalogIndicator(parent) {
    CommonDefaults(*this, false);
    BevelValue.Width = 1;
    Font.size = 7;
    FontValue = MakeFontDesc(QStringLiteral("Arial"), 9, true, kClLime);
    resize(70, 200);
}

void TAbVBar::PaintBody(QPainter& painter, const QRect& body) {
    QRect bar = body.adjusted(2, 2, -2, -2);
    if (Options & opValue) {
        PaintValueBox(
            painter,
            QRect(bar.left(), bar.bottom() - kValueBoxHeight + 1, bar.width(), kValueBoxHeight),
            Options & opUnit);
        bar.setBottom(bar.bottom() - kValueBoxHeight - 3);
    }
    const int barWidth = std::max(BarSettings.minWidth, bar.width() / 3);
    const QRect column(bar.center().x() - barWidth / 2, bar.top(), barWidth, bar.height());
    painter.fillRect(column, ColorFromTColor(BarSettings.BkColor));
    const int h = int(std::lround(column.height() * Fraction()));
    painter.fillRect(QRect(column.left(), column.bottom() + 1 - h, column.width(), h),
                     ColorFromTColor(BarSettings.Color));
    PaintSectorsLinear(painter, QRect(column.right() + 3, column.top(), 4, column.height()), true);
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
    resize(70, 200);
}

void TAbThermometer::PaintBody(QPainter& painter, const QRect& body) {
    QRect area = body.adjusted(2, 2, -2, -2);
    if (Options & opValue) {
        PaintValueBox(
            painter,
            QRect(area.left(), area.bottom() - kValueBoxHeight + 1, area.width(), kValueBoxHeight),
            Options & opUnit);
        area.setBottom(area.bottom() - kValueBoxHeight - 3);
    }
    painter.setRenderHint(QPainter::Antialiasing);
    const int tube = std::max(BarSettings.minWidth, 6);
    const int bulb = tube * 2 + 4;
    const int cx = area.left() + area.width() / 3;
    const QRect bulbRect(cx - bulb / 2, area.bottom() - bulb + 1, bulb, bulb);
    const QRect column(cx - tube / 2, area.top(), tube, bulbRect.top() - area.top() + bulb / 2);
    painter.setPen(Qt::black);
    painter.setBrush(ColorFromTColor(BarSettings.BkColor));
    painter.drawRect(column);
    const int h = int(std::lround((column.height() - bulb / 2) * Fraction())) + bulb / 2;
    painter.fillRect(QRect(column.left(), column.bottom() + 1 - h, column.width(), h),
                     ColorFromTColor(BarSettings.Color));
    painter.setBrush(ColorFromTColor(BarSettings.Color));
    painter.drawEllipse(bulbRect);
    // The scale beside the tube.
    const QRect scale(column.right() + 4, column.top(), 6, column.height() - bulb / 2);
    PaintSectorsLinear(painter, QRect(scale.left(), scale.top(), 3, scale.height()), true);
    const int steps = std::max(1, ScaleSettings.Steps);
    painter.setPen(Qt::black);
    for (int i = 0; i <= steps; ++i) {
        const int y = scale.bottom() - scale.height() * i / steps;
        painter.drawLine(scale.left() + 3, y, scale.right() + 2, y);
    }
}

// ---- tank ----

TAbTank::TAbTank(QWidget* parent) : TAbAnalogIndicator(parent) {
    CommonDefaults(*this, true);
    BevelValue.Color = kClBlack;
    BevelValue.Style = bsRaised;
    BevelValue.Width = 1;
    Font.color = kClWhite;
    FontUnitCol.color = kClBlack;
    FontValue.color = kClWhite;
    TankSettings.Color = 0x42D0FF;
    resize(100, 150);
}

QRect TAbTank::VesselRect() const {
    QRect vessel = rect().adjusted(2, 2, -2, -2);
    if (Options & opName1 && !SignalSettings.Name1.isEmpty())
        vessel.setTop(QFontMetrics(FontFromDesc(Font)).height() + 4);
    if (Options & opValue) vessel.setBottom(vessel.bottom() - kValueBoxHeight - 3);
    return vessel;
}

QRect TAbTank::LiquidRect(const QRect& vessel) const {
    const double f = Fraction();
    if (TankSettings.Style == tsHorizontal) {
        const int w = int(std::lround(vessel.width() * f));
        return QRect(vessel.left(), vessel.top(), w, vessel.height());
    }
    const int h = int(std::lround(vessel.height() * f));
    return QRect(vessel.left(), vessel.bottom() + 1 - h, vessel.width(), h);
}

void TAbTank::PaintBody(QPainter& painter, const QRect& body) {
    const QRect vessel = VesselRect();
    if (Options & opValue)
        PaintValueBox(
            painter, QRect(body.left() + 2, vessel.bottom() + 3, body.width() - 4, kValueBoxHeight),
            Options & opUnit, &Font);  // the tank's value text is in its font
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    switch (TankSettings.Style) {
        case tsEllipse:
            path.addEllipse(vessel);
            break;
        case tsRoundRect:
            path.addRoundedRect(vessel, 10, 10);
            break;
        case tsCrater: {
            const int crater = std::clamp(TankSettings.CraterWidth, 0, vessel.width() / 2);
            path.moveTo(vessel.topLeft());
            path.lineTo(vessel.left() + crater, vessel.bottom());
            path.lineTo(vessel.right() - crater, vessel.bottom());
            path.lineTo(vessel.topRight());
            path.closeSubpath();
            break;
        }
        default:
            path.addRect(vessel);
            break;
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(ColorFromTColor(TankSettings.BkColor));
    painter.drawPath(path);
    painter.save();
    painter.setClipPath(path);
    painter.fillRect(LiquidRect(vessel), ColorFromTColor(TankSettings.Color));
    painter.restore();
    painter.setPen(Qt::black);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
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

void TAbHMeter::PaintBody(QPainter& painter, const QRect& body) {
    const QRect outer = body.adjusted(1, 1, -1, -1);
    DrawBevel(painter, outer, BevelOuter);
    const QRect inner = outer.adjusted(BevelOuter.Spacing + 1, BevelOuter.Spacing + 1,
                                       -BevelOuter.Spacing - 1, -BevelOuter.Spacing - 1);
    DrawBevel(painter, inner, BevelInner);
    const QRect scale = inner.adjusted(8, inner.height() / 3, -8, -inner.height() / 3);
    PaintSectorsLinear(painter, QRect(scale.left(), scale.top(), scale.width(), 5), false);
    painter.setPen(Qt::black);
    const int steps = std::max(1, ScaleSettings.Steps);
    for (int i = 0; i <= steps; ++i) {
        const int x = scale.left() + scale.width() * i / steps;
        painter.drawLine(x, scale.top() + 5, x, scale.top() + 11);
    }
    painter.setRenderHint(QPainter::Antialiasing);
    const double x = scale.left() + scale.width() * Fraction();
    QPolygonF pointer;
    pointer << QPointF(x, scale.top() + 6) << QPointF(x - 5, scale.bottom())
            << QPointF(x + 5, scale.bottom());
    painter.setBrush(ColorFromTColor(ScaleSettings.PointerColor));
    painter.drawPolygon(pointer);
    if (Options & opUnit && !SignalSettings.ValueUnit.isEmpty()) {
        painter.setFont(FontFromDesc(FontUnit));
        painter.setPen(FontColor(FontUnit));
        painter.drawText(inner.adjusted(0, 0, -4, -2), Qt::AlignRight | Qt::AlignBottom,
                         SignalSettings.ValueUnit);
    }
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

void TAbVMeter::PaintBody(QPainter& painter, const QRect& body) {
    QRect outer = body.adjusted(1, 1, -1, -1);
    if (Options & opValue) {
        PaintValueBox(painter,
                      QRect(outer.left(), outer.bottom() - kValueBoxHeight + 1, outer.width(),
                            kValueBoxHeight),
                      Options & opUnit);
        outer.setBottom(outer.bottom() - kValueBoxHeight - 3);
    }
    DrawBevel(painter, outer, BevelOuter);
    const QRect inner = outer.adjusted(BevelOuter.Spacing + 1, BevelOuter.Spacing + 1,
                                       -BevelOuter.Spacing - 1, -BevelOuter.Spacing - 1);
    DrawBevel(painter, inner, BevelInner);
    const QRect scale = inner.adjusted(inner.width() / 3, 8, -inner.width() / 3, -8);
    PaintSectorsLinear(painter, QRect(scale.left(), scale.top(), 5, scale.height()), true);
    painter.setPen(Qt::black);
    const int steps = std::max(1, ScaleSettings.Steps);
    for (int i = 0; i <= steps; ++i) {
        const int y = scale.bottom() - scale.height() * i / steps;
        painter.drawLine(scale.left() + 5, y, scale.left() + 11, y);
    }
    painter.setRenderHint(QPainter::Antialiasing);
    const double y = scale.bottom() - scale.height() * Fraction();
    QPolygonF pointer;
    pointer << QPointF(scale.left() + 6, y) << QPointF(scale.right(), y - 5)
            << QPointF(scale.right(), y + 5);
    painter.setBrush(ColorFromTColor(ScaleSettings.PointerColor));
    painter.drawPolygon(pointer);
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

double TAbRMeter::PointerAngle() const {
    const double start = 90.0 + sweep_ / 2.0;
    return start - Fraction() * sweep_;
}

void TAbRMeter::PaintBody(QPainter& painter, const QRect& body) {
    const QRect outer = body.adjusted(1, 1, -1, -1);
    DrawBevel(painter, outer, BevelOuter);
    const QRect inner = outer.adjusted(BevelOuter.Spacing + 1, BevelOuter.Spacing + 1,
                                       -BevelOuter.Spacing - 1, -BevelOuter.Spacing - 1);
    DrawBevel(painter, inner, BevelInner);
    painter.setRenderHint(QPainter::Antialiasing);
    // An arc wider than a half circle reaches below its centre.
    const double below = sweep_ > 180 ? std::sin(qDegreesToRadians((sweep_ - 180) / 2.0)) : 0.0;
    const int radius =
        std::max(4, std::min(inner.width() / 2, int((inner.height() - 12) / (1.0 + below))) - 6);
    const QPointF centre(inner.center().x(), inner.top() + 6 + radius);
    const QRectF arcRect(centre.x() - radius, centre.y() - radius, 2.0 * radius, 2.0 * radius);
    const TAbSectorSettings& s = SectorSettings;
    const std::array<std::array<int, 2>, 3> sectors = {
        {{s.Sector1From, s.Sector1To}, {s.Sector2From, s.Sector2To}, {s.Sector3From, s.Sector3To}}};
    const std::array<TColor, 3> colors = {s.Sector1Color, s.Sector2Color, s.Sector3Color};
    const double start = 90.0 + sweep_ / 2.0;
    for (std::size_t i = 0; i < sectors.size(); ++i) {
        const int from = std::clamp(sectors[i][0], 0, 1000);
        const int to = std::clamp(sectors[i][1], 0, 1000);
        if (to <= from) continue;
        QPen pen(ColorFromTColor(colors[i]), 5);
        pen.setCapStyle(Qt::FlatCap);
        painter.setPen(pen);
        const double a = start - sweep_ * from / 1000.0;
        painter.drawArc(arcRect, int(a * 16), int(-sweep_ * (to - from) / 1000.0 * 16));
    }
    if (ScaleSettings.DrawLine) {
        painter.setPen(Qt::black);
        painter.drawArc(arcRect.adjusted(3, 3, -3, -3), int(start * 16), int(-sweep_ * 16));
    }
    const double angle = qDegreesToRadians(PointerAngle());
    const QPointF tip(centre.x() + std::cos(angle) * (radius - 2),
                      centre.y() - std::sin(angle) * (radius - 2));
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(ColorFromTColor(ArrowSettings.ColorBrush));
    const QPointF side(std::sin(angle) * 3, std::cos(angle) * 3);
    painter.drawPolygon(QPolygonF() << centre + side << tip << centre - side);
    painter.setBrush(ColorFromTColor(ArrowSettings.ColorCP1Brush));
    painter.drawEllipse(centre, 4, 4);
    if (Options & opUnit && !SignalSettings.ValueUnit.isEmpty()) {
        painter.setFont(FontFromDesc(ScaleSettings.Font));
        painter.setPen(Qt::black);
        painter.drawText(QRectF(centre.x() - radius, centre.y() + 6, 2.0 * radius, 20),
                         Qt::AlignCenter, SignalSettings.ValueUnit);
    }
}

TAb120Meter::TAb120Meter(QWidget* parent) : TAbRMeter(parent, 120) {}
TAb180Meter::TAb180Meter(QWidget* parent) : TAbRMeter(parent, 180) {}
TAb270Meter::TAb270Meter(QWidget* parent) : TAbRMeter(parent, 270) {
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

void TAbValueInd::Assign(const TAbValueInd& source) {
    FontValue.color = source.FontValue.color;
    BevelValue.Color = source.BevelValue.Color;
    Options = source.Options;
    SignalSettings.ValueFormat = source.SignalSettings.ValueFormat;
    Changed();
}

void TAbValueInd::PaintBody(QPainter& painter, const QRect& body) {
    PaintValueBox(painter, body.adjusted(1, 1, -1, -1), Options & opUnit);
}

// ---- time display ----

TTervTimeDisplay::TTervTimeDisplay(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setAutoFillBackground(true);
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(3);
    SetColor(kClBlack);
    SetFontDesc(MakeFontDesc(QStringLiteral("Arial"), 9, true, kClLime));
    SetHint(Tr("Device"));
    UpdateText();
    adjustSize();
}

void TTervTimeDisplay::SetHint(const QString& text) {
    hint_ = text;
    setToolTip(PlainToolTip(text));
}

void TTervTimeDisplay::SetSourceValue(double value) {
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

void TTervTimeDisplay::UpdateText() {
    setText(QLatin1Char(' ') +
            FormatTime(sourceUnit_, indicate_, sourceValue_, valueFormat_, valueUnitSpace_,
                       unitStyle_, separator_) +
            QLatin1Char(' '));
}

// ---- LED ----

namespace {

constexpr std::array<const char*, 8> kLedShapeNames = {
    "sRound",     "sArrowLeft", "sArrowRight",  "sArrowUp",
    "sArrowDown", "sRectangle", "sDiamondLeft", "sDiamondRight"};
constexpr std::array<const char*, 4> kLedPosNames = {"lpLeft", "lpRight", "lpTop", "lpBottom"};

template <std::size_t N>
int IndexOfName(const std::array<const char*, N>& names, const QString& name) {
    for (std::size_t i = 0; i < N; ++i)
        if (name.compare(QLatin1String(names[i]), Qt::CaseInsensitive) == 0) return int(i);
    return -1;
}

}  // namespace

QString LEDShapeName(int shape) {
    return shape >= 0 && shape < int(kLedShapeNames.size())
               ? QLatin1String(kLedShapeNames[std::size_t(shape)])
               : QString();
}
int LEDShapeFromName(const QString& name) {
    return IndexOfName(kLedShapeNames, name);
}
QString LEDPosName(int position) {
    return position >= 0 && position < int(kLedPosNames.size())
               ? QLatin1String(kLedPosNames[std::size_t(position)])
               : QString();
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
    SetFlashClock(false);
}

void TAbLED::SetLEDShape(TLEDShape shape) {
    led_.Shape = shape;
    update();
}
void TAbLED::SetLEDWidth(int width) {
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
    if (on && flashClock_.isNull()) {
        flashClock_ = TFlashTimer::For(this);
        flashClock_->Attach();
        connect(flashClock_.data(), &TFlashTimer::Toggled, this, [this] { update(); });
    } else if (!on && !flashClock_.isNull()) {
        disconnect(flashClock_.data(), nullptr, this, nullptr);
        flashClock_->Detach();
        flashClock_ = nullptr;
    }
}

bool TAbLED::ShowsLit() const {
    if (!checked_) return false;
    return !flashing_ || flashClock_.isNull() || flashClock_->Phase();
}

void TAbLED::UpdateCaption() {
    caption_ = showName_ ? ledName_ : QString();
    update();
}

int TAbLED::EvaluateConditions() {
    for (int i = 0; i < conditions_.Count(); ++i) {
        const TMeasCondition* condition = conditions_.Item(i);
        if (!condition->Evaluate()) continue;
        ApplyResult(condition->ResultSettings);
        SetHint(QStringLiteral("[%1] %2").arg(i + 1).arg(condition->Description()));
        return i;
    }
    SwitchOff();
    return -1;
}

void TAbLED::ApplyResult(const TResultSettings& result) {
    led_.ColorOn = result.Color;
    SetFlashing(result.Flashing);
    SetHint(result.Text);
    SetChecked(true);
}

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
    if (popupMenu_) {
        popupMenu_->popup(event->globalPos());
        event->accept();
    } else {
        QWidget::contextMenuEvent(event);
    }
}

void TAbLED::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int w = led_.Width;
    const int h = led_.Height;
    QRect ledRect;
    QRect textRect;
    const int textSpace = caption_.isEmpty() ? 0 : spacing_;
    switch (position_) {
        case lpLeft:
            ledRect = QRect(0, (height() - h) / 2, w, h);
            textRect = QRect(w + textSpace, 0, width() - w - textSpace, height());
            break;
        case lpRight:
            ledRect = QRect(width() - w, (height() - h) / 2, w, h);
            textRect = QRect(0, 0, width() - w - textSpace, height());
            break;
        case lpTop:
            ledRect = QRect((width() - w) / 2, 1, w, h);
            textRect = QRect(0, h + 2 + textSpace, width(), height() - h - 2 - textSpace);
            break;
        case lpBottom:
            ledRect = QRect((width() - w) / 2, height() - h - 1, w, h);
            textRect = QRect(0, 0, width(), height() - h - 2 - textSpace);
            break;
    }
    const QColor color = ColorFromTColor(ShowsLit() ? led_.ColorOn : led_.ColorOff);
    painter.setPen(QPen(Qt::darkGray, 1));
    painter.setBrush(color.isValid() ? color : QColor(Qt::lightGray));
    const QRectF r = QRectF(ledRect).adjusted(0.5, 0.5, -0.5, -0.5);
    QPolygonF polygon;
    switch (led_.Shape) {
        case sRound:
            painter.drawEllipse(r);
            break;
        case sRectangle:
            painter.drawRect(r);
            break;
        case sArrowLeft:
            polygon << QPointF(r.left(), r.center().y()) << r.topRight() << r.bottomRight();
            break;
        case sArrowRight:
            polygon << QPointF(r.right(), r.center().y()) << r.topLeft() << r.bottomLeft();
            break;
        case sArrowUp:
            polygon << QPointF(r.center().x(), r.top()) << r.bottomLeft() << r.bottomRight();
            break;
        case sArrowDown:
            polygon << QPointF(r.center().x(), r.bottom()) << r.topLeft() << r.topRight();
            break;
        case sDiamondLeft:  // a backslash-like bar
            polygon << r.topLeft() << QPointF(r.left() + r.width() / 3, r.top()) << r.bottomRight()
                    << QPointF(r.right() - r.width() / 3, r.bottom());
            break;
        case sDiamondRight:
            polygon << r.topRight() << QPointF(r.right() - r.width() / 3, r.top()) << r.bottomLeft()
                    << QPointF(r.left() + r.width() / 3, r.bottom());
            break;
    }
    if (!polygon.isEmpty()) painter.drawPolygon(polygon);
    if (!caption_.isEmpty()) {
        painter.setFont(FontFromDesc(font_));
        painter.setPen(FontColor(font_));
        painter.drawText(textRect, Qt::AlignCenter | Qt::TextSingleLine, caption_);
    }
}

}  // namespace tervane

// The round meters: sectors along the arc, ticks and numbers inside it, the
// pointer in one of eight shapes, the value and the unit under the hub.
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "panels/AbIndicatorsU.h"
#include "panels/LinearScaleDraw.h"

namespace tervane {

namespace {

constexpr double kBand = 5;
constexpr double kMajor = 7;
constexpr double kMinor = 4;
constexpr double kHub = 5;  // at the default size; grows with the dial
constexpr int kValueBoxHeight = 18;

QPointF OnCircle(const QPointF& centre, double radius, double degrees) {
    const double a = qDegreesToRadians(degrees);
    return {centre.x() + std::cos(a) * radius, centre.y() - std::sin(a) * radius};
}

// The pointer from the hub to `length`, in the arrow shape 0 to 7.
void DrawArrow(QPainter& painter, const QPointF& centre, double length, double degrees, int shape,
               const QColor& fill, double grow) {
    painter.save();
    painter.translate(centre);
    painter.rotate(-degrees);   // the pointer lies along +x
    painter.scale(grow, grow);  // a larger dial, a broader pointer
    length /= grow;
    painter.setPen(QPen(QColor(40, 40, 40), 1));
    painter.setBrush(fill);
    const double l = length;
    QPolygonF polygon;
    switch (std::clamp(shape, 0, 7)) {
        case 0:  // a plain needle
            painter.setPen(QPen(QColor(40, 40, 40), 2, Qt::SolidLine, Qt::RoundCap));
            painter.drawLine(QPointF(0, 0), QPointF(l, 0));
            break;
        case 1:  // a tapering blade
            polygon << QPointF(0, -3.5) << QPointF(l, 0) << QPointF(0, 3.5);
            break;
        case 2:  // a slim blade with a tail
            polygon << QPointF(-l * 0.2, -2) << QPointF(l, 0) << QPointF(-l * 0.2, 2);
            break;
        case 3:  // a needle with an arrow head
            painter.drawLine(QPointF(0, 0), QPointF(l - 8, 0));
            polygon << QPointF(l - 10, -4) << QPointF(l, 0) << QPointF(l - 10, 4);
            break;
        case 4:  // a diamond
            polygon << QPointF(0, 0) << QPointF(l * 0.3, -4.5) << QPointF(l, 0)
                    << QPointF(l * 0.3, 4.5);
            break;
        case 5:  // a needle with a round tip
            painter.drawLine(QPointF(0, 0), QPointF(l - 4, 0));
            painter.drawEllipse(QPointF(l - 3, 0), 3, 3);
            break;
        case 6:  // a wide blade
            polygon << QPointF(0, -6) << QPointF(l, 0) << QPointF(0, 6);
            break;
        case 7:  // a needle with a counterweight
            polygon << QPointF(-l * 0.15, -1.5) << QPointF(l, 0) << QPointF(-l * 0.15, 1.5);
            painter.drawEllipse(QPointF(-l * 0.15, 0), 4, 4);
            break;
    }
    if (!polygon.isEmpty()) painter.drawPolygon(polygon);
    painter.restore();
}

// Where the parts of a round meter go, relative to its hub.
struct RoundLayout {
    bool outside = false;  // numbers outside the ring, ticks pointing out
    double outer = 0;      // radius of the ring's outer edge (ticks included)
    std::vector<QRectF> labels;
    QRectF unit;
    QRectF value;
    double extents[4] = {0, 0, 0, 0};  // left, top, right, bottom of it all
    std::vector<int> shown;
    double fontSize = 0;

    double BandOuter() const { return outside ? outer - kMajor : outer; }
    double TickBase() const { return outside ? outer - kMajor : outer - kBand; }
    double PointerLength() const { return TickBase() - 2; }
};

struct RoundInput {
    double start = 0;  // degrees of the range's start, counter-clockwise
    double sweep = 0;
    std::vector<QSizeF> labelSizes;  // per major tick
    QSizeF unit;                     // empty: none
    QSizeF value;                    // empty: none
    double gap = 3;                  // between numbers
    double hub = kHub;
};

void Extend(double* e, const QRectF& r) {
    e[0] = std::max(e[0], -r.left());
    e[1] = std::max(e[1], -r.top());
    e[2] = std::max(e[2], r.right());
    e[3] = std::max(e[3], r.bottom());
}

RoundLayout LayOut(const RoundInput& in, bool outside, double outer) {
    RoundLayout l;
    l.outside = outside;
    l.outer = outer;
    const int steps = int(in.labelSizes.size()) - 1;
    for (int i = 0; i <= steps; ++i) {
        const double a = qDegreesToRadians(in.start - in.sweep * i / std::max(1, steps));
        const QSizeF size = in.labelSizes[std::size_t(i)];
        // Half the box's depth along the radius through its centre.
        const double half =
            std::fabs(std::cos(a)) * size.width() / 2 + std::fabs(std::sin(a)) * size.height() / 2;
        const double r = outside ? outer + 2 + half : outer - kBand - kMajor - 2 - half;
        const QPointF c(std::cos(a) * r, -std::sin(a) * r);
        l.labels.emplace_back(c.x() - size.width() / 2, c.y() - size.height() / 2, size.width(),
                              size.height());
    }
    // The ring: its ends and the compass points it passes.
    const double hub = in.hub;
    std::fill(std::begin(l.extents), std::end(l.extents), hub);
    const double from = in.start - in.sweep;
    std::vector<double> angles = {from, in.start};
    for (double a = -360; a <= 360; a += 90)
        if (a > from && a < in.start) angles.push_back(a);
    for (double a : angles) {
        const QPointF p = OnCircle(QPointF(), outer, a);
        Extend(l.extents, QRectF(p, QSizeF(0, 0)));
    }
    for (const QRectF& box : l.labels) Extend(l.extents, box);
    // Room inside above the hub: up to the numbers or the ticks.
    double above = l.TickBase() - kMajor;
    if (!outside)
        for (const QRectF& box : l.labels)
            if (box.left() < in.unit.width() / 2 && box.right() > -in.unit.width() / 2 &&
                box.bottom() < 0)
                above = std::min(above, -box.bottom());
    if (!in.unit.isEmpty()) {
        const double free = std::max(0.0, above - hub - 4 - in.unit.height());
        const double y = -(hub + 2 + free * 0.35) - in.unit.height();
        l.unit = QRectF(-in.unit.width() / 2, y, in.unit.width(), in.unit.height());
    }
    if (!in.value.isEmpty()) {
        // Under the hub. Past a half circle the pointer sweeps down to the
        // ends: the box goes below its path and below the numbers it meets.
        double top = hub + 4;
        const double w = in.value.width();
        if (in.sweep > 180) {
            const double slope = std::tan(qDegreesToRadians((in.sweep - 180) / 2));
            top = std::max(top, w / 2 * slope + 3);
        }
        if (in.sweep > 180)
            for (const QRectF& box : l.labels)
                if (box.bottom() > 0 && box.left() < w / 2 + 2 && box.right() > -w / 2 - 2)
                    top = std::max(top, box.bottom() + 2);
        l.value = QRectF(-w / 2, top, w, in.value.height());
        Extend(l.extents, l.value);
    }
    return l;
}

// The largest ring that fits `face`, numbers placed inside or outside it.
RoundLayout FitRound(const RoundInput& in, bool outside, const QSizeF& face) {
    const auto fits = [&](const RoundLayout& l) {
        return l.extents[0] + l.extents[2] <= face.width() &&
               l.extents[1] + l.extents[3] <= face.height();
    };
    double lo = kBand + kMajor + 4;
    double hi = std::max(lo, std::max(face.width(), face.height()));
    for (int i = 0; i < 30; ++i) {
        const double mid = (lo + hi) / 2;
        (fits(LayOut(in, outside, mid)) ? lo : hi) = mid;
    }
    RoundLayout l = LayOut(in, outside, lo);
    const double hub = in.hub + 1;
    std::vector<QRectF> keepOut = {QRectF(-hub, -hub, 2 * hub, 2 * hub)};
    if (!l.unit.isEmpty()) keepOut.push_back(l.unit);
    if (!l.value.isEmpty()) keepOut.push_back(l.value);
    l.shown = SpacedLabels(l.labels, in.gap, keepOut);
    return l;
}

}  // namespace

void TAbRMeter::PaintBody(QPainter& painter, const QRect& body) {
    const QRect outerRect = body.adjusted(1, 1, -1, -1);
    DrawBevel(painter, outerRect, BevelOuter);
    const int inset = BevelOuter.Spacing + BevelOuter.Width + 1;
    const QRect inner = outerRect.adjusted(inset, inset, -inset, -inset);
    DrawBevel(painter, inner, BevelInner);
    const QRectF face = QRectF(inner).adjusted(4, 4, -4, -4);
    painter.setRenderHint(QPainter::Antialiasing);

    const int steps = std::max(1, ScaleSettings.Steps);
    RoundInput in;
    in.sweep = sweep_;
    in.start = 90.0 + in.sweep / 2.0;
    QStringList texts;
    for (int i = 0; i <= steps; ++i) texts << ScaleLabel(*this, i);
    // The numbers follow the control's size; where they do not all fit
    // they shrink a little, and then every second or fifth is left out.
    QFont font = FontFromDesc(ScaleSettings.Font);
    // Numbers grow more slowly than the dial, which then gains room.
    const double grow =
        std::sqrt(std::clamp(std::min(width() / 160.0, height() / 140.0), 0.5, 9.0));
    in.hub = kHub * grow;
    const double largest = std::max(6.0, font.pointSizeF() * grow);
    const double smallest = std::max(6.0, largest * 0.75);
    // The value grows with the dial as well.
    TFontDesc valueDesc = FontValue;
    valueDesc.size = std::max(6, int(std::lround(FontValue.size * grow)));
    const QFontMetricsF valueMetrics(FontFromDesc(valueDesc));
    const auto lay = [&](bool outside, double size) {
        font.setPointSizeF(size);
        const QFontMetricsF metrics(font);
        in.labelSizes.clear();
        in.gap = LabelGap(font);
        double widest = 0;
        for (const QString& t : texts) {
            in.labelSizes.emplace_back(metrics.horizontalAdvance(t), metrics.height());
            widest = std::max(widest, metrics.horizontalAdvance(t));
        }
        in.unit =
            Options & opUnit && !SignalSettings.ValueUnit.isEmpty()
                ? QSizeF(metrics.horizontalAdvance(SignalSettings.ValueUnit) + 2, metrics.height())
                : QSizeF();
        const double valueWidth = std::max(widest, valueMetrics.horizontalAdvance(ValueText()));
        in.value = Options & opValue
                       ? QSizeF(std::max(40.0, valueWidth + 10),
                                std::max<double>(kValueBoxHeight, valueMetrics.height() + 4))
                       : QSizeF();
        RoundLayout l = FitRound(in, outside, face.size());
        l.fontSize = size;
        return l;
    };
    const auto all = [steps](const RoundLayout& l) {
        return l.shown.size() == std::size_t(steps + 1);
    };
    // Inside the ring, as large as they all fit; else outside it, as small
    // as allowed so the dial keeps its room; else the most numbers.
    RoundLayout best = lay(false, largest);
    for (double size = largest - 0.5; !all(best) && size >= smallest - 1e-9; size -= 0.5) {
        RoundLayout l = lay(false, size);
        if (l.shown.size() > best.shown.size()) best = std::move(l);
    }
    if (!all(best)) {
        RoundLayout l = lay(true, smallest);
        if (l.shown.size() > best.shown.size()) best = std::move(l);
    }
    const RoundLayout& l = best;
    font.setPointSizeF(l.fontSize);
    const QPointF centre(
        face.left() + l.extents[0] + (face.width() - l.extents[0] - l.extents[2]) / 2,
        face.top() + l.extents[1] + (face.height() - l.extents[1] - l.extents[3]) / 2);
    const double sweep = in.sweep;
    const double start = in.start;
    const double bandOuter = l.BandOuter();
    const QRectF arcRect(centre.x() - bandOuter + kBand / 2, centre.y() - bandOuter + kBand / 2,
                         2 * bandOuter - kBand, 2 * bandOuter - kBand);

    for (const TAbSector& sector : SectorSettings.Sectors()) {
        if (sector.to <= sector.from) continue;
        QPen pen(ColorFromTColor(sector.color), kBand);
        pen.setCapStyle(Qt::FlatCap);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        const double a = start - sweep * sector.from / 1000.0;
        painter.drawArc(arcRect, int(std::lround(a * 16)),
                        int(std::lround(-sweep * (sector.to - sector.from) / 1000.0 * 16)));
    }
    QColor scaleColor = ColorFromTColor(ScaleSettings.Font.color);
    if (!scaleColor.isValid()) scaleColor = Qt::black;
    painter.setPen(QPen(scaleColor, 1));
    const double base = l.TickBase();
    if (ScaleSettings.DrawLine) {
        const QRectF line(centre.x() - base, centre.y() - base, 2 * base, 2 * base);
        painter.drawArc(line, int(start * 16), int(-sweep * 16));
    }
    // Ticks point away from the numbers' side of the band.
    const double toward = l.outside ? 1 : -1;
    const int sub = std::max(1, ScaleSettings.SubSteps);
    for (int i = 0; i <= steps * sub; ++i) {
        const double a = start - sweep * i / (steps * sub);
        const double length = i % sub == 0 ? kMajor : kMinor;
        painter.setPen(QPen(scaleColor, i % sub == 0 ? 1.5 : 1));
        painter.drawLine(OnCircle(centre, base, a), OnCircle(centre, base + toward * length, a));
    }
    painter.setFont(font);
    painter.setPen(scaleColor);
    for (int i : l.shown)
        painter.drawText(l.labels[std::size_t(i)].translated(centre),
                         Qt::AlignCenter | Qt::TextSingleLine, ScaleLabel(*this, i));
    if (!l.unit.isEmpty())
        painter.drawText(l.unit.translated(centre), Qt::AlignCenter | Qt::TextSingleLine,
                         SignalSettings.ValueUnit);
    if (!l.value.isEmpty())
        PaintValueBox(painter, l.value.translated(centre).toAlignedRect(), false, &valueDesc);
    DrawArrow(painter, centre, l.PointerLength(), PointerAngle(), ArrowSettings.Shape,
              ColorFromTColor(ArrowSettings.ColorBrush), grow);
    painter.setPen(QPen(QColor(40, 40, 40), 1));
    painter.setBrush(ColorFromTColor(ArrowSettings.ColorCP1Brush));
    painter.drawEllipse(centre, in.hub, in.hub);
}

}  // namespace tervane

// The round meters: sectors along the arc, ticks and numbers inside it, the
// pointer in one of eight shapes, the value and the unit under the hub.
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>
#include <algorithm>
#include <array>
#include <cmath>

#include "panels/AbIndicatorsU.h"
#include "panels/LinearScaleDraw.h"

namespace tervane {

namespace {

constexpr double kBand = 5;
constexpr double kMajor = 7;
constexpr double kMinor = 4;
constexpr double kHub = 5;
constexpr int kValueBoxHeight = 18;

QPointF OnCircle(const QPointF& centre, double radius, double degrees) {
    const double a = qDegreesToRadians(degrees);
    return {centre.x() + std::cos(a) * radius, centre.y() - std::sin(a) * radius};
}

// The pointer from the hub to `length`, in the arrow shape 0 to 7.
void DrawArrow(QPainter& painter, const QPointF& centre, double length, double degrees, int shape,
               const QColor& fill) {
    painter.save();
    painter.translate(centre);
    painter.rotate(-degrees);  // the pointer lies along +x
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

}  // namespace

void TAbRMeter::PaintBody(QPainter& painter, const QRect& body) {
    const QRect outer = body.adjusted(1, 1, -1, -1);
    DrawBevel(painter, outer, BevelOuter);
    const int inset = BevelOuter.Spacing + BevelOuter.Width + 1;
    const QRect inner = outer.adjusted(inset, inset, -inset, -inset);
    DrawBevel(painter, inner, BevelInner);
    const QRectF face = QRectF(inner).adjusted(4, 4, -4, -4);
    painter.setRenderHint(QPainter::Antialiasing);

    const double sweep = sweep_;
    const double start = 90.0 + sweep / 2.0;  // the range's start, counter-clockwise degrees
    // Below the centre: the arc's ends (beyond a half circle) or the value.
    const bool valueBelow = sweep <= 180;
    const double below = sweep > 180 ? std::sin(qDegreesToRadians((sweep - 180) / 2.0)) : 0.0;
    const double room = valueBelow ? kHub + 4 + kValueBoxHeight : 0;
    const double wide = sweep >= 180 ? 1.0 : std::sin(qDegreesToRadians(sweep / 2.0));
    double radius = std::min(face.width() / 2 / wide, (face.height() - room) / (1.0 + below));
    if (sweep < 180) {
        // A narrow arc: its ends lie lower than its top by r (1 - cos).
        const double drop = 1.0 - std::cos(qDegreesToRadians(sweep / 2.0));
        radius =
            std::min(face.width() / 2 / wide, (face.height() - room) / std::max(drop, 0.35) * 0.6);
        radius = std::min(radius, face.height() - room);
    }
    radius = std::max(radius, 10.0);
    const double top = face.top() + (face.height() - room - radius * (1.0 + below)) / 2;
    const QPointF centre(face.center().x(), std::max(face.top(), top) + radius);
    const QRectF arcRect(centre.x() - radius + kBand / 2, centre.y() - radius + kBand / 2,
                         2 * radius - kBand, 2 * radius - kBand);

    const TAbSectorSettings& s = SectorSettings;
    const std::array<std::array<int, 2>, 3> sectors = {
        {{s.Sector1From, s.Sector1To}, {s.Sector2From, s.Sector2To}, {s.Sector3From, s.Sector3To}}};
    const std::array<TColor, 3> colors = {s.Sector1Color, s.Sector2Color, s.Sector3Color};
    for (std::size_t i = 0; i < sectors.size(); ++i) {
        const int from = std::clamp(sectors[i][0], 0, 1000);
        const int to = std::clamp(sectors[i][1], 0, 1000);
        if (to <= from) continue;
        QPen pen(ColorFromTColor(colors[i]), kBand);
        pen.setCapStyle(Qt::FlatCap);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        const double a = start - sweep * from / 1000.0;
        painter.drawArc(arcRect, int(std::lround(a * 16)),
                        int(std::lround(-sweep * (to - from) / 1000.0 * 16)));
    }
    QColor scaleColor = ColorFromTColor(ScaleSettings.Font.color);
    if (!scaleColor.isValid()) scaleColor = Qt::black;
    painter.setPen(QPen(scaleColor, 1));
    const double tickOuter = radius - kBand;
    if (ScaleSettings.DrawLine) {
        const QRectF line(centre.x() - tickOuter, centre.y() - tickOuter, 2 * tickOuter,
                          2 * tickOuter);
        painter.drawArc(line, int(start * 16), int(-sweep * 16));
    }
    const int steps = std::max(1, ScaleSettings.Steps);
    const int sub = std::max(1, ScaleSettings.SubSteps);
    for (int i = 0; i <= steps * sub; ++i) {
        const double a = start - sweep * i / (steps * sub);
        const double length = i % sub == 0 ? kMajor : kMinor;
        painter.setPen(QPen(scaleColor, i % sub == 0 ? 1.5 : 1));
        painter.drawLine(OnCircle(centre, tickOuter, a), OnCircle(centre, tickOuter - length, a));
    }
    // Numbers inside the ticks, as far out as their size allows, never over
    // the hub and never touching each other.
    const QFont font = FontFromDesc(ScaleSettings.Font);
    painter.setFont(font);
    painter.setPen(scaleColor);
    const QSizeF label = ScaleLabelSize(*this);
    const double half = std::hypot(label.width(), label.height()) / 2;
    const double labelRadius = tickOuter - kMajor - 2 - half * 0.9;
    if (labelRadius > kHub + half) {
        const double spacing = qDegreesToRadians(sweep / steps) * labelRadius;
        int stride = LabelStride(spacing, label.width(), steps);
        if (sweep >= 360 - sweep / steps) stride = std::max(stride, 1);
        for (int i = 0; i <= steps; i += stride) {
            // A full circle would put the first and last number on one spot.
            if (sweep >= 359 && i == steps) break;
            const QPointF p = OnCircle(centre, labelRadius, start - sweep * i / steps);
            const QRectF box(p.x() - label.width() / 2 - 1, p.y() - label.height() / 2,
                             label.width() + 2, label.height());
            painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, ScaleLabel(*this, i));
        }
    }

    // The unit above the hub, the value below it.
    const double pointerLength = tickOuter - 2;
    if (Options & opUnit && !SignalSettings.ValueUnit.isEmpty()) {
        const QFont unitFont = FontFromDesc(ScaleSettings.Font);
        painter.setFont(unitFont);
        painter.setPen(scaleColor);
        const double h = QFontMetricsF(unitFont).height();
        const double y = centre.y() - std::max(kHub + 2 + h, labelRadius * 0.45);
        painter.drawText(QRectF(centre.x() - radius, y - h / 2, 2 * radius, h), Qt::AlignCenter,
                         SignalSettings.ValueUnit);
    }
    if (Options & opValue) {
        // Beyond a half circle the box sits in the gap between the arc's
        // ends, under the lowest numbers.
        const double w = valueBelow ? std::min(face.width() - 4, std::max(48.0, radius))
                                    : std::min(face.width() - 4, std::max(40.0, radius * 0.75));
        const double lowest = labelRadius * 0.71 + label.height() / 2 + 2;
        const double y = valueBelow ? centre.y() + kHub + 4
                                    : centre.y() + std::max({radius * 0.42, lowest, kHub + 3});
        PaintValueBox(painter, QRectF(centre.x() - w / 2, y, w, kValueBoxHeight).toAlignedRect(),
                      false);
    }
    DrawArrow(painter, centre, pointerLength, PointerAngle(), ArrowSettings.Shape,
              ColorFromTColor(ArrowSettings.ColorBrush));
    painter.setPen(QPen(QColor(40, 40, 40), 1));
    painter.setBrush(ColorFromTColor(ArrowSettings.ColorCP1Brush));
    painter.drawEllipse(centre, kHub, kHub);
}

}  // namespace tervane

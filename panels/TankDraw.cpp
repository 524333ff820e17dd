// The tank: a vessel of its style filled to the value, its scale beside it.
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "panels/AbIndicatorsU.h"
#include "panels/LinearScaleDraw.h"

namespace tervane {

namespace {

// Shared by VesselRect, which keeps this strip free, and PaintBody, which draws the box in it.
constexpr int kValueBoxHeight = 20;

}  // namespace

// Takes the room for name, value box and scale off the control in turn; what remains is the
// vessel. The scale comes last because its depth is cut from the side that the style leaves for
// it.
QRect TAbTank::VesselRect() const {
    QRect vessel = rect().adjusted(2, 2, -2, -2);
    if (Options & opName1 && !SignalSettings.Name1.isEmpty())
        vessel.setTop(QFontMetrics(FontFromDesc(Font)).height() + 4);
    // In a control 100 pixels high the bottom moves from 97 to 74, and PaintBody's box starts at
    // 78, so three rows stay free between them.
    if (Options & opValue) vessel.setBottom(vessel.bottom() - kValueBoxHeight - 3);
    const QSizeF label = ScaleLabelSize(*this);
    if (TankSettings.Style == tsHorizontal) {
        // The level runs across: the scale lies under the vessel.
        const int half = int(std::ceil(label.width() / 2));
        vessel.adjust(half, 0, -half, 0);
        const int depth = int(std::ceil(LinearScaleDepth(*this, false)));
        // However deep the scale is, the vessel keeps nine rows, since QRect's bottom is
        // inclusive.
        vessel.setBottom(std::max(vessel.top() + 8, vessel.bottom() - depth - 2));
        return vessel;
    }
    // Half a label stays free above and below, leaving room for numbers centred on the ends of the
    // scale.
    const int half = int(std::ceil(label.height() / 2));
    vessel.adjust(0, half, 0, -half);
    const int depth = int(std::ceil(LinearScaleDepth(*this, true)));
    vessel.setRight(std::max(vessel.left() + 8, vessel.right() - depth - 2));
    return vessel;
}

QRect TAbTank::LiquidRect(const QRect& vessel) const {
    const double f = Fraction();
    if (TankSettings.Style == tsHorizontal) {
        const int w = int(std::lround(vessel.width() * f));
        return QRect(vessel.left(), vessel.top(), w, vessel.height());
    }
    const int h = int(std::lround(vessel.height() * f));
    // The liquid stands on the vessel's floor; the 1 makes up for QRect's inclusive bottom. With
    // top 10, height 80 and a fraction of 0.25, h is 20 and rows 70 to 89 are filled.
    return QRect(vessel.left(), vessel.bottom() + 1 - h, vessel.width(), h);
}

void TAbTank::PaintBody(QPainter& painter, const QRect& body) {
    const QRect vessel = VesselRect();
    if (Options & opValue)
        PaintValueBox(painter,
                      QRect(body.left() + 2, body.bottom() - kValueBoxHeight - 1, body.width() - 4,
                            kValueBoxHeight),
                      Options & opUnit, &Font);  // the tank's value text is in its font
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // Half a pixel inward puts the one pixel outline on pixel centres, so antialiasing does not
    // smear it over two rows.
    const QRectF r = QRectF(vessel).adjusted(0.5, 0.5, -0.5, -0.5);
    switch (TankSettings.Style) {
        case tsEllipse:
            path.addEllipse(r);
            break;
        case tsRoundRect:
            path.addRoundedRect(r, 10, 10);
            break;
        case tsCrater: {
            // Each bottom corner moves inward by this much. Half the width is the limit, where the
            // walls meet in a point, so they cannot cross.
            const double crater = std::clamp(double(TankSettings.CraterWidth), 0.0, r.width() / 2);
            path.moveTo(r.topLeft());
            path.lineTo(r.left() + crater, r.bottom());
            path.lineTo(r.right() - crater, r.bottom());
            path.lineTo(r.topRight());
            path.closeSubpath();
            break;
        }
        case tsVertical:
        case tsHorizontal: {
            // A cylinder: rounded ends across its length.
            const double end = TankSettings.Style == tsVertical ? std::min(r.width() / 4, 12.0)
                                                                : std::min(r.height() / 4, 12.0);
            // The radius across the cylinder is half its size, which makes each end one full arch;
            // the arch's depth is a quarter of that size, at most 12: 10 for a width of 40, 12 for
            // a width of 100.
            if (TankSettings.Style == tsVertical)
                path.addRoundedRect(r, r.width() / 2, end);
            else
                path.addRoundedRect(r, end, r.height() / 2);
            break;
        }
        default:
            path.addRect(r);
            break;
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(ColorFromTColor(TankSettings.BkColor));
    painter.drawPath(path);
    // The clip gives the rectangular liquid the vessel's form and is dropped before the outline,
    // which goes on top so the liquid cannot cover it. The level follows height, not volume, also
    // in a crater.
    painter.save();
    painter.setClipPath(path);
    painter.fillRect(LiquidRect(vessel), ColorFromTColor(TankSettings.Color));
    painter.restore();
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    if (TankSettings.Style == tsHorizontal) {
        const double y = vessel.bottom() + 2 + 4;
        DrawLinearScale(painter, *this, QLineF(vessel.left(), y, vessel.right() + 1, y),
                        QPointF(0, 1), QRectF(body));
        return;
    }
    // The axis runs from the floor to the top edge, the same span LiquidRect fills, so the
    // liquid's surface and the scale agree.
    const double x = vessel.right() + 2 + 4;
    DrawLinearScale(painter, *this, QLineF(x, vessel.bottom() + 1, x, vessel.top()), QPointF(1, 0),
                    QRectF(body));
}

}  // namespace tervane

/*
 * Paints one geometric figure into a widget and translates shape and pen style numbers to and from
 * their names. The setters store a value, correcting bad input where needed, and call update(), so
 * several changes in a row can end in a single repaint. paintEvent then picks pen and brush from
 * the fields and takes the geometry from OutlinePath, which works it out anew from the widget's
 * size, pen and angle, so no cached path can go stale.
 */
#include "panels/ShapeWidget.h"

#include <QEnterEvent>
#include <QPainter>
#include <QTransform>
#include <algorithm>
#include <array>
#include <cmath>

#include "core/common/NameTable.h"

namespace tervane {

namespace {

// Position equals the TAdvShapeType value, stStar being 8; a new shape needs its entry at the same
// place in both, or names and shapes shift against each other.
constexpr std::array<const char*, 9> kShapeNames = {"stRectangle",   "stSquare",   "stRoundRect",
                                                    "stRoundSquare", "stEllipse",  "stCircle",
                                                    "stLine",        "stTriangle", "stStar"};
constexpr std::array<const char*, 7> kPenNames = {
    "psSolid", "psDash", "psDot", "psDashDot", "psDashDotDot", "psClear", "psInsideFrame"};

// psSolid and psInsideFrame both end in the default branch: OutlinePath insets the path for every
// visible pen, so the inside-frame style needs no pen of its own.
Qt::PenStyle QtPenStyle(TPenStyle style) {
    switch (style) {
        case psDash:
            return Qt::DashLine;
        case psDot:
            return Qt::DotLine;
        case psDashDot:
            return Qt::DashDotLine;
        case psDashDotDot:
            return Qt::DashDotDotLine;
        case psClear:
            return Qt::NoPen;
        default:
            return Qt::SolidLine;
    }
}

}  // namespace

QString AdvShapeTypeName(int type) {
    return NameAt(kShapeNames, type);
}
int AdvShapeTypeFromName(const QString& name) {
    return IndexOfName(kShapeNames, name);
}
QString PenStyleName(int style) {
    return NameAt(kPenNames, style);
}
int PenStyleFromName(const QString& name) {
    return IndexOfName(kPenNames, name);
}

TAdvShape::TAdvShape(QWidget* parent) : QWidget(parent) {
    setMouseTracking(true);
    resize(65, 65);
}

void TAdvShape::SetShapeType(TAdvShapeType type) {
    type_ = type;
    update();
}
void TAdvShape::SetPenStyle(TPenStyle style) {
    penStyle_ = style;
    update();
}
// Zero would give Qt's cosmetic pen, which is still drawn one pixel wide, while OutlinePath would
// reserve no room for it.
void TAdvShape::SetPenWidth(int width) {
    penWidth_ = std::max(1, width);
    update();
}
void TAdvShape::SetPenColor(TColor color) {
    penColor_ = color;
    update();
}
void TAdvShape::SetFillColor(TColor color) {
    fillColor_ = color;
    update();
}
void TAdvShape::SetFillColor2(TColor color) {
    fillColor2_ = color;
    update();
}
// NaN or infinity would spoil every point of the rotated path, so both count as no rotation.
void TAdvShape::SetAngle(double degrees) {
    angle_ = std::isfinite(degrees) ? degrees : 0.0;
    update();
}
void TAdvShape::SetRounding(int rounding) {
    rounding_ = std::max(0, rounding);
    update();
}

QPainterPath TAdvShape::OutlinePath() const {
    // A stroke is centred on its path, so half of it would fall outside the widget. A 65 pixel
    // wide widget with a pen of 5 gets an inset of 2.5 and a path 60 wide.
    const double inset = penStyle_ == psClear ? 0.0 : penWidth_ / 2.0;
    QRectF r = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    // The equal-sided types take the shorter side and stay centred: in 100 x 60 with a pen of 1, r
    // is 99 x 59, so side is 59 and the left edge lies at 50 - 29.5 = 20.5.
    if (type_ == stSquare || type_ == stRoundSquare || type_ == stCircle) {
        const double side = std::min(r.width(), r.height());
        r = QRectF(r.center().x() - side / 2, r.center().y() - side / 2, side, side);
    }
    QPainterPath path;
    switch (type_) {
        case stRoundRect:
        case stRoundSquare:
            path.addRoundedRect(r, rounding_ / 2.0, rounding_ / 2.0);
            break;
        case stEllipse:
        case stCircle:
            path.addEllipse(r);
            break;
        case stLine:
            path.moveTo(r.left(), r.center().y());
            path.lineTo(r.right(), r.center().y());
            break;
        case stTriangle:
            path.moveTo(r.center().x(), r.top());
            path.lineTo(r.bottomRight());
            path.lineTo(r.bottomLeft());
            path.closeSubpath();
            break;
        case stStar: {
            const QPointF c = r.center();
            const double rx = r.width() / 2;
            const double ry = r.height() / 2;
            // Ten points 36 degrees apart, starting straight up; even ones lie on the full radius,
            // odd ones at 0.4 of it, which gives five tips with notches between.
            for (int i = 0; i < 10; ++i) {
                const double a = -M_PI / 2 + i * M_PI / 5;
                const double k = (i % 2 == 0) ? 1.0 : 0.4;
                const QPointF p(c.x() + std::cos(a) * rx * k, c.y() + std::sin(a) * ry * k);
                if (i == 0)
                    path.moveTo(p);
                else
                    path.lineTo(p);
            }
            path.closeSubpath();
            break;
        }
        default:
            path.addRect(r);
            break;
    }
    if (angle_ == 0) return path;
    const QPointF c = QRectF(rect()).center();
    QTransform turn;
    // QTransform applies the last added step to a point first: the centre goes to the origin, the
    // turn follows, then the way back.
    turn.translate(c.x(), c.y());
    turn.rotate(-angle_);  // counter-clockwise on screen
    turn.translate(-c.x(), -c.y());
    const QPainterPath turned = turn.map(path);
    // The turned shape keeps its proportions and shrinks until it fits the
    // control, which would otherwise cut its corners off.
    const QRectF room = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    // A 99 x 39 outline turned by 90 degrees measures 39 x 99, so the height decides and k becomes
    // 39 / 99, about 0.39. The tests for a positive size keep a flat line from causing a division
    // by zero.
    const QRectF bounds = turned.boundingRect();
    double k = 1.0;
    if (bounds.width() > room.width() && bounds.width() > 0)
        k = std::min(k, room.width() / bounds.width());
    if (bounds.height() > room.height() && bounds.height() > 0)
        k = std::min(k, room.height() / bounds.height());
    if (k >= 1.0) return turned;
    QTransform fit;
    fit.translate(c.x(), c.y());
    fit.scale(k, k);
    fit.translate(-c.x(), -c.y());
    return fit.map(turned);
}

void TAdvShape::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(ColorFromTColor(penColor_), penWidth_, QtPenStyle(penStyle_));
    painter.setPen(penStyle_ == psClear ? QPen(Qt::NoPen) : pen);
    const QColor fill = ColorFromTColor(fillColor_);
    if (!fill.isValid()) {
        painter.setBrush(Qt::NoBrush);
    } else if (fillColor2_ != kClNone) {
        // The gradient runs down the widget, not along the shape: only the path is rotated, so the
        // colours stay vertical at any angle.
        QLinearGradient gradient(rect().topLeft(), rect().bottomLeft());
        gradient.setColorAt(0, fill);
        gradient.setColorAt(1, ColorFromTColor(fillColor2_));
        painter.setBrush(gradient);
    } else {
        painter.setBrush(fill);
    }
    painter.drawPath(OutlinePath());
}

void TAdvShape::enterEvent(QEnterEvent* event) {
    if (OnMouseEnter) OnMouseEnter(this);
    event->accept();
}

void TAdvShape::leaveEvent(QEvent* event) {
    if (OnMouseLeave) OnMouseLeave(this);
    event->accept();
}

}  // namespace tervane

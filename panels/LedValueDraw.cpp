// The value indicator, the value boxes of the other kinds, and the LED.
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "panels/AbIndicatorsU.h"

namespace tervane {

// Fills the box first and then draws its edge rings inside it. An invisible bevel draws nothing,
// yet MeterFace still insets by its spacing and width.
void DrawBevel(QPainter& painter, const QRect& rect, const TAbBevel& bevel) {
    if (!bevel.Visible) return;
    const QColor fill = ColorFromTColor(bevel.Color);
    // The gradient needs both ends. With only one of them set, the plain colour is used.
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
    // Each pass draws a ring one pixel further in, so a thick bevel eats into the box and never
    // grows outside it.
    for (int i = 0; i < bevel.Width; ++i) {
        const QRect r = rect.adjusted(i, i, -i - 1, -i - 1);
        painter.setPen(topLeft);
        painter.drawLine(r.topLeft(), r.topRight());
        painter.drawLine(r.topLeft(), r.bottomLeft());
        // Drawn after the light side, so the two corners both pairs share end up in the bottom
        // right colour.
        painter.setPen(bottomRight);
        painter.drawLine(r.bottomLeft(), r.bottomRight());
        painter.drawLine(r.topRight(), r.bottomRight());
    }
}

// Shared by all kinds that show a number. A null font means FontValue; the box is drawn even where
// the unit has to be dropped.
void TAbAnalogIndicator::PaintValueBox(QPainter& painter, const QRect& box, bool withUnit,
                                       const TFontDesc* font) const {
    const TFontDesc& valueFont = font ? *font : FontValue;
    DrawBevel(painter, box, BevelValue);
    // A text too wide for the box loses its unit, then shrinks down to 6
    // points; a number is never cut.
    const QRect room = box.adjusted(2, 0, -2, 0);
    QString text = ValueText();
    QFont shown = FontFromDesc(valueFont);
    const QString unit = SignalSettings.ValueUnit;
    // The unit is measured at the full font size, before any shrinking, so it never makes the
    // number smaller. A box 64 wide leaves 60 pixels for the number, a space and the unit.
    if (withUnit && !unit.isEmpty() &&
        QFontMetricsF(shown).horizontalAdvance(text + QLatin1Char(' ') + unit) <= room.width())
        text += QLatin1Char(' ') + unit;
    // Half a point at a time; the lower bound turns a step from 6.3 into 6.0, which ends the loop.
    // A font sized in pixels reports -1 point and is left as it is.
    while (shown.pointSizeF() > 6 && QFontMetricsF(shown).horizontalAdvance(text) > room.width())
        shown.setPointSizeF(std::max(6.0, shown.pointSizeF() - 0.5));
    painter.setFont(shown);
    painter.setPen(FontColor(valueFont));
    painter.drawText(room, Qt::AlignCenter | Qt::TextSingleLine, text);
}

// Cuts the strip off the caller's area, so it has to run before the caller lays out anything else.
// With a bottom row of 99 the box takes rows 80 to 99 and the area ends at 76, three free rows
// above the box.
void TAbAnalogIndicator::PaintValueBoxBelow(QPainter& painter, QRect& area) const {
    if (!(Options & opValue)) return;
    constexpr int kValueBoxHeight = 20;
    PaintValueBox(
        painter,
        QRect(area.left(), area.bottom() - kValueBoxHeight + 1, area.width(), kValueBoxHeight),
        Options & opUnit);
    area.setBottom(area.bottom() - kValueBoxHeight - 3);
}

void TAbValueInd::PaintBody(QPainter& painter, const QRect& body) {
    PaintValueBox(painter, body.adjusted(1, 1, -1, -1), Options & opUnit);
}

void TAbLED::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int w = led_.Width;
    const int h = led_.Height;
    QRect ledRect;
    QRect textRect;
    // The spacing only counts when there is a caption to keep away from.
    const int textSpace = caption_.isEmpty() ? 0 : spacing_;
    switch (position_) {
        // The position names the side the LED is on, and the caption gets the rest. In a widget
        // 100 wide, an LED of 16 with spacing 4 puts the text at 20, 80 wide.
        case lpLeft:
            ledRect = QRect(0, (height() - h) / 2, w, h);
            textRect = QRect(w + textSpace, 0, width() - w - textSpace, height());
            break;
        case lpRight:
            ledRect = QRect(width() - w, (height() - h) / 2, w, h);
            textRect = QRect(0, 0, width() - w - textSpace, height());
            break;
        // The LED stays one pixel off the edge here, and the 2 in the text rectangle is that pixel
        // and one more below the LED.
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
    // Half a pixel in on each side puts the one pixel pen on pixel centres; otherwise antialiasing
    // would smear it over two rows.
    const QRectF r = QRectF(ledRect).adjusted(0.5, 0.5, -0.5, -0.5);
    // Stays empty for the round and rectangular shapes, which draw themselves; the others only
    // collect their points here and are drawn after the switch.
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
            // At a width of 12 the top edge runs from 0 to 4 and the bottom edge from 8 to 12.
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

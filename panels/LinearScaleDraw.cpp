/*
 * Draws the straight scale of the analog indicators and the bodies of the bars, the thermometer
 * and the linear meters around it. Each body first takes the value box out of its room where one
 * is shown, then measures the numbers to learn how much space the scale needs, and places its bar,
 * tube or axis in what is left. Fraction() sets the length of the fill or the place of the
 * pointer, and the scale's axis is laid along the same stretch, so that both agree. Nothing is
 * kept between paints: the whole layout is worked out again from the settings.
 */
#include "panels/LinearScaleDraw.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <array>
#include <cmath>

#include "panels/AbIndicatorsU.h"

namespace tervane {

namespace {

// Pixels across the axis. LinearScaleDepth adds these up and DrawLinearScale draws with them, so
// the room reserved and the room used change together.
constexpr double kSectorWidth = 4;
constexpr double kMajorTick = 7;
constexpr double kMinorTick = 4;
constexpr double kLabelGap = 2;

// Ticks and axis take the colour of the scale's numbers, or black where that gives no valid
// colour.
QColor ScaleColor(const TAbAnalogIndicator& c) {
    const QColor color = ColorFromTColor(c.ScaleSettings.Font.color);
    return color.isValid() ? color : QColor(Qt::black);
}

}  // namespace

// Steps run from 0 to the step count, both ends included. From -10 to 10 in 4 steps, step 1 gives
// -5. A range that falls from ValueFrom to ValueTo works the same way.
QString ScaleLabel(const TAbAnalogIndicator& c, int step) {
    const int steps = std::max(1, c.ScaleSettings.Steps);
    const double from = c.SignalSettings.ValueFrom;
    const double to = c.SignalSettings.ValueTo;
    double value = from + (to - from) * step / steps;
    // Rounding can leave a tiny remainder where zero is meant, which could print as a negative
    // zero or a stray exponent. The limit grows with the range but is not below 1e-9.
    if (std::fabs(value) < 1e-9 * std::max(1.0, std::fabs(to - from))) value = 0;
    return FormatPicture(value, c.SignalSettings.ValueFormat);
}

// Every number is measured, as the widest need not be at either end. The height is the font's line
// height and so the same for all of them.
QSizeF ScaleLabelSize(const TAbAnalogIndicator& c) {
    const QFontMetricsF metrics(FontFromDesc(c.ScaleSettings.Font));
    double width = 0;
    for (int i = 0; i <= std::max(1, c.ScaleSettings.Steps); ++i)
        width = std::max(width, metrics.horizontalAdvance(ScaleLabel(c, i)));
    return {width, metrics.height()};
}

// One and a half spaces, so the gap grows with the font: a space of 4 pixels gives 6, a space of 1
// gives the least gap of 3.
double LabelGap(const QFont& font) {
    return std::max(3.0, QFontMetricsF(font).horizontalAdvance(QLatin1Char(' ')) * 1.5);
}

// Tries the strides from dense to sparse and returns the first whose numbers all keep apart. With
// 10 steps these are 1, 2, 5 and 10; a stride of 3 would miss the last number. No boxes give no
// numbers, and a single box runs the loop once.
std::vector<int> SpacedLabels(const std::vector<QRectF>& boxes, double gap,
                              const std::vector<QRectF>& keepOut, const QRectF& within) {
    const int steps = int(boxes.size()) - 1;
    if (steps < 0) return {};
    // A blocked number is only skipped and does not make the stride fail, so one obstacle does not
    // thin out the whole scale.
    const auto blocked = [&](int i) {
        const QRectF& box = boxes[std::size_t(i)];
        if (!within.isNull() && !within.contains(box)) return true;
        return std::any_of(keepOut.begin(), keepOut.end(), [&](const QRectF& k) {
            return k.adjusted(-gap, -gap / 2, gap, gap / 2).intersects(box);
        });
    };
    // The full gap is kept sideways but only half of it above and below. Boxes that merely touch
    // after widening do not intersect, so exactly the gap is enough.
    const auto apart = [gap](const QRectF& a, const QRectF& b) {
        return !a.adjusted(-gap, -gap / 2, gap, gap / 2).intersects(b);
    };
    for (int stride = 1; stride <= std::max(1, steps); ++stride) {
        if (steps > 0 && steps % stride != 0) continue;
        // A list that fails is thrown away with its stride, so it does no harm that the number
        // which broke the rule is still added to it.
        std::vector<int> shown;
        bool fits = true;
        for (int i = 0; i <= steps && fits; i += stride) {
            if (blocked(i)) continue;
            // The last few (on an arc the next but one can come closer than
            // the next) and the first (a round scale comes back to it).
            const std::size_t n = shown.size();
            for (std::size_t k = n > 8 ? n - 8 : 0; k < n && fits; ++k)
                fits = apart(boxes[std::size_t(shown[k])], boxes[std::size_t(i)]);
            if (n > 0)
                fits = fits && apart(boxes[std::size_t(shown.front())], boxes[std::size_t(i)]);
            shown.push_back(i);
        }
        if (fits) return shown;
    }
    // Not even the two ends fit apart: the start alone.
    if (blocked(0)) return {};
    return {0};
}

// The fixed part is 4 + 1 + 7 + 2 = 14 pixels. Beside a vertical axis the numbers add their width,
// along a horizontal one their height.
double LinearScaleDepth(const TAbAnalogIndicator& c, bool vertical) {
    const QSizeF label = ScaleLabelSize(c);
    return kSectorWidth + 1 + kMajorTick + kLabelGap + (vertical ? label.width() : label.height());
}

// The painter is saved and restored, so callers keep their own pen, brush and font. `outward` has
// to be of length 1, since it is multiplied by pixel lengths.
void DrawLinearScale(QPainter& painter, const TAbAnalogIndicator& c, const QLineF& axis,
                     const QPointF& outward, const QRectF& bounds) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF inward = -outward;
    for (const TAbSector& sector : c.SectorSettings.Sectors()) {
        // Sector limits are thousandths of the axis, so 250 lies a quarter of the way along. Empty
        // and reversed sectors are skipped.
        if (sector.to <= sector.from) continue;
        const QPointF a = axis.pointAt(sector.from / 1000.0);
        const QPointF b = axis.pointAt(sector.to / 1000.0);
        QPolygonF band;
        band << a << b << b + inward * kSectorWidth << a + inward * kSectorWidth;
        painter.setPen(Qt::NoPen);
        painter.setBrush(ColorFromTColor(sector.color));
        painter.drawPolygon(band);
    }
    const QColor color = ScaleColor(c);
    painter.setPen(QPen(color, 1));
    if (c.ScaleSettings.DrawLine) painter.drawLine(axis);
    // At least one of each, as both are divided by below. With 5 steps of 4 substeps there are 21
    // ticks, and every fourth from the first is a major one.
    const int steps = std::max(1, c.ScaleSettings.Steps);
    const int sub = std::max(1, c.ScaleSettings.SubSteps);
    for (int i = 0; i <= steps * sub; ++i) {
        const QPointF p = axis.pointAt(double(i) / (steps * sub));
        const double length = i % sub == 0 ? kMajorTick : kMinorTick;
        painter.drawLine(p, p + outward * length);
    }
    const QFont font = FontFromDesc(c.ScaleSettings.Font);
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    const QSizeF label = ScaleLabelSize(c);
    // Taken from the side the numbers lie on, which for a straight scale is across the axis.
    const bool vertical = std::fabs(outward.x()) > std::fabs(outward.y());
    // Boxes are first pushed inside `bounds` and then tested against `bounds` widened by half a
    // pixel, so that rounding does not drop a number lying right on the edge.
    std::vector<QRectF> boxes;
    for (int i = 0; i <= steps; ++i) {
        const QPointF p = axis.pointAt(double(i) / steps) + outward * (kMajorTick + kLabelGap);
        const double w = metrics.horizontalAdvance(ScaleLabel(c, i));
        if (vertical) {
            // std::clamp needs its upper limit not to be below the lower one; the inner max keeps
            // that true when the bounds are lower than a number.
            const double top = std::clamp(p.y() - label.height() / 2, bounds.top(),
                                          std::max(bounds.top(), bounds.bottom() - label.height()));
            // Left of the axis the box ends at the tick, so numbers of different widths line up on
            // their right.
            boxes.emplace_back(outward.x() > 0 ? p.x() : p.x() - w, top, w, label.height());
        } else {
            const double left = std::clamp(p.x() - w / 2, bounds.left(),
                                           std::max(bounds.left(), bounds.right() - w));
            boxes.emplace_back(left, outward.y() > 0 ? p.y() : p.y() - label.height(), w,
                               label.height());
        }
    }
    // A number wider than the control is left out rather than cut.
    for (int i : SpacedLabels(boxes, LabelGap(font), {}, bounds.adjusted(-0.5, -0.5, 0.5, 0.5)))
        painter.drawText(boxes[std::size_t(i)], Qt::AlignCenter | Qt::TextSingleLine,
                         ScaleLabel(c, i));
    painter.restore();
}

}  // namespace tervane

// ---- bars, thermometer and linear meters ----

namespace tervane {

namespace {

// For the boxes placed by the bodies below. PaintValueBoxBelow has a height of its own, which has
// to be changed separately.
constexpr int kValueBoxHeight = 20;
constexpr int kValueBoxWidth = 64;

// The inner face of a meter inside its two bevels.
QRect MeterFace(QPainter& painter, const TAbAnalogIndicator& c, const QRect& outer) {
    // The outer bevel comes first because its fill would cover the inner one.
    DrawBevel(painter, outer, c.BevelOuter);
    // Counted whether or not the bevel is visible: spacing 2 and width 1 take 3 pixels from each
    // side.
    const int inset = c.BevelOuter.Spacing + c.BevelOuter.Width;
    const QRect inner = outer.adjusted(inset, inset, -inset, -inset);
    DrawBevel(painter, inner, c.BevelInner);
    const int pad = c.BevelInner.Spacing + c.BevelInner.Width;
    return inner.adjusted(pad, pad, -pad, -pad);
}

// A bar fills the room beside its scale and is never thinner than its
// minimum, which may push the scale aside; never beyond the whole `area`.
int BarThickness(int room, int area, int minimum) {
    // Room 10, minimum 15 and area 40 give 15; with an area of 12 they give 12. A negative room
    // ends at 6 or the minimum, and an area of nothing still gives 1.
    return std::max(1, std::min(std::max({room, minimum, 6}), area));
}

// A triangle with its point at `tip` and its base centred on `back`. The two must differ, as their
// distance is divided by; the meters keep them at least 6 pixels apart.
void DrawPointer(QPainter& painter, const QPointF& tip, const QPointF& back, double halfWidth,
                 TColor color) {
    const QLineF along(tip, back);
    // A vector of length 1 across the pointer. For a tip at (50, 10) and a back at (50, 30) it is
    // (-1, 0), and a half width of 5 puts the base corners at x 45 and 55.
    const QPointF n = QPointF(-(back.y() - tip.y()), back.x() - tip.x()) / along.length();
    QPolygonF pointer;
    pointer << tip << back + n * halfWidth << back - n * halfWidth;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(ColorFromTColor(color));
    painter.drawPolygon(pointer);
}

}  // namespace

// Lays the bar above its scale and the value box, if shown, to the right of both. The box goes
// first, since it narrows the area for everything after it.
void TAbHBar::PaintBody(QPainter& painter, const QRect& body) {
    QRect area = body.adjusted(2, 2, -2, -2);
    if (Options & opValue) {
        PaintValueBox(painter,
                      QRect(area.right() - kValueBoxWidth + 1, area.top(), kValueBoxWidth,
                            std::min(area.height(), kValueBoxHeight)),
                      Options & opUnit);
        area.setRight(area.right() - kValueBoxWidth - 4);
    }
    // Room for half the first number left of the bar, so it need not be
    // pushed towards the second.
    const QFontMetricsF metrics(FontFromDesc(ScaleSettings.Font));
    const int firstHalf = int(std::ceil(metrics.horizontalAdvance(ScaleLabel(*this, 0)) / 2));
    // The first number is centred on the bar's left end. Two pixels of its half are there already
    // as the margin of the body, so a number 30 wide moves the bar by 13, but at most by a quarter
    // of the width.
    area.setLeft(area.left() + std::clamp(firstHalf - 2, 0, area.width() / 4));
    const int depth = int(std::ceil(LinearScaleDepth(*this, false)));
    const int thickness =
        BarThickness(area.height() - depth - 1, area.height(), BarSettings.minWidth);
    // Bar and scale are centred as one block. If they are too high together, the block starts at
    // the top and the scale is what runs over.
    const int top = area.top() + std::max(0, (area.height() - depth - thickness) / 2);
    const QRect bar(area.left(), top, area.width(), thickness);
    painter.fillRect(bar, ColorFromTColor(BarSettings.BkColor));
    const int w = int(std::lround(bar.width() * Fraction()));
    painter.fillRect(QRect(bar.left(), bar.top(), w, bar.height()),
                     ColorFromTColor(BarSettings.Color));
    // The axis lies one sector width below the bar, so the coloured sectors fill exactly the strip
    // between them.
    const double y = bar.bottom() + 1 + kSectorWidth;
    // QRect::right() is the last pixel inside, so the axis ends one further on, where a full bar
    // ends.
    DrawLinearScale(painter, *this, QLineF(bar.left(), y, bar.right() + 1, y), QPointF(0, 1),
                    QRectF(body));
}

// The upright counterpart of the horizontal bar. BarSettings.minHeight gives the least thickness
// here, measured across the column.
void TAbVBar::PaintBody(QPainter& painter, const QRect& body) {
    QRect area = body.adjusted(2, 2, -2, -2);
    PaintValueBoxBelow(painter, area);
    const int half = int(std::ceil(ScaleLabelSize(*this).height() / 2));
    // The first and last numbers are centred on the column's ends, so half a line is kept free at
    // both.
    area.adjust(0, half, 0, -half);
    const int depth = int(std::ceil(LinearScaleDepth(*this, true)));
    const int thickness =
        BarThickness(area.width() - depth - 4, area.width(), BarSettings.minHeight);
    const int left = area.left() + std::max(0, (area.width() - depth - thickness) / 2);
    const QRect column(left, area.top(), thickness, area.height());
    painter.fillRect(column, ColorFromTColor(BarSettings.BkColor));
    const int h = int(std::lround(column.height() * Fraction()));
    // The fill grows upwards from the bottom: in a column of 100 rows starting at 0, a fraction of
    // 0.3 fills rows 70 to 99.
    painter.fillRect(QRect(column.left(), column.bottom() + 1 - h, column.width(), h),
                     ColorFromTColor(BarSettings.Color));
    const double x = column.right() + 1 + kSectorWidth;
    // The axis is given from bottom to top, which puts ValueFrom at the bottom.
    DrawLinearScale(painter, *this, QLineF(x, column.bottom() + 1, x, column.top()), QPointF(1, 0),
                    QRectF(body));
}

void TAbThermometer::PaintBody(QPainter& painter, const QRect& body) {
    QRect area = body.adjusted(2, 2, -2, -2);
    PaintValueBoxBelow(painter, area);
    painter.setRenderHint(QPainter::Antialiasing);
    const int half = int(std::ceil(ScaleLabelSize(*this).height() / 2));
    const int depth = int(std::ceil(LinearScaleDepth(*this, true)));
    // A slim tube, as wide as set where that is wider.
    const int tube = BarThickness(area.width() / 8, area.width() - depth, BarSettings.minHeight);
    // The bulb follows the tube: a tube of 10 gets a bulb of 24.
    const int bulb = tube * 2 + 4;
    // Bulb and scale are centred together, but the bulb does not start left of the area. An area
    // of 120 with a depth of 40 and a bulb of 24 puts the centre 40 from the left.
    const int cx = area.left() + std::max(bulb / 2, (area.width() - depth - bulb) / 2 + bulb / 2);
    const QRect bulbRect(cx - bulb / 2, area.bottom() - bulb + 1, bulb, bulb);
    // The scale runs from just above the bulb to the tube's top.
    const int scaleBottom = bulbRect.top() - 2;
    const int scaleTop = area.top() + half;
    // The tube runs down to the middle of the bulb, so that its rounded lower end is hidden once
    // the bulb is drawn over it.
    const QRect column(cx - tube / 2, scaleTop - 2, tube, bulbRect.top() - scaleTop + 2 + bulb / 2);
    painter.setPen(QPen(Qt::darkGray, 1));
    painter.setBrush(ColorFromTColor(BarSettings.BkColor));
    painter.drawRoundedRect(column, tube / 2.0, tube / 2.0);
    // Measured from the middle of the bulb. The second part is the fixed stretch up to the scale's
    // start, 14 pixels for a bulb of 24, so a fraction of 0 stands at the first tick and not at
    // the bulb.
    const int h = int(std::lround((scaleBottom - scaleTop) * Fraction())) +
                  (bulbRect.top() + bulb / 2 - scaleBottom);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ColorFromTColor(BarSettings.Color));
    // Two pixels narrower on each side, which leaves the tube's outline showing.
    painter.drawRect(
        QRectF(column.left() + 2, bulbRect.top() + bulb / 2 - h, column.width() - 4, h));
    // The bulb is drawn last, in the value's colour still set as the brush, and covers the joint
    // with the tube.
    painter.setPen(QPen(Qt::darkGray, 1));
    painter.drawEllipse(bulbRect);
    // The scale ends above the bulb, so it may stand nearer to the tube than the bulb's outer
    // edge.
    const double x = std::max(column.right(), bulbRect.right() - tube / 2) + 3 + kSectorWidth;
    DrawLinearScale(painter, *this, QLineF(x, scaleBottom, x, scaleTop), QPointF(1, 0),
                    QRectF(body));
}

// Numbers on top, the pointer below the axis, and a strip at the bottom for value and unit. That
// strip is reserved even when neither is shown.
void TAbHMeter::PaintBody(QPainter& painter, const QRect& body) {
    const QRect face = MeterFace(painter, *this, body.adjusted(1, 1, -1, -1));
    const QSizeF label = ScaleLabelSize(*this);
    const QFontMetrics unitMetrics(FontFromDesc(FontUnit));
    const int bottomRoom = std::max(kValueBoxHeight, unitMetrics.height()) + 2;
    // Half the widest number has to fit beyond each end of the axis.
    const double inset = std::max(6.0, label.width() / 2 + 2);
    const double axisY = face.top() + 2 + label.height() + kLabelGap + kMajorTick;
    const QLineF axis(face.left() + inset, axisY, face.right() - inset, axisY);
    DrawLinearScale(painter, *this, axis, QPointF(0, -1), QRectF(face));
    // Taken from the same axis the scale is drawn on, so the pointer cannot drift from the ticks.
    const double x = axis.pointAt(Fraction()).x();
    const double pointerTop = axisY + kSectorWidth + 1;
    // On a low face the pointer keeps 6 pixels and reaches into the bottom strip.
    const double pointerBottom = std::max(pointerTop + 6, double(face.bottom() - bottomRoom));
    DrawPointer(painter, QPointF(x, pointerTop), QPointF(x, pointerBottom), 5,
                ScaleSettings.PointerColor);
    const QRect bottom(face.left() + 2, face.bottom() - bottomRoom + 2, face.width() - 4,
                       bottomRoom - 2);
    // The box shows the number alone, because the unit has its own font and place at the right of
    // the strip.
    if (Options & opValue)
        PaintValueBox(painter, QRect(bottom.left(), bottom.top(), kValueBoxWidth, bottom.height()),
                      false);
    if (Options & opUnit && !SignalSettings.ValueUnit.isEmpty()) {
        painter.setFont(FontFromDesc(FontUnit));
        painter.setPen(FontColor(FontUnit));
        painter.drawText(bottom, Qt::AlignRight | Qt::AlignVCenter, SignalSettings.ValueUnit);
    }
}

// Unlike in the horizontal meter, the value box lies outside the bevels: it is taken off before
// MeterFace draws them, and it carries the unit itself.
void TAbVMeter::PaintBody(QPainter& painter, const QRect& body) {
    QRect outer = body.adjusted(1, 1, -1, -1);
    if (Options & opValue) {
        PaintValueBox(painter,
                      QRect(outer.left(), outer.bottom() - kValueBoxHeight + 1, outer.width(),
                            kValueBoxHeight),
                      Options & opUnit);
        outer.setBottom(outer.bottom() - kValueBoxHeight - 3);
    }
    const QRect face = MeterFace(painter, *this, outer);
    const QSizeF label = ScaleLabelSize(*this);
    const double inset = label.height() / 2 + 2;
    // Numbers too wide for the face give way to the scale and pointer.
    const double axisX = std::min(face.left() + 2 + label.width() + kLabelGap + kMajorTick,
                                  face.right() - kSectorWidth - 12.0);
    // From bottom to top, with half a number's height and 2 pixels kept free at each end.
    const QLineF axis(axisX, face.bottom() - inset, axisX, face.top() + inset);
    DrawLinearScale(painter, *this, axis, QPointF(-1, 0), QRectF(face));
    const double y = axis.pointAt(Fraction()).y();
    const double pointerLeft = axisX + kSectorWidth + 1;
    // The pointer reaches across the face, as the horizontal meter's does.
    const double pointerRight = std::max(pointerLeft + 6, double(face.right() - 4));
    // The tip is at the axis side, just past the sectors, and the base at the right of the face.
    DrawPointer(painter, QPointF(pointerLeft, y), QPointF(pointerRight, y), 5,
                ScaleSettings.PointerColor);
}

}  // namespace tervane

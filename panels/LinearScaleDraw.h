#pragma once

#include <QLineF>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <vector>

class QFont;
class QPainter;

namespace tervane {

class TAbAnalogIndicator;

// The scale of the analog indicators: colour sectors along the axis, major
// ticks with numbers in the scale font, minor ticks between them.

// The number of a major tick, in the value's format.
QString ScaleLabel(const TAbAnalogIndicator& c, int step);
// The widest and the tallest number of the scale.
QSizeF ScaleLabelSize(const TAbAnalogIndicator& c);
// The pixels kept free between two numbers of a scale in `font`.
double LabelGap(const QFont& font);
// Which numbers of a scale are drawn, given the box of each major tick's
// number: every stride-th, for the smallest stride that divides the steps
// (so the last number stays) and keeps `gap` pixels between neighbours.
// A number near one of the `keepOut` boxes, or not inside `within` (where
// given), is left out.
std::vector<int> SpacedLabels(const std::vector<QRectF>& boxes, double gap,
                              const std::vector<QRectF>& keepOut = {},
                              const QRectF& within = QRectF());

// A straight scale: `axis` runs from ValueFrom to ValueTo; ticks and numbers
// lie on the side `outward` points to (a unit vector), the sectors on the
// other side of the axis.
// Numbers are kept inside `bounds`.
void DrawLinearScale(QPainter& painter, const TAbAnalogIndicator& c, const QLineF& axis,
                     const QPointF& outward, const QRectF& bounds);
// The room a straight scale takes across its axis: sectors, ticks and numbers.
double LinearScaleDepth(const TAbAnalogIndicator& c, bool vertical);

}  // namespace tervane

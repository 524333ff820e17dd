#pragma once

#include <QLineF>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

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
// Every how many major ticks a number fits without touching the next one,
// for ticks `spacing` pixels apart and labels `extent` pixels long.
int LabelStride(double spacing, double extent, int steps);

// A straight scale: `axis` runs from ValueFrom to ValueTo; ticks and numbers
// lie on the side `outward` points to (a unit vector), the sectors on the
// other side of the axis.
// Numbers are kept inside `bounds`.
void DrawLinearScale(QPainter& painter, const TAbAnalogIndicator& c, const QLineF& axis,
                     const QPointF& outward, const QRectF& bounds);
// The room a straight scale takes across its axis: sectors, ticks and numbers.
double LinearScaleDepth(const TAbAnalogIndicator& c, bool vertical);

}  // namespace tervane

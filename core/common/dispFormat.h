#pragma once

#include <QString>

namespace tervane {

// A channel's decimals are held as a power-of-ten divisor (1 .. 10^9); any
// other divisor counts as 100.
QString DivisorToMask(int divisor);
int DivisorToDecimals(int divisor);
int MaskToDivisor(const QString& mask);
// Formats a value with the decimals of a divisor, "C" decimal point.
QString FormatWithDivisor(double value, int divisor);

struct AxisScale {
    double minimum = 0;
    double maximum = 0;
    double increment = 0;
    QString labelMask;
};
// Widens the data range by 3 % each side (0.5 when empty) and rounds only
// the increment to 1, 2 or 5 times a power of ten.
AxisScale NiceAxisScale(double low, double high);

}  // namespace tervane

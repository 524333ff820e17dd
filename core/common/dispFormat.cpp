#include "core/common/dispFormat.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace tervane {
namespace {
constexpr std::array<int, 10> kDivisors = {1,      10,      100,      1000,      10000,
                                           100000, 1000000, 10000000, 100000000, 1000000000};
}

int DivisorToDecimals(int divisor) {
    for (size_t i = 0; i < kDivisors.size(); ++i)
        if (kDivisors[i] == divisor) return static_cast<int>(i);
    return 2;
}

QString DivisorToMask(int divisor) {
    const int decimals = DivisorToDecimals(divisor);
    return decimals == 0 ? QStringLiteral("0")
                         : QStringLiteral("0.") + QString(decimals, QLatin1Char('0'));
}

int MaskToDivisor(const QString& mask) {
    for (int divisor : kDivisors)
        if (DivisorToMask(divisor) == mask) return divisor;
    return 100;
}

QString FormatWithDivisor(double value, int divisor) {
    return QString::number(value, 'f', DivisorToDecimals(divisor));
}

AxisScale NiceAxisScale(double low, double high) {
    // A limit that is no number has no place on the axis: the other one
    // stands for both. Beyond this band the widening below would overflow.
    constexpr double kLimit = 1e306;
    if (!std::isfinite(low) && !std::isfinite(high))
        low = high = 0;
    else if (!std::isfinite(low))
        low = high;
    else if (!std::isfinite(high))
        high = low;
    low = std::clamp(low, -kLimit, kLimit);
    high = std::clamp(high, -kLimit, kLimit);

    AxisScale scale;
    double margin = std::fabs(high - low) * 0.03;
    if (margin == 0) margin = 0.5;
    scale.minimum = low - margin;
    scale.maximum = high + margin;
    double span = std::fabs(scale.maximum - scale.minimum);
    if (span == 0) {
        // 0.5 is lost beside values this large; widen by their own size.
        margin = std::max(std::fabs(low), std::fabs(high)) * 0.03;
        scale.minimum = low - margin;
        scale.maximum = high + margin;
        span = std::fabs(scale.maximum - scale.minimum);
    }
    // span is now finite and above 0, so e lies within about -324 .. 307.
    const int e = static_cast<int>(std::floor(std::log10(span)));
    const double h = std::pow(10.0, e);
    double range = 1.0;
    if (span >= 5 * h && span < 10 * h)
        range = 10 * h;
    else if (span >= 2 * h && span < 5 * h)
        range = 5 * h;
    else if (span >= h && span < 2 * h)
        range = 2 * h;
    else if (span >= 0.5 * h && span < h)
        range = h;
    scale.increment = std::fabs(range / 10);
    scale.labelMask = e > 0 ? QStringLiteral("###0.###")
                            : QStringLiteral("###") + QString::number(0.0, 'f', -e + 1);
    return scale;
}

}  // namespace tervane

/*
 * Builds readings and channel descriptions from the few fields the chart tests vary, so that a
 * series can be written in one line per point.
 */
#pragma once

#include <QString>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <vector>

#include "views/ChartFiller.h"
#include "views/MeasRec.h"

// Readings and channels for the chart model's tests and the chart widget's.
namespace tervane::test::chart {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Times are in days: kT0 + 60 * kSecond is one minute after noon of day 46000.
constexpr double kSecond = 1.0 / 86400.0;
constexpr double kT0 = 46000.5;

inline TmeasRec Reading(std::int32_t number, double t, double value, std::uint32_t status = 0) {
    TmeasRec r;
    r.channelNumber = number;
    r.valid = 1;
    r.time = t;
    r.value = value;
    r.status = std::int32_t(status);
    return r;
}

inline std::vector<TChartChannel> Channels(std::initializer_list<int> numbers) {
    std::vector<TChartChannel> out;
    for (int n : numbers) {
        TChartChannel c;
        // A negative number gives an absent channel that still takes its slot.
        c.present = n >= 0;
        c.number = n;
        c.title = QStringLiteral("Ch%1 [C]").arg(n);
        out.push_back(c);
    }
    return out;
}

}  // namespace tervane::test::chart

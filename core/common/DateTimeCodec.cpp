/*
 * Converts between day counts held as doubles and Qt date-times. Before the epoch the whole part
 * is negative while the fraction still counts forward, so -1.25 is 06:00 on 1899-12-29.
 * SplitDateTime and ToDateTime keep to that rule, whereas FloorDaysAndMSecs treats the value as a
 * plain number line.
 */
#include "core/common/DateTimeCodec.h"

#include <cmath>

namespace tervane {
namespace {
const QDate kEpoch(1899, 12, 30);
}

double DatePart(TDateTime value) {
    return std::trunc(value);
}
double TimePart(TDateTime value) {
    return std::fabs(value - std::trunc(value));
}

qint64 TimeOfDayMSecs(TDateTime value) {
    if (!std::isfinite(value)) return 0;
    // Rounding can give a full 86400000 just before midnight; SplitDateTime carries that into the
    // day.
    return static_cast<qint64>(std::llround(TimePart(value) * kMSecsPerDay));
}

bool IsDateTimeInRange(TDateTime value) {
    return std::isfinite(value) && value >= kMinDateTime && value < kEndDateTime;
}

bool SplitDateTime(TDateTime value, qint64& days, qint64& msecs) {
    days = 0;
    msecs = 0;
    if (!IsDateTimeInRange(value)) return false;
    days = static_cast<qint64>(DatePart(value));
    msecs = TimeOfDayMSecs(value);
    if (msecs >= static_cast<qint64>(kMSecsPerDay)) {
        msecs -= static_cast<qint64>(kMSecsPerDay);
        // The carry moves away from zero: for -1.9999999999 the day goes from -1 to -2, the next
        // calendar day in this encoding being handled by the sign.
        days += value >= 0 ? 1 : -1;
    }
    return true;
}

void FloorDaysAndMSecs(double value, qint64& days, qint64& msecs) {
    days = 0;
    msecs = 0;
    // No date and no span between two dates reaches further.
    if (!std::isfinite(value) || std::fabs(value) >= kEndDateTime) return;
    const double floor = std::floor(value);
    days = static_cast<qint64>(floor);
    // For -1.25 this gives day -2 and 64800000 ms (18 hours).
    msecs = std::llround((value - floor) * kMSecsPerDay);
}

TDateTime ToDateTime(const QDateTime& dateTime) {
    const QDateTime local = dateTime.toLocalTime();
    const double days = static_cast<double>(kEpoch.daysTo(local.date()));
    const double time = local.time().msecsSinceStartOfDay() / kMSecsPerDay;
    // Before the epoch the fraction still counts forward from midnight.
    return days >= 0 ? days + time : days - time;
}

QDateTime FromDateTime(TDateTime value) {
    qint64 days = 0, msecs = 0;
    if (!SplitDateTime(value, days, msecs)) return QDateTime();
    return QDateTime(kEpoch.addDays(days),
                     QTime::fromMSecsSinceStartOfDay(static_cast<int>(msecs)));
}

TDateTime NowDateTime() {
    return ToDateTime(QDateTime::currentDateTime());
}

TDateTime EncodeTime(int hours, int minutes, int seconds, int msecs) {
    // 01:30:00 is 5400000 ms, which gives 0.0625.
    return (((hours * 60.0 + minutes) * 60.0 + seconds) * 1000.0 + msecs) / kMSecsPerDay;
}

}  // namespace tervane

#pragma once

#include <QDateTime>

namespace tervane {

// Date-times as the server, the files and the records carry them: days since
// 1899-12-30 as a double, local time. The fraction is the time of day.
using TDateTime = double;

constexpr double kMSecsPerDay = 86400000.0;
constexpr double kSecsPerDay = 86400.0;

// The span a date can have: 0001-01-01 up to the end of 9999-12-31.
constexpr TDateTime kMinDateTime = -693593.0;
constexpr TDateTime kEndDateTime = 2958466.0;
// A finite value inside that span; anything else from outside is no time.
bool IsDateTimeInRange(TDateTime value);
// Whole days and the milliseconds of the day, rounded as the codec rounds.
// False (both 0) for a value out of range.
bool SplitDateTime(TDateTime value, qint64& days, qint64& msecs);

// Days down to the midnight at or before the value (floor) and the
// milliseconds since it, rounded: calendar arithmetic on the wall-clock value
// and on spans, where a value below 0 still counts forward from its midnight.
// The milliseconds reach a whole day only within half of one of the next
// midnight. Both 0 for a value that is not finite or beyond the date span.
void FloorDaysAndMSecs(double value, qint64& days, qint64& msecs);

TDateTime ToDateTime(const QDateTime& dateTime);
// An invalid date-time for a value out of range.
QDateTime FromDateTime(TDateTime value);
TDateTime NowDateTime();
TDateTime EncodeTime(int hours, int minutes, int seconds, int msecs = 0);
// The time of day of a value, in milliseconds rounded as the codec rounds;
// 0 for a value that is not finite.
qint64 TimeOfDayMSecs(TDateTime value);
double DatePart(TDateTime value);
double TimePart(TDateTime value);

}  // namespace tervane

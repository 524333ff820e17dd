#pragma once

#include <QDateTime>

namespace tervane {

// Date-times as the server, the files and the records carry them: days since
// 1899-12-30 as a double, local time. The fraction is the time of day.
using TDateTime = double;

constexpr double kMSecsPerDay = 86400000.0;
constexpr double kSecsPerDay = 86400.0;

TDateTime ToDateTime(const QDateTime& dateTime);
QDateTime FromDateTime(TDateTime value);
TDateTime NowDateTime();
TDateTime EncodeTime(int hours, int minutes, int seconds, int msecs = 0);
// The time of day of a value, in milliseconds rounded as the codec rounds.
qint64 TimeOfDayMSecs(TDateTime value);
double DatePart(TDateTime value);
double TimePart(TDateTime value);

}  // namespace tervane

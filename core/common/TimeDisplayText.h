#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

namespace tervane {

// The texts of the panel's time display and the value pictures of the
// indicators, kept free of widgets so they can be checked alone.

// The picture format of the indicators' value texts: "0" a digit or zero,
// "#" a digit or nothing, "." the decimal point (written as the locale's),
// anything else copied. The integer part always shows all its digits; the
// value is rounded to the decimals shown. "," counts as ".". A value that is
// not a finite number shows as "---".
QString FormatPicture(double value, const QString& picture);
// How many decimals a picture shows.
int PictureDecimals(const QString& picture);

enum TTimeSourceUnit : int { tsuSeconds = 0, tsuMinutes = 1, tsuHours = 2, tsuDays = 3 };
enum TTimeIndicate : int {
    tiS = 0,
    tiM,
    tiMS,
    tiH,
    tiHM,
    tiHMS,
    tiD,
    tiDH,
    tiDHM,
    tiDHMS,
    tiW,
    tiWD,
    tiWDH,
    tiWDHM,
    tiWDHMS,
};
enum TUnitStyle : int { usNone = 0, usShortName = 1, usFullName = 2 };

struct TTimeSplit {
    std::int32_t weeks = 0;
    std::int32_t days = 0;
    std::int32_t hours = 0;
    std::int32_t minutes = 0;
    std::int32_t seconds = 0;
    double fraction = 0;
};

// Weeks, days, hours, minutes and seconds of the fields `indicate` shows,
// each truncated toward zero; the first shown unit takes all larger ones.
// Counts beyond 32 bits saturate; a value that is not finite gives zeros.
TTimeSplit SplitTime(TTimeSourceUnit unit, TTimeIndicate indicate, double value);
// The fields joined by the separator, largest first. The value is rounded
// to the decimals of the last field before it is split, so no field ever
// shows its unit's full count (59.995 s is 01m:00.00s, never 00m:60.00s).
QString FormatTime(TTimeSourceUnit unit, TTimeIndicate indicate, double value,
                   const QString& valueFormat, bool valueUnitSpace, TUnitStyle unitStyle,
                   const QString& separator);
QString IndicateLabel(TTimeIndicate indicate, const QString& separator, TUnitStyle unitStyle);
QStringList IndicateLabels(bool upperCase, const QString& separator, TUnitStyle unitStyle);

}  // namespace tervane

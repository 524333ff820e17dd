/*
 * Turns numbers into text by a picture, and durations into fields from weeks to seconds, with
 * plain functions that keep no state. A duration is first scaled to seconds in long double;
 * FormatTime then rounds its magnitude once, splits it with SplitRounded and puts the counts
 * through FormatPicture, field by field. SplitTime is a separate path that truncates and returns
 * numbers, so its counts can differ from the shown text close to a rounding limit. The Shows
 * functions decide which fields take part, both for these two paths and for the labels.
 */
#include "core/common/TimeDisplayText.h"

#include <QLocale>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "platform/Translate.h"

namespace tervane {

namespace {

bool IsPlace(QChar c) {
    return c == QLatin1Char('0') || c == QLatin1Char('#');
}

}  // namespace

// Counts "0" and "#" alike after the first point, so "0.0#" and "0,00" both give 2. FormatTime
// rounds with this count, which has to match the decimals that FormatPicture prints later.
int PictureDecimals(const QString& pictureIn) {
    QString picture = pictureIn;
    picture.replace(QLatin1Char(','), QLatin1Char('.'));
    const qsizetype point = picture.indexOf(QLatin1Char('.'));
    if (point < 0) return 0;
    return int(std::count_if(picture.cbegin() + point + 1, picture.cend(), IsPlace));
}

// With "0.0#", 2.5 is first printed as 2.50 and then loses the zero of its optional place, while 2
// keeps one zero and gives 2.0. The sign is set aside by fabs and comes back at the end, between
// the prefix and the digits.
QString FormatPicture(double value, const QString& pictureIn) {
    if (!std::isfinite(value)) return QStringLiteral("---");
    QString picture = pictureIn;
    picture.replace(QLatin1Char(','), QLatin1Char('.'));
    const qsizetype point = picture.indexOf(QLatin1Char('.'));
    const QString intPart = point < 0 ? picture : picture.left(point);
    const QString decPart = point < 0 ? QString() : picture.mid(point + 1);

    int minInt = 0;
    for (QChar c : intPart)
        if (c == QLatin1Char('0')) ++minInt;
    int decimals = 0;
    // Ends as the position of the last "0", not as the number of zeros: "#0" after the point gives
    // 2, so both decimals stay.
    int minDecimals = 0;
    for (QChar c : decPart) {
        if (IsPlace(c)) ++decimals;
        if (c == QLatin1Char('0')) minDecimals = decimals;
    }
    // Literal text before the first and after the last placeholder is kept.
    qsizetype first = 0;
    while (first < picture.size() && !IsPlace(picture[first]) && picture[first] != '.') ++first;
    // A picture with neither a place nor a point ends up wholly in the prefix, and the number
    // follows it, rounded to a whole.
    qsizetype last = picture.size();
    while (last > first && !IsPlace(picture[last - 1]) && picture[last - 1] != '.') --last;
    const QString prefix = picture.left(first);
    const QString suffix = picture.mid(last);

    const QString digits = QString::number(std::fabs(value), 'f', decimals);
    QString whole = digits;
    QString fraction;
    if (const qsizetype p = digits.indexOf(QLatin1Char('.')); p >= 0) {
        whole = digits.left(p);
        fraction = digits.mid(p + 1);
    }
    while (fraction.size() > minDecimals && fraction.endsWith(QLatin1Char('0'))) fraction.chop(1);
    // 0.5 with "#.0" loses its leading zero here and starts with the decimal point.
    if (whole == QLatin1String("0") && minInt == 0) whole.clear();
    while (whole.size() < minInt) whole.prepend(QLatin1Char('0'));
    // The test looks at the rounded digits, so -0.001 with "0.00" shows as zero without a minus.
    const bool negative = value < 0 && std::any_of(digits.cbegin(), digits.cend(), [](QChar c) {
                              return c >= QLatin1Char('1') && c <= QLatin1Char('9');
                          });
    QString text = whole;
    if (!fraction.isEmpty()) text += QLocale().decimalPoint() + fraction;
    // Zero with "#" has lost its only digit by now and would otherwise leave no number at all.
    if (text.isEmpty()) text = QStringLiteral("0");
    return prefix + (negative ? QStringLiteral("-") : QString()) + text + suffix;
}

namespace {

// Fields from weeks (0) to seconds (4), their sizes in seconds.
constexpr std::array<long double, 5> kUnitSeconds = {604800.0L, 86400.0L, 3600.0L, 60.0L, 1.0L};
// Indexed by TTimeSourceUnit, so the order has to follow seconds, minutes, hours, days.
constexpr std::array<long double, 4> kSourceFactor = {1.0L, 60.0L, 3600.0L, 86400.0L};

// Relies on the week forms standing last in TTimeIndicate, as ShowsDays relies on its two unbroken
// ranges.
bool ShowsWeeks(int i) {
    return i >= tiW;
}
bool ShowsDays(int i) {
    return (i >= tiD && i <= tiDHMS) || (i >= tiWD && i <= tiWDHMS);
}
bool ShowsHours(int i) {
    return i == tiH || i == tiHM || i == tiHMS || i == tiDH || i == tiDHM || i == tiDHMS ||
           i == tiWDH || i == tiWDHM || i == tiWDHMS;
}
bool ShowsMinutes(int i) {
    return i == tiM || i == tiMS || i == tiHM || i == tiHMS || i == tiDHM || i == tiDHMS ||
           i == tiWDHM || i == tiWDHMS;
}
bool ShowsSeconds(int i) {
    return i == tiS || i == tiMS || i == tiHMS || i == tiDHMS || i == tiWDHMS;
}

// The positions match kUnitSeconds and the name tables in UnitName.
std::array<bool, 5> ShownFields(TTimeIndicate indicate) {
    return {ShowsWeeks(indicate), ShowsDays(indicate), ShowsHours(indicate), ShowsMinutes(indicate),
            ShowsSeconds(indicate)};
}

// A unit outside the enumeration is held to the nearer end, seconds or days, which keeps the table
// index in range.
long double SourceSeconds(TTimeSourceUnit unit, double value) {
    return (long double)value * kSourceFactor[std::size_t(std::clamp(int(unit), 0, 3))];
}

// The clamp comes before the cast because converting a floating value beyond 32 bits is undefined.
// NaN would pass through the clamp, so the caller must have checked for a finite value.
std::int32_t Saturated(long double count) {
    constexpr long double lo = std::numeric_limits<std::int32_t>::min();
    constexpr long double hi = std::numeric_limits<std::int32_t>::max();
    return std::int32_t(std::clamp(count, lo, hi));
}

QString UnitName(int field, TUnitStyle style) {
    static constexpr std::array<const char*, 5> kFull = {
        TrNoop("weeks"), TrNoop("days"), TrNoop("hours"), TrNoop("minutes"), TrNoop("seconds")};
    static constexpr std::array<const char*, 5> kShort = {TrNoop("w"), TrNoop("d"), TrNoop("h"),
                                                          TrNoop("m"), TrNoop("s")};
    if (style == usNone) return QString();
    return Tr(style == usFullName ? kFull[std::size_t(field)] : kShort[std::size_t(field)]);
}

// The counts of the shown fields of a magnitude, the last one with its
// decimals (none for a whole-count last field, which is truncated). The
// magnitude is rounded once, to the last field's resolution, and then split
// in whole steps of that resolution, so every field stays below its unit.
std::array<long double, 5> SplitRounded(long double magnitude, const std::array<bool, 5>& shown,
                                        int lastField, int decimals, bool wholeLast) {
    std::array<long double, 5> counts{};
    // For 59.996 s in minutes and seconds with two decimals, scale is 100 and steps is 6000. A
    // minute is also 6000 steps, so the split gives 1 and 0 instead of 0 and 60.
    const long double lastUnit = kUnitSeconds[std::size_t(lastField)];
    const long double scale = std::pow(10.0L, decimals);
    const long double steps =
        wholeLast ? std::floor(magnitude / lastUnit) : std::round(magnitude * scale / lastUnit);
    // Both limits keep scale and steps within a 64-bit integer, where division and remainder are
    // exact.
    if (decimals <= 9 && steps < 0x1p62L) {
        auto rest = static_cast<unsigned long long>(steps);
        const auto perLast = static_cast<unsigned long long>(scale);
        for (int f = 0; f < lastField; ++f) {
            if (!shown[std::size_t(f)]) continue;
            // Comes out whole, because each unit is a whole multiple of the smaller ones and scale
            // is a power of ten.
            const auto size =
                static_cast<unsigned long long>(kUnitSeconds[std::size_t(f)] / lastUnit * scale);
            counts[std::size_t(f)] = (long double)(rest / size);
            rest %= size;
        }
        // The last field takes whatever is left, however large: 90 minutes shown in minutes alone
        // stay 90.
        counts[std::size_t(lastField)] =
            (long double)(rest / perLast) + (long double)(rest % perLast) / scale;
        return counts;
    }
    // Far beyond any fraction's precision: whole steps of the last unit.
    long double rest = wholeLast ? steps : std::round(magnitude / lastUnit);
    for (int f = 0; f < lastField; ++f) {
        if (!shown[std::size_t(f)]) continue;
        const long double size = kUnitSeconds[std::size_t(f)] / lastUnit;
        counts[std::size_t(f)] = std::floor(rest / size);
        rest = std::fmod(rest, size);
    }
    counts[std::size_t(lastField)] = rest;
    return counts;
}

}  // namespace

// 90.25 s shown as minutes gives 1 minute and a fraction of about 0.25: the fraction belongs to
// the seconds left over, not to the last shown field.
TTimeSplit SplitTime(TTimeSourceUnit unit, TTimeIndicate indicate, double value) {
    TTimeSplit split;
    long double s = SourceSeconds(unit, value);
    if (!std::isfinite(s)) return split;
    s += 1e-20L;
    // Lowers s to the remainder, so the calls have to run from the largest unit down. Truncation
    // keeps the sign, so a negative value gives negative counts.
    const auto take = [&s](long double size) {
        const long double t = s / size;
        const long double whole = std::trunc(t);
        s = (t - whole) * size;
        return Saturated(whole);
    };
    if (ShowsWeeks(indicate)) split.weeks = take(604800.0L);
    if (ShowsDays(indicate)) split.days = take(86400.0L);
    if (ShowsHours(indicate)) split.hours = take(3600.0L);
    if (ShowsMinutes(indicate)) split.minutes = take(60.0L);
    if (ShowsSeconds(indicate)) split.seconds = Saturated(std::trunc(s));
    split.fraction = double(s - std::trunc(s));
    return split;
}

// 3725 s as hours, minutes and seconds with "00.0", short names and ":" becomes 37250 tenths, is
// split into 1, 2 and 5, and reads 01h:02m:05.0s with untranslated names and a point as the
// locale's decimal sign.
QString FormatTime(TTimeSourceUnit unit, TTimeIndicate indicate, double value,
                   const QString& valueFormat, bool valueUnitSpace, TUnitStyle unitStyle,
                   const QString& separator) {
    const long double s = SourceSeconds(unit, value);
    // No number, or no number a field could show: the "no value" text.
    if (!std::isfinite(double(s))) return FormatPicture(double(s), valueFormat);

    QString format = valueFormat;
    format.replace(QLatin1Char(','), QLatin1Char('.'));
    QString intPart = format;
    QString decPart;
    // Further points are taken out of the decimals, so the picture built for the last field has a
    // single one.
    if (const qsizetype point = format.indexOf(QLatin1Char('.')); point >= 0) {
        intPart = format.left(point);
        decPart = format.mid(point + 1).remove(QLatin1Char('.'));
        if (!decPart.isEmpty()) decPart.prepend(QLatin1Char('.'));
    }

    // The two scans below stop only at a shown field. Each value of TTimeIndicate shows at least
    // one, which is what keeps them inside the array.
    const std::array<bool, 5> shown = ShownFields(indicate);
    int firstField = 0;
    while (!shown[std::size_t(firstField)]) ++firstField;
    int lastField = 4;
    while (!shown[std::size_t(lastField)]) --lastField;
    // Days alone and weeks alone are whole counts; every other last field
    // carries the rest as its fraction.
    const bool wholeLast = indicate == tiD || indicate == tiW;
    // A whole last field is split without decimals but still printed with decPart, so 36 hours as
    // days with "0.0" shows 1 and a zero decimal.
    const int decimals = PictureDecimals(QStringLiteral("0") + decPart);
    const std::array<long double, 5> counts =
        SplitRounded(std::fabs(s), shown, lastField, wholeLast ? 0 : decimals, wholeLast);
    // Goes into every shown count, so -90 s in minutes and seconds has a minus on both fields;
    // FormatPicture drops it from a field that prints as zero.
    const long double sign = s < 0 ? -1.0L : 1.0L;

    const QString space = valueUnitSpace ? QStringLiteral(" ") : QString();
    QStringList texts;
    for (int f = firstField; f <= lastField; ++f) {
        if (!shown[std::size_t(f)]) continue;
        // The first field shows all its digits; days after weeks one digit,
        // the others two; the last field adds the decimals.
        QString picture = f == firstField ? intPart : intPart.right(f == 1 ? 1 : 2);
        if (f == lastField) picture += decPart;
        texts.append(FormatPicture(double(sign * counts[std::size_t(f)]), picture) + space +
                     UnitName(f, unitStyle));
    }
    return texts.join(separator);
}

// A label needs names, so usNone falls back to the short ones. Hours to seconds with ":" gives
// h:m:s before translation.
QString IndicateLabel(TTimeIndicate indicate, const QString& separator, TUnitStyle unitStyle) {
    const TUnitStyle names = unitStyle == usFullName ? usFullName : usShortName;
    QString label;
    const std::array<bool, 5> shown = ShownFields(indicate);
    for (int i = 0; i < 5; ++i)
        if (shown[std::size_t(i)]) label += UnitName(i, names) + separator;
    if (!separator.isEmpty() && !label.isEmpty()) label.chop(separator.size());
    return label;
}

// The position of a label in the list equals its TTimeIndicate value, so the loop has to start at
// tiS and leave no gap.
QStringList IndicateLabels(bool upperCase, const QString& separator, TUnitStyle unitStyle) {
    QStringList labels;
    for (int i = tiS; i <= tiWDHMS; ++i) {
        QString label = IndicateLabel(TTimeIndicate(i), separator, unitStyle);
        // Changes a to z and leaves other letters of a translated name as they are.
        if (upperCase)
            for (QChar& c : label)
                if (c >= QLatin1Char('a') && c <= QLatin1Char('z')) c = c.toUpper();
        labels.append(label);
    }
    return labels;
}

}  // namespace tervane

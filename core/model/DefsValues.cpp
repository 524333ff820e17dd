/*
 * Converts between text and the integers, booleans, reals and dates of the definitions. Parsers
 * report unreadable text as nullopt or as a fixed fallback (-1, false or 0), depending on the
 * function. Dates are day counts from kEpoch with the time of day as the fraction.
 */
#include "core/model/DefsValues.h"

#include <QDate>
#include <QLocale>
#include <QRegularExpression>
#include <cmath>

namespace tervane {

namespace {
const QDate kEpoch(1899, 12, 30);
}

std::optional<std::int64_t> ParseInt64Text(const QString& text) {
    bool ok = false;
    const qlonglong value = text.trimmed().toLongLong(&ok, 10);
    if (!ok) return std::nullopt;
    return static_cast<std::int64_t>(value);
}

// Keeps the low 32 bits, so 4294967297 becomes 1 and 4294967295 becomes -1, the same result as
// unreadable text.
std::int32_t IntOrMinusOne(const QString& text) {
    const auto value = ParseInt64Text(text);
    if (!value) return -1;
    return static_cast<std::int32_t>(
        static_cast<std::uint32_t>(static_cast<std::uint64_t>(*value)));
}

bool TextToBool(const QString& text) {
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) return true;
    if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) return false;
    bool ok = false;
    const double number = t.toDouble(&ok);
    return ok && number != 0;
}

double LocaleRealOrZero(const QString& text) {
    QLocale locale;
    // Without this option an en-US locale would read "1,234" as 1234; now it is refused and gives
    // 0.
    locale.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double value = locale.toDouble(text.trimmed(), &ok);
    return ok && std::isfinite(value) ? value : 0.0;
}

std::optional<double> ParseEnUsReal(const QString& text) {
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);  // C notation: point, no groups
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return value;
}

QString FormatEnUsReal(double value) {
    return QString::number(value, 'f', 2);
}

std::optional<TDateTime> ParseEnUsDateTime(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral(
        R"(^\s*(\d{1,2})/(\d{1,2})/(\d{2}|\d{4})(?:\s+(\d{1,2}):(\d{1,2})(?::(\d{1,2}))?(?:\s*([AaPp][Mm]))?)?\s*$)"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch()) return std::nullopt;
    int year = m.captured(3).toInt();
    // Two-digit years split at 50: 49 becomes 2049 and 50 becomes 1950.
    if (m.captured(3).size() == 2) year += year < 50 ? 2000 : 1900;
    const QDate date(year, m.captured(1).toInt(), m.captured(2).toInt());
    if (!date.isValid()) return std::nullopt;
    int hour = 0, minute = 0, second = 0;
    if (m.capturedLength(4) > 0) {
        hour = m.captured(4).toInt();
        minute = m.captured(5).toInt();
        second = m.capturedLength(6) > 0 ? m.captured(6).toInt() : 0;
        const QString ampm = m.captured(7).toUpper();
        if (!ampm.isEmpty()) {
            // With AM or PM the hour must be 1 to 12; 12 AM becomes 0 and 12 PM stays 12.
            if (hour < 1 || hour > 12) return std::nullopt;
            if (ampm == QLatin1String("AM") && hour == 12) hour = 0;
            if (ampm == QLatin1String("PM") && hour != 12) hour += 12;
        }
        if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
    }
    const double days = static_cast<double>(kEpoch.daysTo(date));
    const double time = EncodeTime(hour, minute, second);
    // Before the epoch the fraction still counts away from zero: 6:00 on 12/29/1899 is day -1 and
    // a quarter, stored as -1.25, not -0.75.
    return days >= 0 ? days + time : days - time;
}

QString FormatEnUsDateTime(TDateTime value) {
    // Wall-clock parts straight from the number, so no time zone rule moves them.
    qint64 days = 0, msecs = 0;
    if (!SplitDateTime(value, days, msecs)) return QString();
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const QString date = us.toString(kEpoch.addDays(days), QStringLiteral("M/d/yyyy"));
    // Cut to whole seconds first, so 400 ms past midnight counts as midnight and gives the date
    // alone.
    const QTime time = QTime::fromMSecsSinceStartOfDay(static_cast<int>(msecs / 1000 * 1000));
    if (time.msecsSinceStartOfDay() == 0) return date;
    return date + QLatin1Char(' ') + us.toString(time, QStringLiteral("h:mm:ss AP"));
}

}  // namespace tervane

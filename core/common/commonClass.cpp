/*
 * Small stateless helpers that convert between stored text or numbers and the values the program
 * works with. The time functions reduce a TDateTime to whole milliseconds of the day and calculate
 * in integers from there, some truncating and one rounding. The font functions are built on the
 * comma text pair, and reading a font also needs ParseInt32. Failures are mostly reported by a
 * false result or by leaving the target alone; creating a temporary file throws instead.
 */
#include "core/common/commonClass.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "platform/Settings.h"

namespace tervane {

// A title without a blank is returned whole.
QString AppTitleFirstWord() {
    QString title = QCoreApplication::applicationName();
    if (title.isEmpty()) title = QString::fromLatin1(kAppTitle);
    const int blank = title.indexOf(QLatin1Char(' '));
    return blank < 0 ? title : title.left(blank);
}

QString TempFolder() {
    QString dir = QDir::tempPath();
    // A TMPDIR that names nothing comes back as "/" or empty.
    if (dir.isEmpty() || dir == QLatin1String("/")) dir = QStringLiteral("/tmp");
    if (!dir.endsWith(QLatin1Char('/'))) dir += QLatin1Char('/');
    return dir;
}

QString MakeTempFileName() {
    // mkstemps replaces the six X in place, so pattern must be a writable buffer of its own and
    // holds the real name afterwards. The 4 passed below is the length of ".TMP", the part after
    // the X.
    QByteArray pattern = QFile::encodeName(TempFolder()) + "~CLXXXXXX.TMP";
    // mkstemps creates the file with O_EXCL and mode 0600.
    const int fd = mkstemps(pattern.data(), 4);
    if (fd < 0) throw std::runtime_error(std::strerror(errno));
    ::close(fd);
    // The file stays on disk after the close, and removing it is left to the caller, who gets only
    // the name.
    return QFile::decodeName(pattern);
}

QString ReadUILanguage(const QString& registryKey) {
    const QString group = RegistryKeyToGroup(registryKey);
    if (!SettingsKeyExists(SettingsScope::Machine, group)) return QStringLiteral("en");
    return OpenSettings(SettingsScope::Machine, group)->value(QStringLiteral("lang")).toString();
}

// Accepts 0 to 86399. Outside that range time is still written, as 00:15:00, so a caller that
// ignores the result works with a quarter of an hour.
bool SecondsToTime(std::int32_t seconds, TDateTime& time) {
    const int hours = seconds / 3600;
    if (seconds < 0 || hours >= 24) {
        time = EncodeTime(0, 15, 0);
        return false;
    }
    time = EncodeTime(hours, (seconds / 60) % 60, seconds % 60);
    return true;
}

bool HasXmlInvalidChar(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // A complete pair is stepped over as one character. A lone half falls through to the
        // ranges below, which leave out D800 to DFFF, and is reported.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        const bool ok = c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
                        (c >= 0xE000 && c <= 0xFFFD);
        if (!ok) return true;
    }
    return false;
}

// Drops the milliseconds, unlike TimeOfDaySeconds, which rounds: 10.9 s after midnight gives 10
// here and 11 there.
bool TimeToSeconds(std::int32_t& seconds, TDateTime time) {
    if (!std::isfinite(time)) {
        seconds = 0;
        return false;
    }
    seconds = static_cast<std::int32_t>((TimeOfDayMSecs(time) / 1000) % 86400);
    return true;
}

namespace {
// False for a value that is not finite; both callers then leave their time untouched.
bool MinutesOf(TDateTime time, int& hours, int& minutes) {
    if (!std::isfinite(time)) return false;
    const qint64 secs = (TimeOfDayMSecs(time) / 1000) % 86400;
    hours = static_cast<int>(secs / 3600);
    minutes = static_cast<int>((secs / 60) % 60);
    return true;
}
}  // namespace

// Midnight and noon move on to 00:01 and 12:01; other times just lose their seconds. The result is
// built from hours and minutes alone, so a date in the argument is not kept.
void TruncToMinutesMin1(TDateTime& time) {
    int hours = 0, minutes = 0;
    if (!MinutesOf(time, hours, minutes)) return;
    if ((hours == 0 || hours == 12) && minutes == 0) minutes = 1;
    time = EncodeTime(hours, minutes, 0);
}

void TruncToMinutes(TDateTime& time) {
    int hours = 0, minutes = 0;
    if (!MinutesOf(time, hours, minutes)) return;
    time = EncodeTime(hours, minutes, 0);
}

// 2500 ms gives 2 and 3500 ms gives 4. The last half second of a day can round up to 86400, since
// nothing here wraps the count.
std::int64_t TimeOfDaySeconds(TDateTime dateTime) {
    // Rounded in whole milliseconds first, so a stored half second is a tie
    // (to the even second) and not a binary fraction either side of it.
    const qint64 msecs = TimeOfDayMSecs(dateTime);
    qint64 seconds = msecs / 1000;
    const qint64 rest = msecs % 1000;
    if (rest > 500 || (rest == 500 && seconds % 2 == 1)) ++seconds;
    return seconds;
}

// Keeps the date and replaces the time: 90000 wraps to 3600, which is 01:00 of the same day, and
// -60 becomes 86340, which is 23:59.
TDateTime DateWithTimeOfDay(std::int32_t seconds, TDateTime dateTime) {
    // A negative count is taken from the end of the day rather than reaching
    // into the day before.
    const std::int32_t ofDay = ((seconds % 86400) + 86400) % 86400;
    return DatePart(dateTime) + ofDay / kSecsPerDay;
}

QString ToCommaText(const QStringList& items) {
    QStringList out;
    for (const QString& item : items) {
        // An item with a blank, comma or quote is wrapped and its own quotes doubled, so a"b is
        // written as "a""b". Other items go out bare, and an empty one leaves nothing between its
        // commas.
        bool quote = false;
        for (QChar c : item)
            if (c.unicode() <= ' ' || c == QLatin1Char('"') || c == QLatin1Char(',')) quote = true;
        if (quote) {
            QString inner = item;
            inner.replace(QLatin1String("\""), QLatin1String("\"\""));
            out << QLatin1Char('"') + inner + QLatin1Char('"');
        } else {
            out << item;
        }
    }
    // A single empty item would otherwise give the same empty text as an empty list; FromCommaText
    // reads the two quotes back as one empty item.
    if (items.size() == 1 && items.front().isEmpty()) return QStringLiteral("\"\"");
    return out.join(QLatin1Char(','));
}

QStringList FromCommaText(const QString& text) {
    QStringList items;
    int i = 0;
    const int n = text.size();
    auto isBlank = [&](int k) {
        return k < n && text[k].unicode() >= 1 && text[k].unicode() <= ' ';
    };
    while (isBlank(i)) ++i;
    while (i < n) {
        QString item;
        if (text[i] == QLatin1Char('"')) {
            ++i;
            while (i < n) {
                // A doubled quote stands for one quote in the item, and a single one ends it. When
                // the closing quote is missing, the item runs to the end of the text.
                if (text[i] == QLatin1Char('"')) {
                    if (i + 1 < n && text[i + 1] == QLatin1Char('"')) {
                        item += QLatin1Char('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += text[i++];
            }
        } else {
            const int start = i;
            while (i < n && text[i].unicode() > ' ' && text[i] != QLatin1Char(',')) ++i;
            item = text.mid(start, i - start);
        }
        items << item;
        while (isBlank(i)) ++i;
        if (i < n && text[i] == QLatin1Char(',')) {
            // A comma as the very last character still opens an item, so "a," gives "a" and an
            // empty one. The loop would end before adding it.
            if (i + 1 == n) items << QString();
            do {
                ++i;
            } while (isBlank(i));
        }
    }
    return items;
}

namespace {
QString WithoutQuotes(QString text) {
    text.remove(QLatin1Char('"'));
    text.remove(QLatin1Char('\''));
    return text;
}
}  // namespace

// The quotes that ToCommaText puts around a name with blanks are taken out again, so the default
// font reads Sans Serif,8,,,,,1,0. Quotes and apostrophes within the name go too.
QString FontToText(const TFontDesc* font) {
    if (font == nullptr) return {};
    const QStringList items = {font->name,
                               QString::number(font->size),
                               font->bold ? QStringLiteral("B") : QString(),
                               font->italic ? QStringLiteral("I") : QString(),
                               font->underline ? QStringLiteral("U") : QString(),
                               font->strikeOut ? QStringLiteral("S") : QString(),
                               QString::number(font->charset & 0xFF),
                               QString::number(font->color)};
    return WithoutQuotes(ToCommaText(items));
}

void TextToFont(const QString& text, TFontDesc* font) {
    if (font == nullptr) return;
    const QString clean = WithoutQuotes(text);
    const int comma = clean.indexOf(QLatin1Char(','));
    // Blanks split unquoted comma text, so the name, up to the first comma, is quoted again;
    // otherwise "Sans Serif" would count as two items.
    const QString quoted =
        comma < 0 ? QLatin1Char('"') + clean + QLatin1Char('"')
                  : QLatin1Char('"') + clean.left(comma) + QLatin1Char('"') + clean.mid(comma);
    const QStringList items = FromCommaText(quoted);
    // Another count leaves the whole font as it was. Past this point fields are handled one by
    // one: a bad size keeps the old size, while a bad charset or colour gets a fixed default. For
    // the four styles, any text that is not empty means on.
    if (items.size() != 8) return;
    std::int32_t number = 0;
    font->name = items[0];
    if (ParseInt32(items[1], number)) font->size = number;
    font->bold = !items[2].isEmpty();
    font->italic = !items[3].isEmpty();
    font->underline = !items[4].isEmpty();
    font->strikeOut = !items[5].isEmpty();
    font->charset = ParseInt32(items[6], number) ? number : 1;
    font->color = ParseInt32(items[7], number) ? number : kClWindowText;
}

// value is written only on success, so callers can keep a default in it.
bool ParseInt32(const QString& text, std::int32_t& value) {
    if (text.isEmpty()) return false;
    int i = 0;
    bool negative = false;
    if (text[0] == QLatin1Char('+') || text[0] == QLatin1Char('-')) {
        negative = text[0] == QLatin1Char('-');
        i = 1;
    }
    if (i >= text.size()) return false;
    std::int64_t result = 0;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
        result = result * 10 + (c.unicode() - '0');
        // Checked at each digit, which keeps the 64-bit sum from overflowing however long the text
        // is. The limit is one above the largest positive value to let -2147483648 through;
        // without the minus, the test after the loop refuses it.
        if (result > 2147483648LL) return false;
    }
    if (negative) result = -result;
    if (result > 2147483647LL) return false;
    value = static_cast<std::int32_t>(result);
    return true;
}

}  // namespace tervane

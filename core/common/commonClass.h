#pragma once

#include <QString>
#include <QStringList>
#include <QVector>
#include <cstdint>

#include "core/common/DateTimeCodec.h"

namespace tervane {

inline constexpr const char* kAppTitle = "Tervane Soft Terminal";
inline constexpr const char* kRegistryKey = "SOFTWARE\\Tervane_Soft";

// One choice of a property or of an alarm output's value list; bit 31 of the
// value marks a checked choice.
struct valDesc {
    std::int32_t value = 0;
    QString text;
};
using TvalDescArray = QVector<valDesc>;
using TarrayOfInteger = QVector<std::int32_t>;
constexpr std::int32_t kValDescChecked = std::int32_t(0x80000000u);

// The application title up to its first blank.
QString AppTitleFirstWord();
// The user's temporary folder, with a trailing '/'.
// True when the text holds a character that no XML document can carry
// (control characters other than tab and line breaks, lone surrogates).
bool HasXmlInvalidChar(const QString& text);

QString TempFolder();
// Creates a new empty file "~CL????.TMP"-like in the temporary folder,
// exclusively and readable only by the user; throws std::runtime_error with
// the system's text when it cannot.
QString MakeTempFileName();

// The machine-wide "lang" of the key: "en" when the key does not exist,
// empty when the value is missing.
QString ReadUILanguage(const QString& registryKey);

// Times of day as TDateTime fractions.
bool SecondsToTime(std::int32_t seconds, TDateTime& time);
bool TimeToSeconds(std::int32_t& seconds, TDateTime time);
void TruncToMinutesMin1(TDateTime& time);
void TruncToMinutes(TDateTime& time);
// Rounded to the nearest second, a tie to the even one.
std::int64_t TimeOfDaySeconds(TDateTime dateTime);
TDateTime DateWithTimeOfDay(std::int32_t seconds, TDateTime dateTime);

// A font as the panel file writes it. The colour is a platform colour value
// (0x00BBGGRR, or a system colour such as kClWindowText).
struct TFontDesc {
    QString name = QStringLiteral("Sans Serif");
    int size = 8;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    int charset = 1;
    int color = 0;
};
constexpr int kClWindowText = int(0xFF000008u);

QString FontToText(const TFontDesc* font);
void TextToFont(const QString& text, TFontDesc* font);

// Comma text as the platform writes and splits it: items with blanks, commas
// or quotes are quoted; unquoted blanks also split.
QString ToCommaText(const QStringList& items);
QStringList FromCommaText(const QString& text);

// Plain decimal conversion: an optional sign and digits, nothing else.
bool ParseInt32(const QString& text, std::int32_t& value);

}  // namespace tervane

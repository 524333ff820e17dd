#pragma once

#include <QString>
#include <cstdint>
#include <optional>

#include "core/common/DateTimeCodec.h"

namespace tervane {

// Text forms of the values in the type dictionary and main definitions.

// Decimal text as a 64-bit integer; nullopt when it is not one.
std::optional<std::int64_t> ParseInt64Text(const QString& text);
// Decimal text cut to 32 bits; -1 when it is not an integer.
std::int32_t IntOrMinusOne(const QString& text);
// A number (non-zero true) or "True"/"False" in any case; anything else false.
bool TextToBool(const QString& text);
// A real in the notation of the user's locale (QLocale()); 0 when unreadable.
double LocaleRealOrZero(const QString& text);
// A finite real in en-US notation (point, no group separators).
std::optional<double> ParseEnUsReal(const QString& text);
// "%f" in en-US: two decimals and a point.
QString FormatEnUsReal(double value);
// The en-US short date and long time ("12/17/2026 9:56:02 AM"), or the date
// alone (midnight).
std::optional<TDateTime> ParseEnUsDateTime(const QString& text);
QString FormatEnUsDateTime(TDateTime value);

}  // namespace tervane

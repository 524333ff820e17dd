#pragma once

#include <QString>
#include <array>
#include <cstddef>

namespace tervane {

// Enumerations that files keep by name ("sRound", "psDash", "otLED"): a
// table of names in the order of their values.

// The value of a name, compared without case; -1 for a name not in the table.
template <std::size_t N>
int IndexOfName(const std::array<const char*, N>& names, const QString& name) {
    for (std::size_t i = 0; i < N; ++i)
        if (name.compare(QLatin1String(names[i]), Qt::CaseInsensitive) == 0) return int(i);
    return -1;
}

// The name of a value; empty for a value outside the table.
template <std::size_t N>
QString NameAt(const std::array<const char*, N>& names, int value) {
    return value >= 0 && value < int(N) ? QString::fromLatin1(names[std::size_t(value)])
                                        : QString();
}

}  // namespace tervane

#pragma once

#include <QByteArray>
#include <cstddef>
#include <cstdint>

#include "core/common/statusLog.h"

namespace tervane::fuzz {

inline QByteArray Bytes(const std::uint8_t* data, std::size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

// The status log keeps every line; a long run must not grow it without end.
inline void ForgetStatusLines() {
    if (TStatusLog::Instance().LineCount() > 1000) TStatusLog::Instance().Clear();
}

}  // namespace tervane::fuzz

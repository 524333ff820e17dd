#pragma once

#include <QString>

namespace demo {

// Puts address at the top of the terminal's remembered server list in the
// settings file at iniPath, so Connect is all a demo takes. Every other value
// of the file, and every other remembered address, stays as the user left it.
// Returns false with a reason when the file cannot be written.
bool RememberAddress(const QString& iniPath, const QString& address, QString& error);

}  // namespace demo

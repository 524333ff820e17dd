#pragma once

#include <QString>

namespace demo {

class Plant;

// Writes the plant's recent history, one reading a minute per channel, into
// the monthly files of a databases folder, so the terminal's chart starts
// with a past. Returns false with a reason when a file cannot be written.
bool WriteHistory(const Plant& plant, const QString& folder, int hours, QString& error);

}  // namespace demo

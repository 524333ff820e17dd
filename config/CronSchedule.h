#pragma once

#include <QString>
#include <array>
#include <bitset>
#include <cstdint>
#include <vector>

#include "core/common/DateTimeCodec.h"

namespace tervane {

// Seven-field start times in the nnCron format extended with a leading
// seconds field: "seconds minutes hours days months weekdays years".
// A field is "*", "?", a number, a range "a-b", a step ("*", "?" or a
// number followed by "/n"), or a comma list of these. Week days run 1..7
// from Monday. All fields must match (days and week days alike). Times
// are local wall-clock times as TDateTime carries them, so there is no
// daylight-saving gap or repeat.
class TCronSchedule {
  public:
    // 0 when the text is valid, else the 1-based position where it stops
    // being valid.
    static int Validate(const QString& text);

    // false (and no schedule) for an invalid text.
    bool SetText(const QString& text);
    bool IsValid() const { return valid_; }
    // The first event at or after the time (to the second: a time within a
    // second is rounded up). false when there is none up to the year 3000.
    bool NextEvent(TDateTime from, TDateTime& next) const;

  private:
    static constexpr int kFields = 7;
    static constexpr int kMaxYear = 3000;
    // Allowed values per field, indexed by value.
    std::array<std::vector<bool>, kFields> allowed_;
    bool valid_ = false;
};

}  // namespace tervane

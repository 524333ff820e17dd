#pragma once

#include <cstdint>
#include <mutex>

#include "core/common/DateTimeCodec.h"

namespace tervane {

// A time grid: slots of `period` that begin at each day's base time. The
// measuring loop asks it whether the next series is due. A period of 0 means
// no grid: nothing is ever due.
class TrasterMeas {
  public:
    // The time value of the seconds; 0 when that is 24 hours or more (or
    // negative), which then means no grid.
    static TDateTime SecondsToTime(std::int32_t seconds);

    void SetGrid(std::int32_t periodSeconds, std::int32_t baseSeconds);
    void SetGrid(std::int32_t periodSeconds, std::int32_t baseSeconds, TDateTime now);
    void Recalc();
    void Recalc(TDateTime now);
    // True (and the next slot taken) once now has reached the slot end.
    bool Due();
    bool Due(TDateTime now);

    TDateTime Period() const;
    TDateTime Base() const;
    TDateTime SlotStart() const;
    TDateTime SlotEnd() const;

  private:
    mutable std::mutex lock_;  // guards every field: the GUI thread re-syncs while the loop asks
    TDateTime period_ = 0;
    TDateTime base_ = 0;
    TDateTime slotStart_ = 0;
    TDateTime slotEnd_ = 0;
};

}  // namespace tervane

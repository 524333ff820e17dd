/*
 * Divides time into equal slots counted from a base time and keeps the bounds of the current one.
 * Due compares the clock with the slot end and, once it is reached, recalculates from the clock
 * instead of adding one period, so several missed slots give a single true.
 */
#include "acquisition/rasterMeas.h"

#include <cmath>

namespace tervane {

TDateTime TrasterMeas::SecondsToTime(std::int32_t seconds) {
    if (seconds < 0 || seconds >= 24 * 3600) return 0;
    return EncodeTime(seconds / 3600, (seconds / 60) % 60, seconds % 60);
}

void TrasterMeas::SetGrid(std::int32_t periodSeconds, std::int32_t baseSeconds) {
    SetGrid(periodSeconds, baseSeconds, NowDateTime());
}

void TrasterMeas::SetGrid(std::int32_t periodSeconds, std::int32_t baseSeconds, TDateTime now) {
    {
        std::lock_guard guard(lock_);
        period_ = SecondsToTime(periodSeconds);
        base_ = SecondsToTime(baseSeconds);
    }
    // Called after the block has released the lock, since Recalc takes the same non-recursive
    // mutex.
    Recalc(now);
}

void TrasterMeas::Recalc() {
    Recalc(NowDateTime());
}

void TrasterMeas::Recalc(TDateTime now) {
    std::lock_guard guard(lock_);
    // Avoids dividing by zero below; the old slot bounds stay as they were.
    if (period_ <= 0) return;
    // Rounded to whole milliseconds so a slot boundary is not missed by a
    // binary fraction of a day.
    qint64 day = 0, msInDay = 0;
    FloorDaysAndMSecs(now - base_, day, msInDay);
    const double periodMs = std::round(period_ * kMSecsPerDay);
    // With a period of 600 s and a base of 0:02, 10:05 lies 36180000 ms after the base; 60.3
    // floors to 60, giving the slot 10:02 to 10:12.
    const double slotIndex = std::floor(double(msInDay) / periodMs);
    slotStart_ = base_ + double(day) + slotIndex * periodMs / kMSecsPerDay;
    slotEnd_ = slotStart_ + period_;
}

bool TrasterMeas::Due() {
    return Due(NowDateTime());
}

bool TrasterMeas::Due(TDateTime now) {
    {
        std::lock_guard guard(lock_);
        // Without a grid nothing is ever due (not a series on every tick).
        if (period_ <= 0 || now < slotEnd_) return false;
    }
    Recalc(now);
    return true;
}

TDateTime TrasterMeas::Period() const {
    std::lock_guard guard(lock_);
    return period_;
}
TDateTime TrasterMeas::Base() const {
    std::lock_guard guard(lock_);
    return base_;
}
// Start and end read by separate calls may belong to different slots if a recalculation falls
// between them.
TDateTime TrasterMeas::SlotStart() const {
    std::lock_guard guard(lock_);
    return slotStart_;
}
TDateTime TrasterMeas::SlotEnd() const {
    std::lock_guard guard(lock_);
    return slotEnd_;
}

}  // namespace tervane

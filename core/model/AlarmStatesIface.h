#pragma once

#include <cstdint>

namespace tervane {

class TInUnitV4;

// What the device model asks of the alarm definitions (TAlarmStates, built in
// the configuration layer). The model root owns the object.
class IAlarmStates {
  public:
    virtual ~IAlarmStates() = default;
    // Whether an alarm with that id exists.
    virtual bool AlarmExists(std::int32_t alarmId) const = 0;
    // Whether the alarm exists and its Enabled is set.
    virtual bool AlarmEnabled(std::int32_t alarmId) const = 0;
    virtual bool IsActiveUnconfirmed(std::int32_t alarmId) const = 0;
    virtual void MarkTriggered(std::int32_t alarmId) = 0;
    virtual void AddReason(std::int32_t alarmId, TInUnitV4* channel) = 0;
};

// Base of the other parts the model root owns for the configuration layer
// (the activity states).
class TModelPart {
  public:
    virtual ~TModelPart() = default;
};

}  // namespace tervane

#pragma once

#include <QString>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "core/common/DateTimeCodec.h"
#include "core/common/commonClass.h"
#include "core/model/RegAsk.h"
#include "core/model/TypeUnitV4.h"

namespace tervane {

class TmainDB;
class TMainDBParamsV4;
class TUnitV4;
class IAlarmStates;

// The 80-bit reals of the design.
using TExtended = long double;

// Reading contexts.
enum : std::int32_t { CTX_LIVE = 0, CTX_LOGGER = 1 };

// Channel error codes of a reading; above 0 a device error code.
enum : std::int32_t {
    ERR_NONE = 0,
    ERR_NO_ANSWER = -1,
    ERR_COMM = -2,
    ERR_BELOW_MIN = -3,
    ERR_ABOVE_MAX = -4,
};

// The last reading of one context, copied out under the channel's lock.
struct TReading {
    TDateTime time = 0;
    std::int32_t error = 0;
    TExtended value = 0;
    TDateTime errorStart = 0;
    std::int32_t measureId = -1;
    std::int32_t errorRecordId = -1;
};

// Reading state of one context of a channel: the last reading, the one
// before it, and the register groups the channel is read through.
// The readings come first, on whole cache lines: a live frame touches them
// for every channel.
class alignas(64) TInUnitStateV4 {
  public:
    // Builds the register groups from the definition (nullptr: none).
    TInUnitStateV4(std::int32_t key, const TPomRegV4* definition);

    std::int32_t key;
    TReading current;
    TReading previous;
    TRegGroups regGroups;
};

// The alarm table of a channel: device error code -> alarm ids in the order
// of assignment. An entry, once made, stays.
class TAlarmMaker {
  public:
    // -1 when the id is already in the code's list, else 0.
    int AddAlarm(std::int32_t code, std::int32_t alarmId);
    void ClearAlarms();
    std::set<std::int32_t> AllAlarmIds() const;
    const std::map<std::int32_t, std::vector<std::int32_t>>& Table() const { return table_; }
    std::map<std::int32_t, std::vector<std::int32_t>>& Table() { return table_; }

  private:
    std::map<std::int32_t, std::vector<std::int32_t>> table_;
};

// A measuring channel (logical device) of a device.
//
// The channel's lock guards its list of reading states and every reading in
// them: the link thread (server values) or the bus thread (polling) writes a
// reading while the chart, report, panel and database threads read it, so a
// reading is written and read whole. The other fields are set during a load
// (before the channel is published) or by the configuration pages on the GUI
// thread.
class TInUnitV4 : public TPomRegV4 {
  public:
    // With a definition: the copies, the display name and the CTX_LIVE state.
    TInUnitV4(TUnitV4* device, const TPomRegV4* definition);
    ~TInUnitV4() override;

    // The fields a live reading touches come first, on as few cache lines
    // as they fit: the number and device (the look-up), the limits (the
    // check), the lock and the live state (the store).
    bool Deleted = false;
    std::uint8_t UState = 0;  // 1: disabled
    std::int32_t ID = 0;      // channel number (IDLogDev)

  private:
    TUnitV4* device_;

  public:
    // Name (inherited) is the display name; IDReg (inherited) the definition's.
    TExtended MIN = 0;
    TExtended MAX = 0;

  private:
    alignas(64) mutable std::mutex mutex_;  // guards states_ and the readings in them
    TInUnitStateV4* live_ = nullptr;        // in states_, or nullptr; guarded by mutex_
    // A copy of live_ for prefetching alone, never dereferenced for data.
    std::atomic<const TInUnitStateV4*> liveHint_{nullptr};

  public:
    // Running statistics of the current-values table, on a cache line of
    // their own: the table's worker writes them for every reading while the
    // reading thread reads the limits.
    alignas(64) TExtended RunMin = 2147483647.0L;
    TExtended RunMax = -2147483648.0L;
    TExtended RunSum = 0;
    std::int32_t RunCount = 0;
    alignas(64) std::int32_t disp = 0;  // carried, not interpreted

    TUnitV4* Device() const { return device_; }
    const TPomRegV4* Definition() const { return definition_; }
    TAlarmMaker& Alarms() { return alarms_; }
    const TAlarmMaker& Alarms() const { return alarms_; }
    bool IsDisabled() const { return UState == 1; }

    // Reading states. A state pointer stays valid until RemoveState(key).
    TInUnitStateV4* AddState(std::int32_t key);
    TInUnitStateV4* FindState(std::int32_t key) const;
    void RemoveState(std::int32_t key);

    // Getters return 0 when there is no state of that key.
    TExtended GetValue(std::int32_t key) const;
    std::int32_t GetError(std::int32_t key) const;
    TDateTime GetTime(std::int32_t key) const;
    TDateTime GetErrorStart(std::int32_t key) const;
    std::int32_t GetMeasureId(std::int32_t key) const;
    std::int32_t GetErrorRecordId(std::int32_t key) const;
    TExtended GetPrevValue(std::int32_t key) const;
    std::int32_t GetPrevError(std::int32_t key) const;
    TDateTime GetPrevTime(std::int32_t key) const;
    TDateTime GetPrevErrorStart(std::int32_t key) const;
    std::int32_t GetPrevMeasureId(std::int32_t key) const;
    std::int32_t GetPrevErrorRecordId(std::int32_t key) const;
    // Both readings at once; false (and zeros) without a state of that key.
    bool GetReadings(std::int32_t key, TReading& current, TReading& previous) const;

    // 0, or -1 without a state of that key.
    int SetMeasureId(std::int32_t id, std::int32_t key);
    int SetErrorRecordId(std::int32_t id, std::int32_t key);
    // Stores a reading received from the server (time, value, error code
    // together); -1 without a state of that key.
    int StoreReading(std::int32_t key, TDateTime time, TExtended value, std::int32_t error);
    // The same with the limit check of RecheckLimits, under one lock, so no
    // reader sees the value before its check.
    int StoreCheckedReading(std::int32_t key, TDateTime time, TExtended value, std::int32_t error);
    // The same, also giving both readings as they are right after the store.
    int StoreCheckedReading(std::int32_t key, TDateTime time, TExtended value, std::int32_t error,
                            TReading& current, TReading& previous);

    // Hints to the cache, for loops over many channels that know the next
    // ones in advance. Each pair in two steps, the second once the first
    // one's line is in (it reads a pointer there): what a look-up by number
    // reads (number and device), what a live store reads and writes (lock,
    // limits, state), and what the table's fold of a reading touches.
    void PrefetchNumber() const { __builtin_prefetch(&ID); }
    void PrefetchDevice() const { __builtin_prefetch(device_); }
    void PrefetchLiveStore() const {
        __builtin_prefetch(&MIN);
        __builtin_prefetch(&mutex_, 1);
    }
    void PrefetchLiveState() const {
        if (const TInUnitStateV4* s = liveHint_.load(std::memory_order_relaxed)) {
            __builtin_prefetch(&s->current, 1);
            __builtin_prefetch(&s->previous, 1);
        }
    }
    void PrefetchFold() const {
        __builtin_prefetch(&PointValue);
        __builtin_prefetch(&MIN);
        __builtin_prefetch(&RunMin, 1);
    }

    // A live reading from the server, whole under one lock: the store with
    // its limit check, both readings as they are right after it (what the
    // consumers compare), then the keeping of the new reading as the
    // previous one. No reader sees the new reading beside the old previous.
    int StoreLiveReading(std::int32_t key, TDateTime time, TExtended value, std::int32_t error,
                         TReading& current, TReading& previous);

    // Walks the register groups of a state; nullptr without a state.
    TRegGroup* FirstRegGroup(int& cursor, std::int32_t key) const;
    TRegGroup* NextRegGroup(int& cursor, std::int32_t key) const;

    // Converts the fresh runs of a state into a reading; returns -1.
    int ConvertValue(std::int32_t key);
    // Limits of a reading that arrived scaled; returns -1.
    int RecheckLimits(std::int32_t key);
    // Previous reading := current reading; returns -1.
    int KeepPrevious(std::int32_t key);

    // The text of an error code of this channel.
    QString GetErrorText(std::int32_t code) const;
    // Triggers the alarms assigned to the live error code (one evaluation pass).
    void RaiseAlarms(TMainDBParamsV4* root);

  private:
    TInUnitStateV4* FindStateLocked(std::int32_t key) const;
    // After states_ changed: the first CTX_LIVE state, kept at hand.
    void FindLiveLocked();
    void MarkErrorStart(TInUnitStateV4& state);
    void RecheckLocked(TInUnitStateV4& state);
    // Stores and re-checks a reading and gives both readings after it;
    // nullptr without a state of that key.
    TInUnitStateV4* StoreCheckedLocked(std::int32_t key, TDateTime time, TExtended value,
                                       std::int32_t error, TReading& current, TReading& previous);

    const TPomRegV4* definition_;
    TAlarmMaker alarms_;
    std::vector<std::unique_ptr<TInUnitStateV4>> states_;  // guarded by mutex_
};

// An output of a device.
class TOutUnitV4 : public TOutRegV4 {
  public:
    TOutUnitV4(TUnitV4* device, const TOutRegV4* definition);

    bool Deleted = false;
    std::int32_t ID = 0;           // output number, from the channel counter
    std::int32_t LinkedInput = 0;  // IDInDev
    bool STDpoint = true;
    std::int32_t SemValue = 0;  // PosPoint

    TUnitV4* Device() const { return device_; }
    const TOutRegV4* Definition() const { return definition_; }

  private:
    TUnitV4* device_;
    const TOutRegV4* definition_;
};

// An alarm output of a device: its value is the largest value assigned to
// an active, unconfirmed, enabled alarm.
class TAlarmUnitV4 {
  public:
    // suffix < 0: no suffix.
    TAlarmUnitV4(TUnitV4* device, std::uint16_t outputRegister, int suffix);

    std::int32_t NewValue = 0;  // the bus writes its low 16 bits
    std::uint16_t OutputRegister;
    std::map<std::int32_t, std::int64_t> Assignments;  // alarm id -> output value
    std::int32_t ID = 0;                               // alarm-output number
    QString Name;
    TvalDescArray ValueList;

    TUnitV4* Device() const { return device_; }
    // Sets NewValue and returns it.
    std::int32_t ComputeOutput(const IAlarmStates* alarms);

  private:
    TUnitV4* device_;
};

// An other register of a device (types carry none).
class TOtherV4 : public TOtherRegV4 {
  public:
    explicit TOtherV4(const TOtherRegV4* definition);
    std::int16_t CurrentValue = 0;
};

// A physical device on the bus, built from its type. Its four lists are
// made at creation and never change shape afterwards.
class TUnitV4 {
  public:
    // type must not be null.
    TUnitV4(TmainDB* store, TTypeV4* type, std::int32_t number, std::uint32_t busAddress);
    ~TUnitV4();
    TUnitV4(const TUnitV4&) = delete;
    TUnitV4& operator=(const TUnitV4&) = delete;

    bool Deleted = false;
    TDateTime AddDate = 0;
    TDateTime DelDate = 0;
    std::int32_t ID;  // device number
    std::int32_t TypeID;
    QString Name;
    std::uint32_t MBaddr;  // the bus uses the low byte

    TTypeV4* Type() const { return typeRaw_; }
    TmainDB* Store() const { return store_; }
    void SetStore(TmainDB* store) { store_ = store; }
    QString GetTypeName() const;

    const std::vector<std::unique_ptr<TInUnitV4>>& InUnits() const { return inUnits_; }
    const std::vector<std::unique_ptr<TOutUnitV4>>& OutUnits() const { return outUnits_; }
    const std::vector<std::unique_ptr<TOtherV4>>& Others() const { return others_; }
    const std::vector<std::unique_ptr<TAlarmUnitV4>>& AlarmUnits() const { return alarmUnits_; }

    // Walks with a caller-held cursor starting at -1; nullptr at the end.
    TInUnitV4* FirstInUnit(int& cursor, bool includeDeleted, bool includeDisabled) const;
    TInUnitV4* NextInUnit(int& cursor, bool includeDeleted, bool includeDisabled) const;
    TOutUnitV4* FirstOutUnit(int& cursor, bool includeDeleted) const;
    TOutUnitV4* NextOutUnit(int& cursor, bool includeDeleted) const;
    TAlarmUnitV4* FirstAlarmUnit(int& cursor) const;
    TAlarmUnitV4* NextAlarmUnit(int& cursor) const;

    // Deleted items included; nullptr when none matches.
    TInUnitV4* FindInUnitByRegister(std::uint16_t reg) const;
    TInUnitV4* FindInUnitByIDReg(std::int32_t idReg) const;
    TOutUnitV4* FindOutUnitByIDReg(std::int32_t idReg) const;

    // 1 a channel not deleted, 2 an output not deleted, 3 an alarm output of
    // this device; -1 otherwise.
    int ChannelKind(const void* object) const;
    void MarkDeleted();

    // Stores the device, its channels, outputs and alarm outputs; 0, or -1
    // when any write failed.
    [[nodiscard]] int Save();
    [[nodiscard]] int SaveAlarmUnits();

  private:
    void CreateChannels();

    TmainDB* store_;  // not owned
    TTypeV4* typeRaw_;
    TTypePtr typeHold_;  // keeps a type of a shared list alive with the device
    std::vector<std::unique_ptr<TInUnitV4>> inUnits_;
    std::vector<std::unique_ptr<TOutUnitV4>> outUnits_;
    std::vector<std::unique_ptr<TOtherV4>> others_;
    std::vector<std::unique_ptr<TAlarmUnitV4>> alarmUnits_;
};

}  // namespace tervane

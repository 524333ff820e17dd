#pragma once

#include <QString>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <unordered_map>
#include <vector>

#include "config/AlarmStActionsU.h"
#include "core/model/AlarmStatesIface.h"
#include "core/model/DevUnitV4.h"

namespace tervane {

class TMainDBParamsV4;
class TCurrChartThr;
class TCurrTableGen;
class TAlarmStates;

// One reason of an alarm: what one channel reported.
struct TAlamReasonRec {
    TInUnitV4* channel = nullptr;  // not owned; compare by channelNumber
    std::int32_t channelNumber = 0;
    TDateTime time = 0;  // of the live reading
    QString channelName;
    std::int32_t decimals = 0;
    float lowerLimit = 0;
    TExtended value = NAN;
    TExtended minimum = NAN;
    TExtended average = NAN;
    TExtended maximum = NAN;
    float upperLimit = 0;
    QString unit;
    std::int32_t code = 0;  // 0: the end of the channel's error
    QString errorText;
    bool reserved = false;
    bool confirmed = false;
};

// The reasons of one alarm: the whole history and the records of the
// current pass. Guarded by the owning list's lock.
class TAlarmReasons {
  public:
    TAlarmReasons() = default;
    ~TAlarmReasons() { FreeAll(); }
    TAlarmReasons(const TAlarmReasons&) = delete;
    TAlarmReasons& operator=(const TAlarmReasons&) = delete;

    // Whether a reason was recorded.
    bool AddReason(TInUnitV4* channel, TAlarmStates* alarms);
    void MarkConfirmed();
    void ClearPass() { pass_.clear(); }
    void FreeAll();

    const std::vector<std::unique_ptr<TAlamReasonRec>>& History() const { return history_; }
    const std::vector<TAlamReasonRec*>& Pass() const { return pass_; }
    // The code of the latest record of that channel, 0 without one.
    std::int32_t LastCode(std::int32_t channelNumber) const;
    void Append(std::unique_ptr<TAlamReasonRec> record);

  private:
    std::vector<std::unique_ptr<TAlamReasonRec>> history_;
    std::vector<TAlamReasonRec*> pass_;  // not owning
};

// Nothing in the terminal changes it; the list paints a set flag red bold.
struct TActiveState {
    bool active = false;
    std::int32_t counter = 0;
    TDateTime time = 0;
};

// The definition of one alarm ("event").
class TAlarmStateData : public TASPersistent {
  public:
    TAlarmStateData() { TAlarmStateData::SetDefaults(); }
    void Assign(const TASPersistent* source) override;
    virtual void SetDefaults();

    std::int32_t ID = 0;
    QString Name;
    QString Desc;
    bool Enabled = true;  // a disabled alarm drives no alarm output
    bool AlEnabled = false;
    std::int32_t StartDelaySec = 0;
    std::int32_t FinishDelaySec = 0;

    TASSendSMS& SendSMS() { return sms_; }
    const TASSendSMS& SendSMS() const { return sms_; }
    TASSendEmail& SendEmail() { return email_; }
    const TASSendEmail& SendEmail() const { return email_; }
    TASSound& Sound() { return sound_; }
    const TASSound& Sound() const { return sound_; }

  private:
    TASSendSMS sms_;
    TASSendEmail email_;
    TASSound sound_;
};

// An alarm of a list (or a free-standing working copy, without owner).
class TAlarmState : public TAlarmStateData {
  public:
    explicit TAlarmState(TAlarmStates* owner = nullptr) : owner_(owner) {}

    TAlarmStates* Owner() const { return owner_; }
    TAlarmReasons& Reasons() { return reasons_; }
    const TAlarmReasons& Reasons() const { return reasons_; }
    TActiveState& ActiveState() { return activeState_; }
    const TActiveState& ActiveState() const { return activeState_; }

  private:
    TAlarmStates* owner_;  // not owned
    TAlarmReasons reasons_;
    TActiveState activeState_;
};

// Name-check results.
enum : int {
    ALARM_NAME_OK = 0,
    ALARM_ID_CLASH = -1,  // a new alarm whose id exists, or an edited one whose id does not
    ALARM_NAME_TAKEN = -2,
    ALARM_NAME_EMPTY = -3,
};

// The alarms of one installation with the id sets of the evaluation pass.
//
// One lock guards the list, the index and map, the three sets and every
// alarm's reasons: passes run in the bus thread, editing, painting and
// confirming in the GUI thread. Only the GUI thread adds, replaces and
// deletes alarms, so an alarm pointer taken on the GUI thread stays valid
// there until the GUI thread itself deletes it.
class TAlarmStates : public IAlarmStates {
  public:
    TAlarmStates();
    ~TAlarmStates() override;
    TAlarmStates(const TAlarmStates&) = delete;
    TAlarmStates& operator=(const TAlarmStates&) = delete;

    int SetParams(TMainDBParamsV4* root);
    TMainDBParamsV4* Params() const { return root_; }
    // The current-values table generator whose rows give a reason its
    // statistics (handed over when the measurement log starts its views).
    void SetTableGen(TCurrTableGen* tableGen);
    // The measurement log's current-chart thread (nullptr while it has
    // none); without one no reason is recorded.
    void SetChartThreadSource(std::function<TCurrChartThr*()> source);
    // Where ConfirmAll stops the sound (not owned; may be null).
    void SetSoundPlayer(ISoundPlayer* player);
    ISoundPlayer* SoundPlayer() const;

    int CheckName(std::int32_t id, const QString& name, bool idMustBeNew) const;
    // Adds a copy under the id; with rename on clash a taken name gets
    // " (id)" appended (in the caller's object too).
    int AddState(std::int32_t id, TAlarmStateData& state, bool renameOnClash);
    int AddNext(TAlarmStateData& state, bool renameOnClash);
    int Replace(std::int32_t id, const TAlarmStateData& state);
    int DeleteByID(std::int32_t id);
    TAlarmState* FindByID(std::int32_t id) const;

    // IAlarmStates
    bool AlarmExists(std::int32_t alarmId) const override;
    bool AlarmEnabled(std::int32_t alarmId) const override;
    bool IsActiveUnconfirmed(std::int32_t alarmId) const override;
    void MarkTriggered(std::int32_t alarmId) override;
    void AddReason(std::int32_t alarmId, TInUnitV4* channel) override;

    // Whether a reason was recorded (false for an unknown id).
    bool AddReasonFor(std::int32_t alarmId, TInUnitV4* channel);
    bool IsActive(std::int32_t alarmId) const;
    bool IsTriggered(std::int32_t alarmId) const;
    bool IsConfirmed(std::int32_t alarmId) const;

    void BeginPass();
    void EndPass();
    void ConfirmAll();
    void DropEndedConfirmations();

    int Count() const;
    TAlarmState* At(int index) const;
    std::int32_t LastID() const;

  private:
    friend class TAlarmReasons;
    // Step 1 and 3 of recording a reason, outside the lock: whether a chart
    // thread exists, and the channel's row values after it processed.
    bool HasChartThread() const;
    void FillStatistics(TAlamReasonRec& record) const;
    // The ...Locked functions assume the caller holds mutex_.
    int CheckNameLocked(std::int32_t id, const QString& name, bool idMustBeNew) const;
    int AddStateLocked(std::int32_t id, TAlarmStateData& state, bool renameOnClash);
    TAlarmState* FindByIDLocked(std::int32_t id) const;
    void DropEndedConfirmationsLocked();
    void ReindexNameLocked(const QString& name);

    mutable std::mutex mutex_;
    TMainDBParamsV4* root_ = nullptr;  // not owned
    std::vector<std::unique_ptr<TAlarmState>> list_;
    std::unordered_map<QString, int> nameIndex_;  // name as stored -> position
    std::unordered_map<std::int32_t, TAlarmState*> idMap_;
    std::int32_t lastId_ = -1;  // never lowered
    TCurrTableGen* tableGen_ = nullptr;
    std::function<TCurrChartThr*()> chartSource_;
    ISoundPlayer* sound_ = nullptr;
    std::set<std::int32_t> active_;
    std::set<std::int32_t> triggered_;
    std::set<std::int32_t> confirmed_;
};

// The alarm list of a model root (nullptr without one).
TAlarmStates* AlarmStatesOf(const TMainDBParamsV4* root);

}  // namespace tervane

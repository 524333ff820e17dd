#pragma once

#include <QStringList>

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <unordered_map>
#include <vector>

#include "core/model/AlarmStatesIface.h"
#include "core/model/DevUnitV4.h"
#include "core/model/TypeUnitV4.h"

namespace tervane {

class TcmdParms;
class TmainDB;
class TGroup;
class TGroups;

// The settings of the installation. The live object belongs to the model
// root: it is written only under the root's lock (UpdateParams, ReplaceLive),
// and a reader on any thread takes a copy under that lock (ParamsCopy) and
// reads the copy, or is handed the value with its request.
class TParams {
  public:
    explicit TParams(TmainDB* store = nullptr, TcmdParms* cmdParms = nullptr)
        : store_(store), cmdParms_(cmdParms) {}

    std::int32_t COMPort = 0;
    std::int32_t MeasTime = 0;      // s
    std::int32_t MeasBaseTime = 0;  // s, the time-grid origin
    std::int32_t TCPServerPort = 0;
    bool Installed = false;
    std::int32_t ChartSpan = 3600;  // s
    std::int32_t BaudRate = 0;
    std::int32_t Timeout = 0;  // ms
    QString CurrentPanelFile;
    std::int32_t GridStep = 0;    // readers use 5 below 1
    std::int32_t RepOptions = 0;  // bit i: option i of the settings page
    std::int32_t BusRetries = 0;

    TmainDB* Store() const { return store_; }
    TcmdParms* CmdParms() const { return cmdParms_; }

  private:
    TmainDB* store_;       // not owned
    TcmdParms* cmdParms_;  // not owned
};

// The installed devices and the numbering of devices, channels, outputs and
// alarm outputs. Its lock guards the list of devices and the counters; the
// devices themselves never change shape, and a device is freed only with
// the list (or by ClearUnits, which is only used on lists no other thread
// sees), so a device or channel found here stays valid while the list lives.
class TUnitListV4 {
  public:
    TUnitListV4(TmainDB* store, TTypeListV4* typeList);
    ~TUnitListV4();
    TUnitListV4(const TUnitListV4&) = delete;
    TUnitListV4& operator=(const TUnitListV4&) = delete;

    TmainDB* Store() const { return store_; }
    TTypeListV4* TypeList() const { return typeList_; }

    // Builds the device of the type (nullptr without a type), numbers its
    // channels, outputs and alarm outputs, appends it. The next device number
    // goes past the given number.
    TUnitV4* AddUnit(TTypeV4* type, std::uint32_t busAddress, std::int32_t number);
    TUnitV4* AddNewUnit(TTypeV4* type, std::uint32_t busAddress);
    TUnitV4* AddUnitByCode(std::int32_t code, std::uint32_t busAddress);
    // Takes a device made elsewhere: new device number, numbered anew. A
    // refused device stays with the caller.
    TUnitV4* AddExistingUnit(std::unique_ptr<TUnitV4>&& device);
    void ClearUnits();
    // Hands every device over and leaves the list empty (the devices live on
    // where they go, so a view still showing them reads nothing freed).
    std::vector<std::unique_ptr<TUnitV4>> TakeUnits();

    int UnitCount() const;
    TUnitV4* UnitAt(int index) const;
    TUnitV4* FirstUnit(int& cursor, bool includeDeleted) const;
    TUnitV4* NextUnit(int& cursor, bool includeDeleted) const;
    // Every channel of every device not deleted; both cursors start at -1.
    TInUnitV4* FirstInUnit(int& unitCursor, int& channelCursor, bool includeDeleted,
                           bool includeDisabled) const;
    TInUnitV4* NextInUnit(int& unitCursor, int& channelCursor, bool includeDeleted,
                          bool includeDisabled) const;
    TAlarmUnitV4* FirstAlarmUnit(int& unitCursor, int& alarmCursor) const;
    TAlarmUnitV4* NextAlarmUnit(int& unitCursor, int& alarmCursor) const;

    // The first channel with that number (deleted and disabled channels
    // included; deleted devices only when asked). Constant time: a lookup
    // goes through an index of the numbers, rebuilt when a scan finds what
    // the index missed (numbers are assigned while a list is loaded).
    TInUnitV4* FindInUnit(std::int32_t number, bool includeDeletedDevices) const;
    // FindInUnit for each number under one lock; out[i] is numbers[i]'s.
    void FindInUnits(std::span<const std::int32_t> numbers, std::vector<TInUnitV4*>& out,
                     bool includeDeletedDevices) const;
    // The last device in list order with that address / number.
    TUnitV4* FindByAddress(std::uint8_t busAddress, bool includeDeleted) const;
    TUnitV4* FindByNumber(std::int32_t number) const;

    // 0, or -1 when any device failed to store.
    [[nodiscard]] int SaveAll();
    // Drops ids of alarms that no longer exist and stores the devices
    // concerned; returns the names of those whose store failed.
    QStringList PurgeAlarmRefs(const IAlarmStates* alarms);

    std::int32_t LastChannelNumber() const;
    std::int32_t LastAlarmUnitNumber() const;
    // Above INT32_MAX once the top number was given: none is left.
    std::int64_t NextDeviceNumber() const;
    // Raises the counters past every number the list holds, and at least to
    // those of another list (the one it replaces).
    void RaiseCounters(const TUnitListV4* other = nullptr);
    // Starts the counters where another list's are (a fresh list for a load).
    void TakeCounters(const TUnitListV4& other);
    // The next channel / output number (last channel number + 1); 0 when
    // the numbers are used up. AddNewUnit and AddExistingUnit refuse a
    // device (nullptr, with a status line) when its numbers are not left.
    std::int32_t NewChannelNumber();

  private:
    // The ...Locked functions assume the caller holds mutex_.
    TUnitV4* AddUnitLocked(TTypeV4* type, std::uint32_t busAddress, std::int32_t number);
    void NumberUnitLocked(TUnitV4* device);
    TUnitV4* AppendLocked(std::unique_ptr<TUnitV4> device);
    // Why a new device cannot be numbered (a catalogue text), or nullptr.
    const char* NoRoomLocked(const TUnitV4* device) const;
    TUnitV4* NextUnitLocked(int& cursor, bool includeDeleted) const;
    TInUnitV4* FindInUnitLocked(std::int32_t number, bool includeDeletedDevices) const;
    TInUnitV4* ScanInUnitLocked(std::int32_t number, bool includeDeletedDevices) const;
    TInUnitV4* IndexedInUnitLocked(std::int32_t number, bool includeDeletedDevices) const;
    // The index's first channel of a number, unchecked.
    TInUnitV4* IndexCandidateLocked(std::int32_t number) const;
    void RebuildIndexLocked() const;

    TmainDB* store_;            // not owned
    TTypeListV4* typeList_;     // not owned
    mutable std::mutex mutex_;  // guards units_ and the counters
    std::vector<std::unique_ptr<TUnitV4>> units_;
    // Channels by number, in list order; a cache over units_, so a stale
    // entry only costs a scan. Guarded by mutex_. Numbers are handed out
    // densely, so most sit in a plain array (the only channel of its number);
    // the map keeps numbers shared by several channels or out of its range.
    mutable std::vector<TInUnitV4*> byNumber_;
    mutable std::unordered_map<std::int32_t, std::vector<TInUnitV4*>> channelIndex_;
    mutable bool indexStale_ = true;
    std::int32_t lastChannelNumber_ = 0;
    std::int32_t lastAlarmUnitNumber_ = 0;
    std::int64_t nextDeviceNumber_ = 1;
};

// A member of a group.
class TDevGroup {
  public:
    TDevGroup(TGroup* group, std::int32_t orderIndex, TInUnitV4* channel);

    std::int32_t OrderIndex;
    TGroup* Group() const { return group_; }
    bool IsNew = true;  // no stored row yet
    std::int32_t ChannelNumber;
    TInUnitV4* Channel() const { return channel_; }

  private:
    TGroup* group_;
    TInUnitV4* channel_;
};

// A named group of channels. Its lock guards the member list.
class TGroup {
  public:
    TGroup(TGroups* owner, std::int32_t id, const QString& name);
    ~TGroup();

    bool IsNew = true;  // no stored row yet
    std::int32_t ID;
    QString Name;
    bool Active = false;

    TGroups* Owner() const { return owner_; }
    TmainDB* Store() const;
    TUnitListV4* Units() const;

    // nullptr (and nothing added) without a channel.
    TDevGroup* AddMember(TInUnitV4* channel);
    int MemberCount() const;
    TDevGroup* MemberAt(int index) const;
    TDevGroup* FirstMember(int& cursor) const;
    TDevGroup* NextMember(int& cursor) const;
    TInUnitV4* FirstChannel(int& cursor, bool includeDeleted, bool includeDisabled) const;
    TInUnitV4* NextChannel(int& cursor, bool includeDeleted, bool includeDisabled) const;
    TDevGroup* FindMember(const TInUnitV4* channel) const;
    void RenumberMembers();
    void RemoveMember(const TInUnitV4* channel);
    void RemoveDeletedChannels();

    // 0, or -1 when a statement failed.
    [[nodiscard]] int Save();
    [[nodiscard]] int UpdateInDB();
    [[nodiscard]] int InsertInDB();
    [[nodiscard]] int SaveMember(TDevGroup* member);
    [[nodiscard]] int DeleteMemberRow(TDevGroup* member);
    // Deletes the stored rows of the members and the group (does not free it).
    [[nodiscard]] int DeleteRows();

  private:
    void RenumberLocked();
    void DeleteMemberRowLogged(TDevGroup* member);

    TGroups* owner_;
    mutable std::mutex mutex_;  // guards members_
    std::vector<std::unique_ptr<TDevGroup>> members_;
};

// The groups over a device list. Its lock guards the group list and the last
// group id. The groups keep their device list alive.
class TGroups {
  public:
    TGroups(TmainDB* store, std::shared_ptr<TUnitListV4> units);
    ~TGroups();

    TmainDB* Store() const { return store_; }
    TUnitListV4* Units() const { return units_.get(); }
    const std::shared_ptr<TUnitListV4>& UnitsShared() const { return units_; }

    // nullptr, with a status line, once the ids are used up.
    TGroup* AddGroup(const QString& name);
    // Keeps the id; the last group id is raised to it, so later groups
    // never reuse it.
    TGroup* AddGroupWithId(const QString& name, std::int32_t id);
    // Removes the group, deletes its rows and frees it; 0, or -1 when it is
    // not in the list or a statement failed.
    [[nodiscard]] int DeleteGroup(TGroup* group);
    void ClearGroups();
    void RemoveDeletedChannels();

    int GroupCount() const;
    TGroup* GroupAt(int index) const;
    TGroup* FirstGroup(int& cursor) const;
    TGroup* NextGroup(int& cursor) const;
    TGroup* FindGroup(std::int32_t id) const;
    std::int32_t LastGroupId() const;

  private:
    TmainDB* store_;  // not owned
    std::shared_ptr<TUnitListV4> units_;
    mutable std::mutex mutex_;  // guards groups_ and lastGroupId_
    std::vector<std::unique_ptr<TGroup>> groups_;
    std::int32_t lastGroupId_ = 0;
};

// The live device list and its groups, taken together.
struct TModelSnapshot {
    std::shared_ptr<TUnitListV4> units;
    std::shared_ptr<TGroups> groups;
};

// Root of the model of one installation; handed to every frame.
//
// The root's lock guards which device list and groups are the live ones. A
// definitions load builds a fresh list and fresh groups and swaps them in
// under it (ReplaceLive); readers on other threads take a snapshot (Units(),
// Groups(), Snapshot()) and walk that, so they never see a list being
// built or freed. The settings are written under the same lock by a load.
class TMainDBParamsV4 {
  public:
    TMainDBParamsV4(TTypeListV4* typeList, TcmdParms* cmdParms);
    // Over a given definitions store (one with a database).
    TMainDBParamsV4(TTypeListV4* typeList, TcmdParms* cmdParms, std::unique_ptr<TmainDB> store);
    ~TMainDBParamsV4();
    TMainDBParamsV4(const TMainDBParamsV4&) = delete;
    TMainDBParamsV4& operator=(const TMainDBParamsV4&) = delete;

    const QString& BasesDir() const { return basesDir_; }
    TTypeListV4* TypeList() const { return typeList_; }
    TcmdParms* CmdParms() const { return cmdParms_; }
    TmainDB* Store() const { return store_.get(); }
    // The live settings, for set-up before other threads run; everyone else
    // reads a copy and writes through UpdateParams.
    TParams* Params() const { return params_.get(); }
    TParams ParamsCopy() const;
    void UpdateParams(const std::function<void(TParams&)>& change);

    std::shared_ptr<TUnitListV4> Units() const;
    std::shared_ptr<TGroups> Groups() const;
    TModelSnapshot Snapshot() const;
    // Swaps in a fresh list and groups (over that list), and settings.
    void ReplaceLive(std::shared_ptr<TUnitListV4> units, std::shared_ptr<TGroups> groups,
                     const TParams* params = nullptr);
    // Makes an empty list over the root's store and types.
    std::shared_ptr<TUnitListV4> NewUnitList() const;

    // Devices found by the installation scan.
    TUnitListV4* InstallList() const { return installList_.get(); }

    // The alarm definitions and activity states of the configuration layer.
    IAlarmStates* AlarmStates() const { return alarmStates_.get(); }
    void SetAlarmStates(std::unique_ptr<IAlarmStates> alarms) { alarmStates_ = std::move(alarms); }
    TModelPart* ActivityStates() const { return activityStates_.get(); }
    void SetActivityStates(std::unique_ptr<TModelPart> states) {
        activityStates_ = std::move(states);
    }

    // Store the serialised alarm and activity-state documents.
    [[nodiscard]] int SaveAlarmStates(const QString& text);
    [[nodiscard]] int SaveActivityStates(const QString& text);

  private:
    QString basesDir_;
    TTypeListV4* typeList_;  // not owned
    TcmdParms* cmdParms_;    // not owned
    std::unique_ptr<TmainDB> store_;
    std::unique_ptr<TParams> params_;
    mutable std::mutex mutex_;  // guards liveUnits_, groups_ (which are live) and *params_
    std::shared_ptr<TUnitListV4> liveUnits_;
    std::unique_ptr<TUnitListV4> installList_;
    std::shared_ptr<TGroups> groups_;
    std::unique_ptr<IAlarmStates> alarmStates_;
    std::unique_ptr<TModelPart> activityStates_;
};

}  // namespace tervane

/*
 * Holds the device model in memory: lists that own devices and number them with their channels and
 * alarm units, groups whose members refer to channels, and a root that publishes one list and its
 * groups as the live pair. Channel lookups use an index rebuilt on demand, backed by a full scan.
 * Methods ending in Locked expect the caller to hold the object's mutex. A list can be filled
 * aside and swapped in by ReplaceLive, while readers keep the old pair through shared pointers.
 * Locks nest downwards: root before list, groups before group.
 */
#include "core/model/DevListV4.h"

#include <algorithm>
#include <limits>

#include "core/common/cmdParms.h"
#include "core/common/statusLog.h"
#include "core/model/mainDBxml.h"

#include "core/model/ModelUtil.h"
#include "platform/Translate.h"

namespace tervane {

// ---- device list -----------------------------------------------------------

TUnitListV4::TUnitListV4(TmainDB* store, TTypeListV4* typeList)
    : store_(store), typeList_(typeList) {}

TUnitListV4::~TUnitListV4() = default;

namespace {
constexpr std::int64_t kTopNumber = std::numeric_limits<std::int32_t>::max();

// The next number of a counter, or 0 when the counter is at the top:
// numbers from outside may sit there, and it must not wrap.
std::int32_t TakeNumber(std::int32_t& last) {
    if (last >= kTopNumber) return 0;
    return ++last;
}

// Must count just what NumberUnitLocked takes from the channel counter: inputs and outputs that
// are not deleted. Alarm units draw on another counter and are left out.
std::int64_t NumbersNeeded(const TUnitV4& device) {
    std::int64_t needed = 0;
    for (const auto& channel : device.InUnits()) needed += channel->Deleted ? 0 : 1;
    for (const auto& output : device.OutUnits()) needed += output->Deleted ? 0 : 1;
    return needed;
}
}  // namespace

// Inputs and outputs share one counter, inputs first: with the last number at 10, two inputs get
// 11 and 12 and one output 13. Deleted ones keep the number they have and use none up.
void TUnitListV4::NumberUnitLocked(TUnitV4* device) {
    for (const auto& channel : device->InUnits())
        if (!channel->Deleted) channel->ID = TakeNumber(lastChannelNumber_);
    for (const auto& output : device->OutUnits())
        if (!output->Deleted) output->ID = TakeNumber(lastChannelNumber_);
    for (const auto& alarmUnit : device->AlarmUnits())
        alarmUnit->ID = TakeNumber(lastAlarmUnitNumber_);
}

// Takes ownership; the returned pointer stays valid while the vector grows, since the devices live
// on the heap. The device counter moves by at least one: from 5, a device numbered 9 takes it to
// 10, and one numbered 2 takes it to 6.
TUnitV4* TUnitListV4::AppendLocked(std::unique_ptr<TUnitV4> device) {
    NumberUnitLocked(device.get());
    // The channels have just got new numbers, so the next lookup must rebuild the index.
    indexStale_ = true;
    // Past the device's number too, so a later new device never takes it.
    nextDeviceNumber_ = std::max(nextDeviceNumber_ + 1, std::int64_t(device->ID) + 1);
    units_.push_back(std::move(device));
    return units_.back().get();
}

// Returns null when there is room, otherwise a message the caller still has to translate. The
// device counter has 64 bits and so can stand one past the highest 32-bit number, which means used
// up. Without a device the channel numbers are not checked.
const char* TUnitListV4::NoRoomLocked(const TUnitV4* device) const {
    if (nextDeviceNumber_ > kTopNumber)
        return TrNoop("Device numbers are used up; the device is not added.");
    // With the last channel number at 2147483640, 7 numbers are left, so a device needing 8 is
    // refused whole rather than numbered in part.
    if (device && NumbersNeeded(*device) > kTopNumber - lastChannelNumber_)
        return TrNoop("Channel numbers are used up; the device is not added.");
    return nullptr;
}

TUnitV4* TUnitListV4::AddUnit(TTypeV4* type, std::uint32_t busAddress, std::int32_t number) {
    std::lock_guard lock(mutex_);
    return AddUnitLocked(type, busAddress, number);
}

// Uses the caller's device number as given and does not ask NoRoomLocked. If the channel counter
// is at its top, the channels that find no number get 0.
TUnitV4* TUnitListV4::AddUnitLocked(TTypeV4* type, std::uint32_t busAddress, std::int32_t number) {
    if (!type) return nullptr;
    auto device = std::make_unique<TUnitV4>(store_, type, number, busAddress);
    return AppendLocked(std::move(device));
}

TUnitV4* TUnitListV4::AddNewUnit(TTypeV4* type, std::uint32_t busAddress) {
    if (!type) return nullptr;
    const char* refused = nullptr;
    {
        std::lock_guard lock(mutex_);
        // This first check comes before the counter is cast to 32 bits for the constructor; a
        // counter past the top would not fit.
        refused = NoRoomLocked(nullptr);
        if (!refused) {
            auto device = std::make_unique<TUnitV4>(
                store_, type, static_cast<std::int32_t>(nextDeviceNumber_), busAddress);
            // How many channel numbers are needed shows only once the device is built. On refusal
            // it is dropped again and no counter has moved.
            refused = NoRoomLocked(device.get());
            if (!refused) return AppendLocked(std::move(device));
        }
    }
    // Logged outside the lock: the line goes to the GUI thread.
    AddAlarmLog(Tr(refused), false);
    return nullptr;
}

TUnitV4* TUnitListV4::AddUnitByCode(std::int32_t code, std::uint32_t busAddress) {
    if (!typeList_) return nullptr;
    // The low 16 bits alone pick the type: 0x00120034 looks up 0x0034.
    TTypeV4* type = typeList_->FindByCode(code & 0xFFFF);
    if (!type) return nullptr;
    return AddNewUnit(type, busAddress);
}

// The device is moved from only on success. After a refusal the caller's pointer still owns it,
// with its old number.
TUnitV4* TUnitListV4::AddExistingUnit(std::unique_ptr<TUnitV4>&& device) {
    if (!device) return nullptr;
    const char* refused = nullptr;
    {
        std::lock_guard lock(mutex_);
        refused = NoRoomLocked(device.get());
        if (!refused) {
            device->ID = static_cast<std::int32_t>(nextDeviceNumber_);
            return AppendLocked(std::move(device));
        }
    }
    AddAlarmLog(Tr(refused), false);
    return nullptr;
}

void TUnitListV4::ClearUnits() {
    // Declared before the lock guard, so it is destroyed after the unlock: the devices die without
    // the list's mutex held. The counters stay, so numbers already given are not given again.
    std::vector<std::unique_ptr<TUnitV4>> old;
    std::lock_guard lock(mutex_);
    old.swap(units_);
    channelIndex_.clear();
    byNumber_.clear();
    indexStale_ = true;
}

// Hands the devices to the caller at their old addresses, so pointers to them stay valid as long
// as the caller keeps them. The counters are left as they are.
std::vector<std::unique_ptr<TUnitV4>> TUnitListV4::TakeUnits() {
    std::vector<std::unique_ptr<TUnitV4>> taken;
    std::lock_guard lock(mutex_);
    taken.swap(units_);
    // The index must not lead to channels that are no longer listed.
    channelIndex_.clear();
    byNumber_.clear();
    indexStale_ = true;
    return taken;
}

int TUnitListV4::UnitCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(units_.size());
}

TUnitV4* TUnitListV4::UnitAt(int index) const {
    std::lock_guard lock(mutex_);
    return ItemAt(units_, index);
}

// The cursor is the index of the last device returned, -1 before the first. At the end it is set
// to the list size, so asking again gives null again. Calls lock one step at a time, so the list
// may change between two steps of a walk.
TUnitV4* TUnitListV4::NextUnitLocked(int& cursor, bool includeDeleted) const {
    if (cursor < -1) cursor = -1;
    while (++cursor < static_cast<int>(units_.size())) {
        TUnitV4* device = units_[static_cast<std::size_t>(cursor)].get();
        if (includeDeleted || !device->Deleted) return device;
    }
    cursor = static_cast<int>(units_.size());
    return nullptr;
}

TUnitV4* TUnitListV4::FirstUnit(int& cursor, bool includeDeleted) const {
    cursor = -1;
    return NextUnit(cursor, includeDeleted);
}

TUnitV4* TUnitListV4::NextUnit(int& cursor, bool includeDeleted) const {
    std::lock_guard lock(mutex_);
    return NextUnitLocked(cursor, includeDeleted);
}

TInUnitV4* TUnitListV4::FirstInUnit(int& unitCursor, int& channelCursor, bool includeDeleted,
                                    bool includeDisabled) const {
    unitCursor = -1;
    channelCursor = -1;
    return NextInUnit(unitCursor, channelCursor, includeDeleted, includeDisabled);
}

// Walks with two cursors, the device's index and the position within that device. Deleted devices
// are passed over in each case; includeDeleted and includeDisabled concern the channels alone.
TInUnitV4* TUnitListV4::NextInUnit(int& unitCursor, int& channelCursor, bool includeDeleted,
                                   bool includeDisabled) const {
    std::lock_guard lock(mutex_);
    // A negative device cursor means a new walk, so the channel cursor is reset before the first
    // live device is sought.
    if (unitCursor < 0) {
        channelCursor = -1;
        if (!NextUnitLocked(unitCursor, false)) return nullptr;
    }
    while (TUnitV4* device = ItemAt(units_, unitCursor)) {
        // Asked again here because the device under the cursor may have been marked deleted since
        // the previous step.
        if (!device->Deleted)
            if (TInUnitV4* channel =
                    device->NextInUnit(channelCursor, includeDeleted, includeDisabled))
                return channel;
        // The next device has to start from its own first channel; a position left over from this
        // one would skip some.
        channelCursor = -1;
        if (!NextUnitLocked(unitCursor, false)) return nullptr;
    }
    return nullptr;
}

TAlarmUnitV4* TUnitListV4::FirstAlarmUnit(int& unitCursor, int& alarmCursor) const {
    unitCursor = -1;
    alarmCursor = -1;
    return NextAlarmUnit(unitCursor, alarmCursor);
}

// The same two-cursor walk as NextInUnit, over the alarm units of devices that are not deleted.
TAlarmUnitV4* TUnitListV4::NextAlarmUnit(int& unitCursor, int& alarmCursor) const {
    std::lock_guard lock(mutex_);
    if (unitCursor < 0) {
        alarmCursor = -1;
        if (!NextUnitLocked(unitCursor, false)) return nullptr;
    }
    while (TUnitV4* device = ItemAt(units_, unitCursor)) {
        if (!device->Deleted)
            if (TAlarmUnitV4* alarmUnit = device->NextAlarmUnit(alarmCursor)) return alarmUnit;
        alarmCursor = -1;
        if (!NextUnitLocked(unitCursor, false)) return nullptr;
    }
    return nullptr;
}

TInUnitV4* TUnitListV4::FindInUnit(std::int32_t number, bool includeDeletedDevices) const {
    std::lock_guard lock(mutex_);
    return FindInUnitLocked(number, includeDeletedDevices);
}

// Looks up many numbers under one lock. out runs parallel to numbers: out[i] answers numbers[i]
// and is null when nothing is found. It first holds unchecked candidates, which the second loop
// confirms or replaces.
void TUnitListV4::FindInUnits(std::span<const std::int32_t> numbers, std::vector<TInUnitV4*>& out,
                              bool includeDeletedDevices) const {
    out.clear();
    out.reserve(numbers.size());
    std::lock_guard lock(mutex_);
    if (indexStale_) RebuildIndexLocked();
    // The checks read every channel and its device: knowing the candidates
    // first lets the cache fetch them ahead of the checks.
    for (std::int32_t number : numbers) out.push_back(IndexCandidateLocked(number));
    // At i = 0 entry 16 gets PrefetchNumber and entry 8 gets PrefetchDevice. From entry 16 on, an
    // entry's number is thus asked for 8 rounds before its device, and its device 8 rounds before
    // the check.
    constexpr std::size_t kAhead = 8;
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        if (i + 2 * kAhead < out.size() && out[i + 2 * kAhead] != nullptr)
            out[i + 2 * kAhead]->PrefetchNumber();
        if (i + kAhead < out.size() && out[i + kAhead] != nullptr)
            out[i + kAhead]->PrefetchDevice();
        TInUnitV4* candidate = out[i];
        if (candidate != nullptr && candidate->ID == numbers[i] &&
            (includeDeletedDevices || !candidate->Device()->Deleted))
            continue;
        // Reached when the candidate is missing, renumbered or on a deleted device. The full
        // lookup may rebuild the index, but the later candidates stay usable: they point to
        // channels, not into the index, and the lock keeps the list as it is.
        out[i] = FindInUnitLocked(numbers[i], includeDeletedDevices);
    }
}

// Caller holds mutex_. A number that nobody has costs a scan at each call, as only a successful
// scan rebuilds the index.
TInUnitV4* TUnitListV4::FindInUnitLocked(std::int32_t number, bool includeDeletedDevices) const {
    if (indexStale_) RebuildIndexLocked();
    if (TInUnitV4* channel = IndexedInUnitLocked(number, includeDeletedDevices)) return channel;
    // Numbers may have changed since the index was built: a scan has the
    // last word, and a find it makes refreshes the index.
    TInUnitV4* channel = ScanInUnitLocked(number, includeDeletedDevices);
    if (channel) RebuildIndexLocked();
    return channel;
}

// Gives the first channel the index knows for the number, without checking its present number or
// its device; the caller must do both.
TInUnitV4* TUnitListV4::IndexCandidateLocked(std::int32_t number) const {
    if (number >= 0 && std::size_t(number) < byNumber_.size() && byNumber_[std::size_t(number)])
        return byNumber_[std::size_t(number)];
    const auto it = channelIndex_.find(number);
    return it == channelIndex_.end() ? nullptr : it->second.front();
}

// Channels sharing a number are tried in list order, the order of the scan too, so the first on a
// device that is not deleted wins. Null means not settled here, not that the number is unknown.
TInUnitV4* TUnitListV4::IndexedInUnitLocked(std::int32_t number, bool includeDeletedDevices) const {
    if (number >= 0 && std::size_t(number) < byNumber_.size() && byNumber_[std::size_t(number)]) {
        TInUnitV4* channel = byNumber_[std::size_t(number)];
        if (channel->ID != number) return nullptr;  // renumbered: let the scan decide
        return includeDeletedDevices || !channel->Device()->Deleted ? channel : nullptr;
    }
    const auto it = channelIndex_.find(number);
    if (it == channelIndex_.end()) return nullptr;
    for (TInUnitV4* channel : it->second) {
        if (channel->ID != number) return nullptr;  // renumbered: let the scan decide
        if (includeDeletedDevices || !channel->Device()->Deleted) return channel;
    }
    return nullptr;
}

// The channel's own Deleted flag is not looked at; the device's alone decides.
TInUnitV4* TUnitListV4::ScanInUnitLocked(std::int32_t number, bool includeDeletedDevices) const {
    for (const auto& device : units_) {
        if (device->Deleted && !includeDeletedDevices) continue;
        for (const auto& channel : device->InUnits())
            if (channel->ID == number) return channel.get();
    }
    return nullptr;
}

// Builds an array for numbers held by one channel and a map for the rest: shared numbers, negative
// ones, or the whole set when numbers are sparse. A number is in one of the two, not both.
void TUnitListV4::RebuildIndexLocked() const {
    channelIndex_.clear();
    byNumber_.clear();
    // The count sets how large the array may get: with 100 channels the limit is 4 * 100 + 1024 =
    // 1424, so a highest number of 1423 still gives an array, while 1424 sends them to the map.
    std::size_t count = 0;
    std::int64_t highest = -1;
    for (const auto& device : units_)
        for (const auto& channel : device->InUnits()) {
            ++count;
            highest = std::max<std::int64_t>(highest, channel->ID);
        }
    // Dense enough for an array; else every number goes to the map.
    if (highest >= 0 && std::uint64_t(highest) < 4 * count + 1024)
        byNumber_.assign(std::size_t(highest) + 1, nullptr);
    for (const auto& device : units_)
        for (const auto& channel : device->InUnits()) {
            const std::int32_t number = channel->ID;
            const bool inArray = number >= 0 && std::size_t(number) < byNumber_.size();
            // The map is asked as well because a shared number leaves an empty slot. With three
            // channels numbered 7, the first takes the slot, the second moves both to the map, and
            // without this test the third would take the slot again and hide the other two.
            if (inArray && byNumber_[std::size_t(number)] == nullptr &&
                !channelIndex_.contains(number)) {
                byNumber_[std::size_t(number)] = channel.get();
                continue;
            }
            std::vector<TInUnitV4*>& list = channelIndex_[number];
            // A second channel of a number: the whole list moves to the map.
            if (inArray && byNumber_[std::size_t(number)] != nullptr) {
                list.push_back(byNumber_[std::size_t(number)]);
                byNumber_[std::size_t(number)] = nullptr;
            }
            list.push_back(channel.get());
        }
    indexStale_ = false;
}

// Searches from the end, so among devices with the same address the one added last wins.
TUnitV4* TUnitListV4::FindByAddress(std::uint8_t busAddress, bool includeDeleted) const {
    std::lock_guard lock(mutex_);
    for (auto it = units_.rbegin(); it != units_.rend(); ++it)
        if ((*it)->MBaddr == busAddress && (includeDeleted || !(*it)->Deleted)) return it->get();
    return nullptr;
}

// Deleted devices are found too; if two share a number, the one added last is returned.
TUnitV4* TUnitListV4::FindByNumber(std::int32_t number) const {
    std::lock_guard lock(mutex_);
    for (auto it = units_.rbegin(); it != units_.rend(); ++it)
        if ((*it)->ID == number) return it->get();
    return nullptr;
}

int TUnitListV4::SaveAll() {
    std::lock_guard lock(mutex_);
    int result = 0;
    // A failed device does not stop the others; the result is -1 if at least one failed.
    for (const auto& device : units_)
        if (device->Save() != 0) result = -1;
    return result;
}

// Takes alarm ids that no longer exist out of channels and alarm units, stores what changed, and
// returns the names of devices where storing failed. The ids stay removed in memory even then.
// Without alarm definitions nothing is removed, as there is nothing to check against.
QStringList TUnitListV4::PurgeAlarmRefs(const IAlarmStates* alarms) {
    QStringList failed;
    if (!alarms) return failed;
    std::lock_guard lock(mutex_);
    for (const auto& device : units_) {
        bool stored = true;
        for (const auto& channel : device->InUnits()) {
            bool removed = false;
            for (auto& entry : channel->Alarms().Table()) {
                auto& ids = entry.second;
                // Runs backwards because erasing shifts the later ids down: from {3, 8, 9} with 8
                // gone, index 1 is erased and index 0 comes next, while 9 has been checked
                // already.
                for (int i = static_cast<int>(ids.size()) - 1; i >= 0; --i)
                    if (!alarms->AlarmExists(ids[static_cast<std::size_t>(i)])) {
                        ids.erase(ids.begin() + i);
                        removed = true;
                    }
            }
            if (removed &&
                (!device->Store() || device->Store()->SaveInputPoint(channel.get()) != 0))
                stored = false;
        }
        bool removedAny = false;
        for (const auto& alarmUnit : device->AlarmUnits())
            for (auto it = alarmUnit->Assignments.begin(); it != alarmUnit->Assignments.end();) {
                if (!alarms->AlarmExists(it->first)) {
                    it = alarmUnit->Assignments.erase(it);
                    removedAny = true;
                } else {
                    ++it;
                }
            }
        if (removedAny && device->SaveAlarmUnits() != 0) stored = false;
        if (!stored) failed << device->Name;
    }
    return failed;
}

std::int32_t TUnitListV4::LastChannelNumber() const {
    std::lock_guard lock(mutex_);
    return lastChannelNumber_;
}

std::int32_t TUnitListV4::LastAlarmUnitNumber() const {
    std::lock_guard lock(mutex_);
    return lastAlarmUnitNumber_;
}

std::int64_t TUnitListV4::NextDeviceNumber() const {
    std::lock_guard lock(mutex_);
    return nextDeviceNumber_;
}

// Counters only go up here. The other list is read before this one is locked, so the two mutexes
// are not held together. A null list leaves just this list's own devices to count.
void TUnitListV4::RaiseCounters(const TUnitListV4* other) {
    std::int32_t otherChannel = 0, otherAlarm = 0;
    std::int64_t otherNext = 1;
    if (other && other != this) {
        otherChannel = other->LastChannelNumber();
        otherAlarm = other->LastAlarmUnitNumber();
        otherNext = other->NextDeviceNumber();
    }
    std::lock_guard lock(mutex_);
    lastChannelNumber_ = std::max(lastChannelNumber_, otherChannel);
    lastAlarmUnitNumber_ = std::max(lastAlarmUnitNumber_, otherAlarm);
    nextDeviceNumber_ = std::max(nextDeviceNumber_, otherNext);
    for (const auto& device : units_) {
        // The device counter holds the next number, the other two the last one given: a device
        // numbered 41 raises it to 42, a channel numbered 41 raises its counter to 41.
        nextDeviceNumber_ = std::max(nextDeviceNumber_, std::int64_t(device->ID) + 1);
        for (const auto& channel : device->InUnits())
            lastChannelNumber_ = std::max(lastChannelNumber_, channel->ID);
        for (const auto& output : device->OutUnits())
            lastChannelNumber_ = std::max(lastChannelNumber_, output->ID);
        for (const auto& alarmUnit : device->AlarmUnits())
            lastAlarmUnitNumber_ = std::max(lastAlarmUnitNumber_, alarmUnit->ID);
    }
}

// Copies the counters even when that lowers them, and does not look at this list's devices, unlike
// RaiseCounters.
void TUnitListV4::TakeCounters(const TUnitListV4& other) {
    if (&other == this) return;
    const std::int32_t channel = other.LastChannelNumber();
    const std::int32_t alarm = other.LastAlarmUnitNumber();
    const std::int64_t next = other.NextDeviceNumber();
    std::lock_guard lock(mutex_);
    lastChannelNumber_ = channel;
    lastAlarmUnitNumber_ = alarm;
    nextDeviceNumber_ = next;
}

// Gives 0 once the numbers are used up; the caller has to store the number in the channel itself.
std::int32_t TUnitListV4::NewChannelNumber() {
    std::lock_guard lock(mutex_);
    indexStale_ = true;  // a load is numbering its channels
    return TakeNumber(lastChannelNumber_);
}

// ---- groups ----------------------------------------------------------------

TDevGroup::TDevGroup(TGroup* group, std::int32_t orderIndex, TInUnitV4* channel)
    : OrderIndex(orderIndex),
      ChannelNumber(channel ? channel->ID : 0),
      group_(group),
      channel_(channel) {}

TGroup::TGroup(TGroups* owner, std::int32_t id, const QString& name)
    : ID(id), Name(name), owner_(owner) {}

TGroup::~TGroup() = default;

// Null for a group without an owner; saving and deleting rows then fail with -1.
TmainDB* TGroup::Store() const {
    return owner_ ? owner_->Store() : nullptr;
}
TUnitListV4* TGroup::Units() const {
    return owner_ ? owner_->Units() : nullptr;
}

// The order index is the size before the append, so a fourth member gets 3.
TDevGroup* TGroup::AddMember(TInUnitV4* channel) {
    if (!channel) return nullptr;
    std::lock_guard lock(mutex_);
    members_.push_back(
        std::make_unique<TDevGroup>(this, static_cast<std::int32_t>(members_.size()), channel));
    return members_.back().get();
}

int TGroup::MemberCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(members_.size());
}

TDevGroup* TGroup::MemberAt(int index) const {
    std::lock_guard lock(mutex_);
    return ItemAt(members_, index);
}

TDevGroup* TGroup::FirstMember(int& cursor) const {
    cursor = -1;
    return NextMember(cursor);
}

// Because the cursor stays on the last member, a member added after the end was reached is still
// found by the next call. NextGroup, in contrast, moves its cursor past the end.
TDevGroup* TGroup::NextMember(int& cursor) const {
    std::lock_guard lock(mutex_);
    if (cursor < -1) cursor = -1;
    // At the end the cursor stays on the last member.
    if (cursor + 1 >= static_cast<int>(members_.size())) return nullptr;
    return members_[static_cast<std::size_t>(++cursor)].get();
}

TInUnitV4* TGroup::FirstChannel(int& cursor, bool includeDeleted, bool includeDisabled) const {
    cursor = -1;
    return NextChannel(cursor, includeDeleted, includeDisabled);
}

// Members without a channel are passed over, and UState 1 is what counts as disabled. The cursor
// still moves across skipped members, so it is a member index, not a count of channels returned.
TInUnitV4* TGroup::NextChannel(int& cursor, bool includeDeleted, bool includeDisabled) const {
    std::lock_guard lock(mutex_);
    if (cursor < -1) cursor = -1;
    while (cursor + 1 < static_cast<int>(members_.size())) {
        TInUnitV4* channel = members_[static_cast<std::size_t>(++cursor)]->Channel();
        if (!channel) continue;
        if (channel->Deleted && !includeDeleted) continue;
        if (channel->UState == 1 && !includeDisabled) continue;
        return channel;
    }
    return nullptr;
}

// Compares numbers, not addresses, so another channel object with the same number matches too;
// RemoveMember goes by address.
TDevGroup* TGroup::FindMember(const TInUnitV4* channel) const {
    if (!channel) return nullptr;
    std::lock_guard lock(mutex_);
    for (const auto& member : members_)
        if (member->ChannelNumber == channel->ID) return member.get();
    return nullptr;
}

// Caller holds mutex_. Closes the gaps after a removal, so positions run from 0 again; this
// changes memory, not the database.
void TGroup::RenumberLocked() {
    for (std::size_t i = 0; i < members_.size(); ++i)
        members_[i]->OrderIndex = static_cast<std::int32_t>(i);
}

void TGroup::RenumberMembers() {
    std::lock_guard lock(mutex_);
    RenumberLocked();
}

// The member is gone from the list either way; a row left behind is said in the log.
void TGroup::DeleteMemberRowLogged(TDevGroup* member) {
    // Without a store there is no row to delete, so nothing is logged.
    TmainDB* store = Store();
    if (store && DeleteMemberRow(member) != 0)
        AddAlarmLog(Tr("Group member not deleted from the database: %1").arg(store->LastError()),
                    false);
}

void TGroup::RemoveMember(const TInUnitV4* channel) {
    std::lock_guard lock(mutex_);
    for (auto it = members_.begin(); it != members_.end();) {
        if ((*it)->Channel() == channel) {
            // Moved out before the erase so that the member outlives it: deleting its row still
            // needs the object. The loop goes on afterwards, so a channel listed twice is removed
            // twice.
            std::unique_ptr<TDevGroup> member = std::move(*it);
            it = members_.erase(it);
            DeleteMemberRowLogged(member.get());
        } else {
            ++it;
        }
    }
    RenumberLocked();
}

void TGroup::RemoveDeletedChannels() {
    std::lock_guard lock(mutex_);
    bool removed = false;
    for (auto it = members_.begin(); it != members_.end();) {
        // A member without a channel is kept; only one whose channel is marked deleted goes.
        if ((*it)->Channel() && (*it)->Channel()->Deleted) {
            std::unique_ptr<TDevGroup> member = std::move(*it);
            it = members_.erase(it);
            DeleteMemberRowLogged(member.get());
            removed = true;
        } else {
            ++it;
        }
    }
    if (removed) RenumberLocked();
}

int TGroup::Save() {
    return IsNew ? InsertInDB() : UpdateInDB();
}

// Writes the group row and adds the members still new; rows of members stored before are not
// written again. New members are tried even if the group row failed.
int TGroup::UpdateInDB() {
    TmainDB* store = Store();
    if (!store) return -1;
    int result = store->UpdateGroup(this) == 0 ? 0 : -1;
    std::lock_guard lock(mutex_);
    for (const auto& member : members_)
        if (member->IsNew && SaveMember(member.get()) != 0) result = -1;
    return result;
}

int TGroup::InsertInDB() {
    TmainDB* store = Store();
    if (!store) return -1;
    // If this fails, IsNew stays set and the next Save tries the insert again instead of updating
    // a row that is not there.
    const bool rowStored = store->SaveGroup(this) == 0;
    int result = rowStored ? 0 : -1;
    std::lock_guard lock(mutex_);
    for (const auto& member : members_)
        if (member->IsNew && SaveMember(member.get()) != 0) result = -1;
    // The group row is there, whatever its members did: the next save updates
    // it, and stores the members still new.
    if (rowStored) IsNew = false;
    return result;
}

// A member already stored gives -1, so callers test IsNew first. The flag is cleared only after
// the row is in, which lets a later save retry a failed one.
int TGroup::SaveMember(TDevGroup* member) {
    if (!member || !member->IsNew) return -1;
    TmainDB* store = Store();
    if (!store || store->AddGroupMember(member) != 0) return -1;
    member->IsNew = false;
    return 0;
}

int TGroup::DeleteMemberRow(TDevGroup* member) {
    if (!member) return -1;
    TmainDB* store = Store();
    if (!store) return -1;
    return store->RemoveGroupMember(member) == 0 ? 0 : -1;
}

// Member rows go before the group row. A failure does not stop the rest, and the members stay in
// memory.
int TGroup::DeleteRows() {
    TmainDB* store = Store();
    if (!store) return -1;
    int result = 0;
    {
        std::lock_guard lock(mutex_);
        for (const auto& member : members_)
            if (DeleteMemberRow(member.get()) != 0) result = -1;
    }
    if (store->DeleteGroup(this) != 0) result = -1;
    return result;
}

TGroups::TGroups(TmainDB* store, std::shared_ptr<TUnitListV4> units)
    : store_(store), units_(std::move(units)) {}

TGroups::~TGroups() = default;

// Numbers of deleted groups are not reused, as the counter only rises until ClearGroups resets it.
// The refusal is logged after the lock is released.
TGroup* TGroups::AddGroup(const QString& name) {
    {
        std::lock_guard lock(mutex_);
        if (lastGroupId_ < kTopNumber) {
            groups_.push_back(std::make_unique<TGroup>(this, ++lastGroupId_, name));
            return groups_.back().get();
        }
    }
    AddAlarmLog(Tr("Group numbers are used up; the group is not added."), false);
    return nullptr;
}

TGroup* TGroups::AddGroupWithId(const QString& name, std::int32_t id) {
    std::lock_guard lock(mutex_);
    // Keeps later numbers clear of this one: with the counter at 5, id 12 makes the next AddGroup
    // give 13, while id 3 leaves it at 5.
    lastGroupId_ = std::max(lastGroupId_, id);
    groups_.push_back(std::make_unique<TGroup>(this, id, name));
    return groups_.back().get();
}

// The group leaves the list under the lock, but its rows are deleted after the unlock. The object
// is destroyed on return even if that failed, so the caller's pointer is dead unless the group was
// not found here.
int TGroups::DeleteGroup(TGroup* group) {
    std::unique_ptr<TGroup> owned;
    {
        std::lock_guard lock(mutex_);
        for (auto it = groups_.begin(); it != groups_.end(); ++it)
            if (it->get() == group) {
                owned = std::move(*it);
                groups_.erase(it);
                break;
            }
    }
    if (!owned) return -1;
    return owned->DeleteRows();
}

void TGroups::ClearGroups() {
    // Outlives the lock guard, so the groups are destroyed after the unlock. Their database rows
    // stay, and numbering starts again at 1.
    std::vector<std::unique_ptr<TGroup>> old;
    std::lock_guard lock(mutex_);
    old.swap(groups_);
    lastGroupId_ = 0;
}

// Takes each group's lock while holding this one; code that holds a group's lock must not wait for
// this one.
void TGroups::RemoveDeletedChannels() {
    std::lock_guard lock(mutex_);
    for (const auto& group : groups_) group->RemoveDeletedChannels();
}

int TGroups::GroupCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(groups_.size());
}

TGroup* TGroups::GroupAt(int index) const {
    std::lock_guard lock(mutex_);
    return ItemAt(groups_, index);
}

TGroup* TGroups::FirstGroup(int& cursor) const {
    cursor = -1;
    return NextGroup(cursor);
}

TGroup* TGroups::NextGroup(int& cursor) const {
    std::lock_guard lock(mutex_);
    if (cursor < -1) cursor = -1;
    ++cursor;
    if (cursor >= static_cast<int>(groups_.size())) {
        cursor = static_cast<int>(groups_.size());
        return nullptr;
    }
    return groups_[static_cast<std::size_t>(cursor)].get();
}

TGroup* TGroups::FindGroup(std::int32_t id) const {
    std::lock_guard lock(mutex_);
    for (const auto& group : groups_)
        if (group->ID == id) return group.get();
    return nullptr;
}

std::int32_t TGroups::LastGroupId() const {
    std::lock_guard lock(mutex_);
    return lastGroupId_;
}

// ---- model root ------------------------------------------------------------

TMainDBParamsV4::TMainDBParamsV4(TTypeListV4* typeList, TcmdParms* cmdParms)
    : TMainDBParamsV4(typeList, cmdParms, std::make_unique<TmainDB>()) {}

// A null store is replaced by a new one, and without command line parameters the default directory
// is used. The lists, groups and parameters are handed the raw store pointer, so the store has to
// exist before them and outlive them.
TMainDBParamsV4::TMainDBParamsV4(TTypeListV4* typeList, TcmdParms* cmdParms,
                                 std::unique_ptr<TmainDB> store)
    : basesDir_(cmdParms ? cmdParms->basesDir : TcmdParms::DefaultBasesDir()),
      typeList_(typeList),
      cmdParms_(cmdParms),
      store_(store ? std::move(store) : std::make_unique<TmainDB>()),
      params_(std::make_unique<TParams>(store_.get(), cmdParms)),
      liveUnits_(std::make_shared<TUnitListV4>(store_.get(), typeList)),
      installList_(std::make_unique<TUnitListV4>(store_.get(), typeList)),
      groups_(std::make_shared<TGroups>(store_.get(), liveUnits_)) {
    // Started last, when the parts built on the store exist.
    store_->Start();
}

// The store is told to stop and given up to 2000 ms before the parts go. Resetting drops just the
// root's share: a snapshot held elsewhere keeps its lists alive, so holders must let go before the
// root and its store are gone.
TMainDBParamsV4::~TMainDBParamsV4() {
    store_->Terminate();
    store_->WaitFor(std::chrono::milliseconds(2000));
    // The lists and groups before the store their devices write through.
    groups_.reset();
    liveUnits_.reset();
    installList_.reset();
    alarmStates_.reset();
    activityStates_.reset();
}

// The caller shares ownership, so this list stays alive for it even after ReplaceLive has put
// another in place.
std::shared_ptr<TUnitListV4> TMainDBParamsV4::Units() const {
    std::lock_guard lock(mutex_);
    return liveUnits_;
}

std::shared_ptr<TGroups> TMainDBParamsV4::Groups() const {
    std::lock_guard lock(mutex_);
    return groups_;
}

TParams TMainDBParamsV4::ParamsCopy() const {
    std::lock_guard lock(mutex_);
    return *params_;
}

// The change runs with the lock held, so it should be short and must not call back into the root's
// locking methods.
void TMainDBParamsV4::UpdateParams(const std::function<void(TParams&)>& change) {
    std::lock_guard lock(mutex_);
    change(*params_);
}

// Both pointers come from one lock, so they belong together. Calling Units and then Groups could
// straddle a ReplaceLive and mix an old list with new groups.
TModelSnapshot TMainDBParamsV4::Snapshot() const {
    std::lock_guard lock(mutex_);
    return {liveUnits_, groups_};
}

// Without a list nothing happens. Groups built on another list are not taken over: a new, empty
// set on the given list replaces them, since their members refer to channels elsewhere.
void TMainDBParamsV4::ReplaceLive(std::shared_ptr<TUnitListV4> units,
                                  std::shared_ptr<TGroups> groups, const TParams* params) {
    if (!units) return;
    if (!groups || groups->Units() != units.get())
        groups = std::make_shared<TGroups>(store_.get(), units);
    TModelSnapshot old;
    {
        std::lock_guard lock(mutex_);
        // Numbers given on the old list meanwhile are not given again.
        units->RaiseCounters(liveUnits_.get());
        old = {std::move(liveUnits_), std::move(groups_)};
        liveUnits_ = std::move(units);
        groups_ = std::move(groups);
        // Just these seven settings are taken over; the rest of the live parameters keep their
        // values.
        if (params) {
            params_->COMPort = params->COMPort;
            params_->MeasTime = params->MeasTime;
            params_->MeasBaseTime = params->MeasBaseTime;
            params_->TCPServerPort = params->TCPServerPort;
            params_->BaudRate = params->BaudRate;
            params_->Timeout = params->Timeout;
            params_->RepOptions = params->RepOptions;
        }
    }
    // The old lists go here, outside the lock, once no reader holds them.
}

// The list is empty and not live until it is passed to ReplaceLive, which also raises its counters
// to at least those of the live list.
std::shared_ptr<TUnitListV4> TMainDBParamsV4::NewUnitList() const {
    return std::make_shared<TUnitListV4>(store_.get(), typeList_);
}

int TMainDBParamsV4::SaveAlarmStates(const QString& text) {
    return store_->SaveAlarmStates(text);
}

int TMainDBParamsV4::SaveActivityStates(const QString& text) {
    return store_->SaveActivityStates(text);
}

}  // namespace tervane

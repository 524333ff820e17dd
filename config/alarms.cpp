/*
 * Keeps a list of alarms under one mutex, found by id through a map and by name through an index
 * of list positions, and records what channels report for each alarm. An evaluation pass calls
 * BeginPass, then MarkTriggered and AddReasonFor as alarms fire, then EndPass, which turns the
 * triggered ids into the active ones. ConfirmAll copies the active ids to the confirmed set, and
 * EndPass drops confirmations whose alarm is no longer active. Reasons are stored only when a
 * channel's error code changes, so a history reads as a series of transitions.
 */
#include "config/alarms.h"

#include "core/common/dispFormat.h"
#include "core/model/DevListV4.h"
#include "views/CurrChartThr.h"
#include "views/CurrTableGen.h"

namespace tervane {

// ---- reasons ----------------------------------------------------------------

std::int32_t TAlarmReasons::LastCode(std::int32_t channelNumber) const {
    // Searches from the newest record back. With records (channel 7, code 3), (9, 1), (7, 0),
    // channel 7 gives 0, the same answer as for a channel that was never recorded.
    for (auto it = history_.rbegin(); it != history_.rend(); ++it)
        if ((*it)->channelNumber == channelNumber) return (*it)->code;
    return 0;
}

void TAlarmReasons::Append(std::unique_ptr<TAlamReasonRec> record) {
    // The raw pointer must be taken before the move empties record. It stays valid while history_
    // grows, because the vector moves the owning pointers and not the records.
    pass_.push_back(record.get());
    history_.push_back(std::move(record));
}

void TAlarmReasons::MarkConfirmed() {
    for (auto& record : history_) record->confirmed = true;
}

void TAlarmReasons::FreeAll() {
    // pass_ points into records owned by history_, so it is emptied first.
    pass_.clear();
    history_.clear();
}

namespace {
// Needs a non-null channel. The value and its statistics stay NAN until FillStatistics finds a
// row.
std::unique_ptr<TAlamReasonRec> BuildRecord(TInUnitV4* channel, std::int32_t code) {
    auto record = std::make_unique<TAlamReasonRec>();
    record->channel = channel;
    record->channelNumber = channel->ID;
    record->time = channel->GetTime(CTX_LIVE);
    record->channelName = channel->Name;
    record->decimals = DivisorToDecimals(channel->PointValue);
    record->lowerLimit = static_cast<float>(channel->MIN);
    record->upperLimit = static_cast<float>(channel->MAX);
    record->unit = channel->PhUnit;
    record->code = code;
    record->errorText = channel->GetErrorText(code);
    return record;
}

// Appends the record, preceded by an end record when one error turned into
// another. false when the code equals the channel's last recorded one.
bool Record(TAlarmReasons& reasons, std::unique_ptr<TAlamReasonRec> record) {
    const std::int32_t last = reasons.LastCode(record->channelNumber);
    if (record->code == last) return false;
    // Going from 3 to 5 appends a record with code 0 and then one with code 5. Going from 3 to 0,
    // or from 0 to 5, appends a single record.
    if (record->code != 0 && last != 0) {
        // The copy keeps the time and readings of the new error, so the old error ends at the
        // moment the new one starts.
        auto end = std::make_unique<TAlamReasonRec>(*record);
        end->code = 0;
        end->errorText = record->channel ? record->channel->GetErrorText(0) : QString();
        reasons.Append(std::move(end));
    }
    reasons.Append(std::move(record));
    return true;
}
}  // namespace

bool TAlarmReasons::AddReason(TInUnitV4* channel, TAlarmStates* alarms) {
    // HasChartThread and FillStatistics lock the list's mutex, which is not recursive, so the
    // caller must not hold it here.
    if (!channel || !alarms || !alarms->HasChartThread()) return false;
    const std::int32_t code = channel->GetError(CTX_LIVE);
    if (code == LastCode(channel->ID)) return false;
    auto record = BuildRecord(channel, code);
    alarms->FillStatistics(*record);
    return Record(*this, std::move(record));
}

// ---- alarm data ---------------------------------------------------------------

void TAlarmStateData::Assign(const TASPersistent* source) {
    // A null source or one of another type fails the cast and leaves this object unchanged. Owner,
    // reasons and active state of a TAlarmState are not part of the copy.
    const auto* from = dynamic_cast<const TAlarmStateData*>(source);
    if (!from || from == this) return;
    ID = from->ID;
    Name = from->Name;
    Desc = from->Desc;
    Enabled = from->Enabled;
    AlEnabled = from->AlEnabled;
    StartDelaySec = from->StartDelaySec;
    FinishDelaySec = from->FinishDelaySec;
    sms_.Assign(&from->sms_);
    email_.Assign(&from->email_);
    sound_.Assign(&from->sound_);
}

void TAlarmStateData::SetDefaults() {
    Enabled = true;
    AlEnabled = false;
    StartDelaySec = 0;
    FinishDelaySec = 0;
    sms_.CustomSettings = false;
    email_.CustomSettings = false;
    sms_.SetDefaults();
    email_.SetDefaults();
    sound_.SetDefaults();
}

// ---- the list -----------------------------------------------------------------

TAlarmStates::TAlarmStates() = default;

TAlarmStates::~TAlarmStates() {
    list_.clear();
}

int TAlarmStates::SetParams(TMainDBParamsV4* root) {
    std::lock_guard lock(mutex_);
    root_ = root;
    return 1;
}

void TAlarmStates::SetTableGen(TCurrTableGen* tableGen) {
    std::lock_guard lock(mutex_);
    tableGen_ = tableGen;
}

void TAlarmStates::SetChartThreadSource(std::function<TCurrChartThr*()> source) {
    std::lock_guard lock(mutex_);
    chartSource_ = std::move(source);
}

void TAlarmStates::SetSoundPlayer(ISoundPlayer* player) {
    std::lock_guard lock(mutex_);
    sound_ = player;
}

ISoundPlayer* TAlarmStates::SoundPlayer() const {
    std::lock_guard lock(mutex_);
    return sound_;
}

int TAlarmStates::CheckName(std::int32_t id, const QString& name, bool idMustBeNew) const {
    std::lock_guard lock(mutex_);
    return CheckNameLocked(id, name, idMustBeNew);
}

int TAlarmStates::CheckNameLocked(std::int32_t id, const QString& name, bool idMustBeNew) const {
    const QString trimmed = name.trimmed();
    // The checks run in a fixed order: a blank name is reported even when the id clashes too, and
    // an id clash hides a taken name.
    if (trimmed.isEmpty()) return ALARM_NAME_EMPTY;
    const bool known = idMap_.count(id) != 0;
    // One comparison covers both cases: a new alarm whose id is already known, and an edited one
    // whose id is unknown.
    if (known == idMustBeNew) return ALARM_ID_CLASH;
    const auto it = nameIndex_.find(trimmed);
    // The id comparison lets an alarm keep its own name when it is edited.
    if (it != nameIndex_.end() && it->second >= 0 && it->second < int(list_.size()) &&
        list_[std::size_t(it->second)]->ID != id)
        return ALARM_NAME_TAKEN;
    return ALARM_NAME_OK;
}

int TAlarmStates::AddState(std::int32_t id, TAlarmStateData& state, bool renameOnClash) {
    std::lock_guard lock(mutex_);
    return AddStateLocked(id, state, renameOnClash);
}

int TAlarmStates::AddStateLocked(std::int32_t id, TAlarmStateData& state, bool renameOnClash) {
    int r = CheckNameLocked(id, state.Name, true);
    // Only a taken name is cured by renaming; an empty name or an id clash is still returned.
    // "Pump" added under id 7 becomes "Pump (7)", which is not checked again.
    if (renameOnClash && r == ALARM_NAME_TAKEN) {
        state.Name = QStringLiteral("%1 (%2)").arg(state.Name).arg(id);
        r = ALARM_NAME_OK;
    }
    if (r != ALARM_NAME_OK) return r;
    auto alarm = std::make_unique<TAlarmState>(this);
    alarm->Assign(&state);
    // Assign has copied the caller's ID, so the id asked for is set afterwards.
    alarm->ID = id;
    TAlarmState* raw = alarm.get();
    list_.push_back(std::move(alarm));
    if (id > lastId_) lastId_ = id;
    // If the name is already indexed, the entry moves to this newest alarm.
    nameIndex_[raw->Name] = int(list_.size()) - 1;
    idMap_[id] = raw;
    return ALARM_NAME_OK;
}

int TAlarmStates::AddNext(TAlarmStateData& state, bool renameOnClash) {
    std::lock_guard lock(mutex_);
    // lastId_ starts at -1, so the first alarm of an empty list gets id 0; after one was added
    // under id 10 the next gets 11. The caller's state keeps its old ID, and LastID gives the new
    // one.
    return AddStateLocked(lastId_ + 1, state, renameOnClash);
}

int TAlarmStates::Replace(std::int32_t id, const TAlarmStateData& state) {
    std::lock_guard lock(mutex_);
    const int r = CheckNameLocked(id, state.Name, false);
    if (r != ALARM_NAME_OK) return r;
    // The check above has confirmed that the id exists, so at() does not throw. The alarm is
    // changed in place, which keeps pointers to it and its recorded reasons.
    TAlarmState* alarm = idMap_.at(id);
    int position = -1;
    for (int i = 0; i < int(list_.size()); ++i)
        if (list_[std::size_t(i)].get() == alarm) position = i;
    const auto old = nameIndex_.find(alarm->Name);
    // Only the entry that points at this alarm goes; a same-named newer
    // alarm keeps its entry.
    const QString oldName = alarm->Name;
    if (old != nameIndex_.end() && old->second == position) nameIndex_.erase(old);
    alarm->Assign(&state);
    alarm->ID = id;
    nameIndex_[alarm->Name] = position;
    // Runs after Assign, so a renamed alarm is no longer found under its old name. If the name did
    // not change, its entry is already back and nothing happens.
    ReindexNameLocked(oldName);
    return ALARM_NAME_OK;
}

int TAlarmStates::DeleteByID(std::int32_t id) {
    std::lock_guard lock(mutex_);
    const auto found = idMap_.find(id);
    if (found == idMap_.end()) return -1;
    int position = -1;
    for (int i = 0; i < int(list_.size()); ++i)
        if (list_[std::size_t(i)].get() == found->second) position = i;
    const auto name = nameIndex_.find(found->second->Name);
    if (name != nameIndex_.end() && name->second == position) nameIndex_.erase(name);
    // Positions behind the removed alarm move down by one: removing position 1 of four turns
    // entries 2 and 3 into 1 and 2.
    for (auto& entry : nameIndex_)
        if (entry.second > position) --entry.second;
    // The name is copied because erasing from list_ destroys the alarm. The search for another
    // bearer follows the erase, when positions are final.
    const QString oldName = found->second->Name;
    idMap_.erase(found);
    list_.erase(list_.begin() + position);
    ReindexNameLocked(oldName);
    return 0;
}

void TAlarmStates::ReindexNameLocked(const QString& name) {
    // A name that lost its entry while another alarm still carries it (two
    // alarms can share one after a rename on clash) points at that alarm.
    if (nameIndex_.count(name)) return;
    // Searching from the back picks the latest bearer, the same one AddStateLocked would have left
    // in the index.
    for (int i = int(list_.size()) - 1; i >= 0; --i)
        if (list_[std::size_t(i)]->Name == name) {
            nameIndex_[name] = i;
            return;
        }
}

TAlarmState* TAlarmStates::FindByID(std::int32_t id) const {
    std::lock_guard lock(mutex_);
    return FindByIDLocked(id);
}

TAlarmState* TAlarmStates::FindByIDLocked(std::int32_t id) const {
    const auto it = idMap_.find(id);
    return it == idMap_.end() ? nullptr : it->second;
}

bool TAlarmStates::AlarmExists(std::int32_t alarmId) const {
    // FindByID takes the lock itself; locking here as well would deadlock.
    return FindByID(alarmId) != nullptr;
}

bool TAlarmStates::AlarmEnabled(std::int32_t alarmId) const {
    std::lock_guard lock(mutex_);
    const TAlarmState* alarm = FindByIDLocked(alarmId);
    return alarm && alarm->Enabled;
}

bool TAlarmStates::IsActiveUnconfirmed(std::int32_t alarmId) const {
    std::lock_guard lock(mutex_);
    // Reads the result of the last finished pass, so an alarm triggered in the running pass counts
    // only after EndPass.
    return active_.count(alarmId) && !confirmed_.count(alarmId);
}

void TAlarmStates::MarkTriggered(std::int32_t alarmId) {
    std::lock_guard lock(mutex_);
    triggered_.insert(alarmId);
}

void TAlarmStates::AddReason(std::int32_t alarmId, TInUnitV4* channel) {
    AddReasonFor(alarmId, channel);
}

bool TAlarmStates::AddReasonFor(std::int32_t alarmId, TInUnitV4* channel) {
    if (!channel || !HasChartThread()) return false;
    const std::int32_t code = channel->GetError(CTX_LIVE);
    {
        std::lock_guard lock(mutex_);
        TAlarmState* alarm = FindByIDLocked(alarmId);
        // Leaves early on an unchanged code, which spares the wait in FillStatistics.
        if (!alarm || alarm->Reasons().LastCode(channel->ID) == code) return false;
    }
    // The wait for the chart thread runs without the lock, so the GUI
    // thread is never held up by it; the alarm is looked up again after.
    auto record = BuildRecord(channel, code);
    FillStatistics(*record);
    std::lock_guard lock(mutex_);
    TAlarmState* alarm = FindByIDLocked(alarmId);
    // The alarm may have been deleted or given a newer record during the wait, so Record compares
    // the code with the latest one again.
    return alarm && Record(alarm->Reasons(), std::move(record));
}

bool TAlarmStates::HasChartThread() const {
    std::function<TCurrChartThr*()> source;
    {
        std::lock_guard lock(mutex_);
        // The callback is copied under the lock but called outside it, so it may call back into
        // this list without a deadlock.
        source = chartSource_;
    }
    return source && source() != nullptr;
}

void TAlarmStates::FillStatistics(TAlamReasonRec& record) const {
    TCurrTableGen* tableGen = nullptr;
    std::function<TCurrChartThr*()> source;
    {
        std::lock_guard lock(mutex_);
        tableGen = tableGen_;
        source = chartSource_;
    }
    TCurrChartThr* thread = source ? source() : nullptr;
    // The rows are read only after the chart thread reports its data processed. On failure, or
    // without a row for the channel, the statistics stay NAN.
    if (!tableGen || !thread || !thread->WaitProcessed()) return;
    const auto row = tableGen->Rows().FindRow(record.channel);
    if (!row) return;
    record.value = row->currentValue;
    record.minimum = row->minimum;
    record.average = row->average;
    record.maximum = row->maximum;
}

bool TAlarmStates::IsActive(std::int32_t alarmId) const {
    std::lock_guard lock(mutex_);
    return active_.count(alarmId) != 0;
}

bool TAlarmStates::IsTriggered(std::int32_t alarmId) const {
    std::lock_guard lock(mutex_);
    return triggered_.count(alarmId) != 0;
}

bool TAlarmStates::IsConfirmed(std::int32_t alarmId) const {
    std::lock_guard lock(mutex_);
    return confirmed_.count(alarmId) != 0;
}

void TAlarmStates::BeginPass() {
    std::lock_guard lock(mutex_);
    // active_ is left alone, so queries during the pass still see the previous result. Histories
    // are kept too; only the pass records go.
    triggered_.clear();
    for (auto& alarm : list_) alarm->Reasons().ClearPass();
}

void TAlarmStates::EndPass() {
    std::lock_guard lock(mutex_);
    // With confirmed {3, 5} and triggered {5, 8}, active becomes {5, 8} and confirmed shrinks to
    // {5}. If 3 fires again later, it must be confirmed anew.
    active_ = triggered_;
    DropEndedConfirmationsLocked();
}

void TAlarmStates::ConfirmAll() {
    ISoundPlayer* player = nullptr;
    int alarms = 0;
    {
        std::lock_guard lock(mutex_);
        // Alarms triggered in a pass that has not ended are not in active_ and so stay
        // unconfirmed, while MarkConfirmed below marks the records of every alarm in the list.
        confirmed_ = active_;
        for (auto& alarm : list_) alarm->Reasons().MarkConfirmed();
        player = sound_;
        alarms = int(list_.size());
    }
    // The player is called after the lock is released, once per alarm counted above.
    for (int i = 0; i < alarms; ++i) StopSound(player);
}

void TAlarmStates::DropEndedConfirmations() {
    std::lock_guard lock(mutex_);
    DropEndedConfirmationsLocked();
}

void TAlarmStates::DropEndedConfirmationsLocked() {
    for (auto it = confirmed_.begin(); it != confirmed_.end();)
        it = active_.count(*it) ? std::next(it) : confirmed_.erase(it);
}

int TAlarmStates::Count() const {
    std::lock_guard lock(mutex_);
    return int(list_.size());
}

TAlarmState* TAlarmStates::At(int index) const {
    std::lock_guard lock(mutex_);
    // An index outside the list gives nullptr. Deleting an alarm shifts the later ones, so an
    // index does not identify an alarm for long.
    return index >= 0 && index < int(list_.size()) ? list_[std::size_t(index)].get() : nullptr;
}

std::int32_t TAlarmStates::LastID() const {
    std::lock_guard lock(mutex_);
    return lastId_;
}

TAlarmStates* AlarmStatesOf(const TMainDBParamsV4* root) {
    // Also gives nullptr when the root's alarm object is not a TAlarmStates.
    return root ? dynamic_cast<TAlarmStates*>(root->AlarmStates()) : nullptr;
}

}  // namespace tervane

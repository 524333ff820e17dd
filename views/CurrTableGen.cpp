/*
 * Holds the table rows and the error rows, and turns readings into changes to them. Enqueue and
 * EnqueueAll refuse a reading older than its channel's latest and queue the rest; Drain folds
 * these into the channel's running statistics, copies the result into the row and marks it
 * changed. NotifyChanged posts a notice, after which TakeChanged yields the marked channels. The
 * error list works without a queue: a change of error code closes and opens rows directly. Methods
 * ending in Locked expect the caller to hold the mutex of the data they touch.
 */
#include "views/CurrTableGen.h"

#include <algorithm>

#include "core/common/FrameOrder.h"
#include "core/common/WindowMessages.h"
#include "core/common/dispFormat.h"
#include "core/model/DevListV4.h"

namespace tervane {
namespace {
std::int32_t LimitFlag(const TInUnitV4& channel, long double x) {
    // Both limits belong to the range: 0 inside, -1 outside, and -1 for a NaN too, since its
    // comparisons are false.
    return (channel.MIN <= x && x <= channel.MAX) ? 0 : -1;
}

bool CountsIntoStatistics(std::int32_t errorCode) {
    // A value beyond a limit is still counted; with any other error code the statistics stay as
    // they are.
    return errorCode == 0 || errorCode == ERR_BELOW_MIN || errorCode == ERR_ABOVE_MAX;
}
}  // namespace

// ---- TcurrMeasList ----

std::optional<TcurrTableData> TcurrMeasList::FindRow(const TInUnitV4* channel) const {
    std::lock_guard lock(mutex_);
    // Compares addresses, so a channel object from a replaced list is not found even if its number
    // is in the table. FindRowByNumber does not depend on the object.
    for (const TcurrTableData& row : rows_)
        if (row.channel == channel) return row;
    return std::nullopt;
}

std::optional<TcurrTableData> TcurrMeasList::FindRowByNumber(std::int32_t number) const {
    std::lock_guard lock(mutex_);
    auto it = index_.find(number);
    if (it == index_.end()) return std::nullopt;
    return rows_[std::size_t(it->second)];
}

int TcurrMeasList::Count() const {
    std::lock_guard lock(mutex_);
    return int(rows_.size());
}

bool TcurrMeasList::RowAt(int index, TcurrTableData& out) const {
    std::lock_guard lock(mutex_);
    if (index < 0 || index >= int(rows_.size())) return false;
    out = rows_[std::size_t(index)];
    return true;
}

std::vector<TcurrTableData> TcurrMeasList::Rows() const {
    std::lock_guard lock(mutex_);
    return rows_;
}

std::uint64_t TcurrMeasList::Version() const {
    std::lock_guard lock(mutex_);
    return version_;
}

std::vector<std::int32_t> TcurrMeasList::TakeChanged() {
    std::lock_guard lock(mutex_);
    std::vector<std::int32_t> out;
    out.reserve(changed_.size());
    for (int position : changed_) {
        // Clearing the mark lets a later change list the row again. Numbers are returned, not
        // positions, because a rebuild can move a channel to another row.
        marked_[std::size_t(position)] = 0;
        out.push_back(rows_[std::size_t(position)].channelNumber);
    }
    changed_.clear();
    return out;
}

int TcurrMeasList::AddRow(TInUnitV4* channel) {
    std::lock_guard lock(mutex_);
    return AddRowLocked(channel);
}

int TcurrMeasList::AddRowLocked(TInUnitV4* channel) {
    // Numbers are unique in the table: a second channel with the same ID is refused with -1 and
    // the first keeps its row.
    if (channel == nullptr || index_.count(channel->ID) != 0) return -1;
    TcurrTableData row;
    row.channel = channel;
    row.channelNumber = channel->ID;
    rows_.push_back(row);
    // rows_ and marked_ must stay equally long, as both are indexed by row position.
    marked_.push_back(0);
    const int position = int(rows_.size()) - 1;
    index_[channel->ID] = position;
    ++version_;
    return position;
}

void TcurrMeasList::Clear() {
    std::lock_guard lock(mutex_);
    ClearLocked();
    ++version_;
}

void TcurrMeasList::ClearLocked() {
    rows_.clear();
    index_.clear();
    changed_.clear();
    marked_.clear();
}

void TcurrMeasList::MarkChangedLocked(int position) {
    // A row is listed once however often it changes, while the version counts each change: five
    // readings for one row add one entry and raise the version by five.
    if (marked_[std::size_t(position)] == 0) {
        marked_[std::size_t(position)] = 1;
        changed_.push_back(position);
    }
    ++version_;
}

// ---- TCurrTableGen ----

TCurrTableGen::TCurrTableGen(TMessageTarget* mainWindow, int queueBound)
    : mainWindow_(mainWindow), queue_(queueBound) {
    // Gives the main window the address of rows_. The destructor sends 0 in its place while rows_
    // still exists.
    SendMessage(mainWindow_, UM_TABLE_UPDATE, TU_ROW_LIST, reinterpret_cast<std::intptr_t>(&rows_));
}

TCurrTableGen::~TCurrTableGen() {
    SendMessage(mainWindow_, UM_TABLE_UPDATE, TU_ROW_LIST, 0);
}

int TCurrTableGen::Enqueue(TInUnitV4* channel, TDateTime time, double value,
                           std::int32_t errorCode) {
    if (channel == nullptr) return -1;
    const std::int32_t number = channel->ID;
    {
        std::lock_guard lock(acceptMutex_);
        if (!AcceptLocked(number, time)) return -1;
    }
    TmeasRec rec;
    rec.channelNumber = number;
    rec.channel = channel;
    rec.valid = 1;
    rec.time = time;
    rec.value = value;
    // Drain hands this status on as an error code, both for the statistics and for the row.
    rec.status = errorCode;  // the table keeps the raw error code
    queue_.Push(rec);
    return 0;
}

bool TCurrTableGen::AcceptLocked(std::int32_t number, TDateTime time) {
    // Older only against the same channel: one channel's clock lagging
    // another's must not freeze its row.
    const std::ptrdiff_t position = FindInFrameOrder(
        acceptedHint_, accepted_.size(), [this](std::size_t i) { return accepted_[i].number; },
        acceptedIndex_, number);
    if (position < 0) {
        // accepted_ and its index grow together: the size before push_back is the new entry's
        // position, which also becomes the search hint.
        acceptedHint_ = accepted_.size();
        acceptedIndex_.emplace(number, accepted_.size());
        accepted_.push_back({number, time});
    } else if (time < accepted_[std::size_t(position)].time) {
        // Equal times pass. With channel 5 at 10:00:10, its reading of 10:00:09 is refused, yet
        // one of 10:00:09 for channel 6 is accepted if that channel is not further on.
        return false;
    } else {
        accepted_[std::size_t(position)].time = time;
    }
    // The maximum over all channels, not the time of the last arrival.
    if (time > latestAccepted_) latestAccepted_ = time;
    return true;
}

int TCurrTableGen::EnqueueAll(std::span<const TFrameReading> readings, TDateTime& latestBefore) {
    // Held for the whole frame, including the push, because the scratch vector is shared by all
    // callers.
    std::lock_guard lock(acceptMutex_);
    std::vector<TmeasRec>& accepted = acceptedScratch_;
    accepted.clear();
    for (const TFrameReading& r : readings) {
        if (r.channel == nullptr) continue;
        const TDateTime before = latestAccepted_;
        if (!AcceptLocked(r.channelNumber, r.time)) continue;
        // Ends as the latest time before the last accepted reading, as with single calls: if
        // 10:00:00 was the latest and three readings carry 10:00:01, the first raises it and the
        // result is 10:00:01. Left untouched when none is accepted.
        latestBefore = before;
        accepted.push_back(MeasRecOf(r, r.error));  // the table keeps the raw error code
    }
    queue_.PushAll(accepted);
    return int(accepted.size());
}

TDateTime TCurrTableGen::LatestAcceptedTime() const {
    std::lock_guard lock(acceptMutex_);
    return latestAccepted_;
}

void TCurrTableGen::FoldStatistics(TInUnitV4& ch, double value, std::int32_t errorCode) {
    // Such a reading still shows as the current value of its row; only the sum, count, minimum and
    // maximum skip it.
    if (!CountsIntoStatistics(errorCode)) return;
    ch.RunSum += value;
    ch.RunCount += 1;
    if (value < ch.RunMin) ch.RunMin = value;
    if (value > ch.RunMax) ch.RunMax = value;
}

// Copies the channel's running figures, so a reading that counts has to be folded in before this
// call.
void TCurrTableGen::RefreshRowLocked(TcurrTableData& row, double value, std::int32_t errorCode) {
    const TInUnitV4& ch = *row.channel;
    row.decimals = DivisorToDecimals(ch.PointValue);
    row.currentValue = value;
    row.errorCode = errorCode;
    row.count = ch.RunCount;
    // A sum of 36 over 4 readings gives 9. With no reading counted there is nothing to divide by:
    // the average keeps its value and is flagged -1.
    if (ch.RunCount > 0) {
        const long double average = ch.RunSum / ch.RunCount;
        row.average = double(average);
        row.averageFlag = LimitFlag(ch, average);
    } else {
        row.averageFlag = -1;
    }
    row.maximum = double(ch.RunMax);
    row.maximumFlag = LimitFlag(ch, ch.RunMax);
    row.minimum = double(ch.RunMin);
    row.minimumFlag = LimitFlag(ch, ch.RunMin);
}

// Finds a row by number, starting from the place where the last search left its hint. Returns null
// for an unknown number or a row without a channel; position is meaningful only with a row.
TcurrTableData* TCurrTableGen::RowLocked(std::int32_t number, int& position) {
    const std::ptrdiff_t found = FindInFrameOrder(
        rowHint_, rows_.rows_.size(),
        [this](std::size_t i) { return rows_.rows_[i].channelNumber; }, rows_.index_, number);
    if (found < 0) return nullptr;
    position = int(found);
    TcurrTableData& row = rows_.rows_[std::size_t(found)];
    return row.channel != nullptr ? &row : nullptr;
}

int TCurrTableGen::Drain() {
    drained_.clear();
    // The queue is emptied before the row lock is taken, so readers of the rows do not wait for
    // that. The -1 tells the worker that the pass had nothing to do here.
    if (queue_.PopAll(drained_) == 0) return -1;
    std::lock_guard lock(rows_.mutex_);
    // With the hint at row 10, row 26 is fetched for writing and the channel of row 18 prepared,
    // whose own row was asked for some 8 records earlier. This affects speed alone, not the
    // result.
    constexpr std::size_t kAhead = 8;
    for (std::size_t j = 0; j < drained_.size(); ++j) {
        const TmeasRec& rec = drained_[j];
        // Frames list channels in row order: the rows ahead come next, and
        // the channel of a row once the row is in.
        if (rowHint_ + 2 * kAhead < rows_.rows_.size())
            __builtin_prefetch(&rows_.rows_[rowHint_ + 2 * kAhead], 1);
        if (rowHint_ + kAhead < rows_.rows_.size()) {
            const TcurrTableData& ahead = rows_.rows_[rowHint_ + kAhead];
            if (ahead.channel != nullptr) ahead.channel->PrefetchFold();
        }
        // The row's own channel, not the record's: a record queued before a
        // definitions load may name a channel of the list that was replaced.
        int position = -1;
        TcurrTableData* row = RowLocked(rec.channelNumber, position);
        // The number has no row any more, so the reading is dropped.
        if (row == nullptr) continue;
        FoldStatistics(*row->channel, rec.value, rec.status);
        RefreshRowLocked(*row, rec.value, rec.status);
        rows_.MarkChangedLocked(position);
    }
    return 0;
}

int TCurrTableGen::UpdateRow(TInUnitV4* channel, int context) {
    return RowFromChannel(channel, context, true);
}

int TCurrTableGen::ShowRow(TInUnitV4* channel, int context) {
    return RowFromChannel(channel, context, false);
}

int TCurrTableGen::RowFromChannel(TInUnitV4* channel, int context, bool fold) {
    if (channel == nullptr) return -1;
    TReading current, previous;
    channel->GetReadings(context, current, previous);
    const double value = double(current.value);
    // Taken before the fold as well: Drain changes the running statistics under this same lock.
    std::lock_guard lock(rows_.mutex_);
    // Done before the row is looked up, so the statistics take the reading even if the channel has
    // no row.
    if (fold) FoldStatistics(*channel, value, current.error);
    int position = -1;
    TcurrTableData* row = RowLocked(channel->ID, position);
    if (row == nullptr) return 0;
    RefreshRowLocked(*row, value, current.error);
    rows_.MarkChangedLocked(position);
    return 0;
}

void TCurrTableGen::Rebuild(std::shared_ptr<TUnitListV4> units) {
    std::shared_ptr<TUnitListV4> previous;
    {
        // Old rows go and new ones come under one lock, so a reader does not meet a half-built
        // table.
        std::lock_guard lock(rows_.mutex_);
        rows_.ClearLocked();
        if (units) {
            int unitCursor = -1, channelCursor = -1;
            for (TInUnitV4* ch = units->FirstInUnit(unitCursor, channelCursor, false, false); ch;
                 ch = units->NextInUnit(unitCursor, channelCursor, false, false))
                rows_.AddRowLocked(ch);
        }
        ++rows_.version_;
        // The old list moves to a local owner because row copies held elsewhere carry plain
        // pointers to its channels. It is let go after the message below has been handled.
        previous = std::move(units_);
        units_ = std::move(units);
    }
    // Synchronous, so the GUI thread has let go of rows of the old list
    // before that list may be freed.
    SendMessage(mainWindow_, UM_TABLE_UPDATE, TU_ROW, -1);
    previous.reset();
}

bool TCurrTableGen::HasChanges() const {
    // Without a window no notice can be sent, and reporting changes would have the worker keep
    // trying.
    if (mainWindow_ == nullptr) return false;
    std::lock_guard lock(rows_.mutex_);
    return !rows_.changed_.empty();
}

bool TCurrTableGen::NotifyChanged() {
    {
        std::lock_guard lock(rows_.mutex_);
        if (rows_.changed_.empty()) return false;
    }
    // One notice may be under way at a time. Rows changed meanwhile stay in changed_ and are
    // picked up when that notice is handled or by a later one.
    if (mainWindow_ == nullptr || noticePending_->exchange(true)) return false;
    // The notice carries no pointer into the feeder, so it is harmless when
    // it arrives after the feeder has gone.
    auto pending = noticePending_;
    TMessageTarget* target = mainWindow_;
    PostToGui([pending, target] {
        // Cleared before the handler runs: a row that changes after the handler has taken its list
        // can then post a new notice. Clearing it afterwards could leave that row unannounced.
        pending->store(false);
        target->HandleMessage(UM_TABLE_UPDATE, TU_ROWS_CHANGED, 0);
    });
    return true;
}

// ---- TErrorTableGenList ----

TErrorTableGenList::TErrorTableGenList(std::function<std::shared_ptr<void>()> keepAlive)
    : keepAliveSource_(std::move(keepAlive)) {}

int TErrorTableGenList::Update(TInUnitV4* channel, const TReading& reading,
                               const TReading& previous) {
    return Update(channel, reading.time, reading.error, previous.error);
}

int TErrorTableGenList::Update(TInUnitV4* channel, TDateTime time, std::int32_t error,
                               std::int32_t previousError) {
    if (channel == nullptr) return -1;
    const std::int32_t code = error;
    // Works on transitions. From 0 to 5 opens a row; 5 again does nothing; 5 to 7 closes that row
    // and opens another; 7 to 0 closes it and returns -1, since no error was raised.
    if (code == previousError) return -1;
    std::shared_ptr<void> owner;
    // Asked for before the lock, so the outside callback does not run while mutex_ is held.
    if (code != 0 && keepAliveSource_) owner = keepAliveSource_();
    std::lock_guard lock(mutex_);
    // Closing comes first, because the index keeps one row position per channel and OpenRowLocked
    // overwrites it.
    if (previousError != 0) CloseRowLocked(channel->ID, time);
    if (code == 0) return -1;
    // Many rows can come from the same device list; it is held once.
    if (owner && std::none_of(keepAlive_.begin(), keepAlive_.end(),
                              [&](const std::shared_ptr<void>& p) { return p == owner; }))
        keepAlive_.push_back(std::move(owner));
    OpenRowLocked(channel, time, code);
    if (time > latestErrorStart_) latestErrorStart_ = time;
    return 0;
}

void TErrorTableGenList::OpenRowLocked(TInUnitV4* channel, TDateTime time, std::int32_t error) {
    // The size before push_back is the new row's position, kept so that CloseRowLocked finds the
    // row again.
    const int position = int(rows_.size());
    TactError& act = index_[channel->ID];
    act.channelNumber = channel->ID;
    act.errorCode = error;
    act.rowIndex = position;
    TErrorTableRow row;
    row.active = 1;
    row.channel = channel;
    row.channelNumber = channel->ID;
    row.start = time;
    row.end = 0;
    row.errorCode = error;
    rows_.push_back(row);
    ++version_;
}

void TErrorTableGenList::CloseRowLocked(std::int32_t channelNumber, TDateTime end) {
    auto it = index_.find(channelNumber);
    if (it == index_.end()) return;
    const int index = it->second.rowIndex;
    // An entry made by AddRow has position -1 and owns no row, so there is nothing to close.
    if (index < 0 || index >= int(rows_.size())) return;
    TErrorTableRow& row = rows_[std::size_t(index)];
    row.end = end;
    row.active = 0;
    ++version_;
}

void TErrorTableGenList::Clear() {
    std::lock_guard lock(mutex_);
    rows_.clear();
    index_.clear();
    // The owners are parked, not dropped: copies of the rows handed out earlier may still point to
    // their channels until ReleaseRetired is called.
    retired_.insert(retired_.end(), keepAlive_.begin(), keepAlive_.end());
    keepAlive_.clear();
    ++version_;
}

void TErrorTableGenList::ReleaseRetired() {
    // Declared outside the locked block, so device lists that lose their last owner here are
    // destroyed after the lock is released and do not hold up readers.
    std::vector<std::shared_ptr<void>> retired;
    {
        std::lock_guard lock(mutex_);
        retired.swap(retired_);
    }
}

void TErrorTableGenList::AddRow(const TErrorTableRow& row) {
    if (!row.active || row.channel == nullptr) return;
    std::lock_guard lock(mutex_);
    // Rows from the files are not listed, so a new entry owns no row; an
    // entry with a live open row keeps it, so that row still closes.
    auto [it, created] = index_.try_emplace(row.channelNumber);
    TactError& act = it->second;
    act.channelNumber = row.channelNumber;
    act.errorCode = row.errorCode;
    // If channel 5 already has a live row at position 2, its entry keeps 2 and takes over just the
    // error code; a new entry gets -1.
    if (created) act.rowIndex = -1;
}

int TErrorTableGenList::Count() const {
    std::lock_guard lock(mutex_);
    return int(rows_.size());
}

bool TErrorTableGenList::RowAt(int index, TErrorTableRow& out) const {
    std::lock_guard lock(mutex_);
    if (index < 0 || index >= int(rows_.size())) return false;
    out = rows_[std::size_t(index)];
    return true;
}

std::vector<TErrorTableRow> TErrorTableGenList::Rows() const {
    std::lock_guard lock(mutex_);
    return rows_;
}

std::optional<TactError> TErrorTableGenList::ActiveError(std::int32_t channelNumber) const {
    std::lock_guard lock(mutex_);
    auto it = index_.find(channelNumber);
    if (it == index_.end()) return std::nullopt;
    return it->second;
}

std::uint64_t TErrorTableGenList::Version() const {
    std::lock_guard lock(mutex_);
    return version_;
}

// The highest start time seen by Update. Clear does not reset it, and rows from AddRow do not
// count.
TDateTime TErrorTableGenList::LatestErrorStart() const {
    std::lock_guard lock(mutex_);
    return latestErrorStart_;
}

}  // namespace tervane

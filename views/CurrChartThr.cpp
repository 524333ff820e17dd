/*
 * Runs a worker thread between arriving readings and the table, chart and error list on display.
 * NewValue and NewFrame update the error list in the caller's thread, queue the readings for table
 * and chart, and wake the worker. A pass of Execute takes table and chart reload requests first,
 * then drains both queues, then reloads the errors if asked, and last sends the notices that are
 * due; it sleeps on wake_ after a pass that found no work. Requests are atomic flags, so several
 * made before a pass cost one reload. WaitProcessed follows the progress through two pass counters
 * and answer_.
 */
#include "views/CurrChartThr.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/common/WindowMessages.h"
#include "core/common/commonClass.h"
#include "core/common/statusLog.h"
#include "core/model/DevListV4.h"
#include "platform/Translate.h"

namespace tervane {
namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr std::chrono::milliseconds kWaitProcessedTimeout{5000};
}  // namespace

TCurrChartThr::TCurrChartThr(TMainDBParamsV4* root, TMessageTarget* mainWindow,
                             std::unique_ptr<TDBreadManBase> reader)
    : TThread("TCurrChartThr"), root_(root), mainWindow_(mainWindow), reader_(std::move(reader)) {
    if (!reader_) reader_ = std::make_unique<TDBReadManNone>(root_ ? root_->BasesDir() : QString());
    table_ = std::make_unique<TCurrTableGen>(mainWindow_);
    TMainDBParamsV4* rootForRows = root_;
    // The error list calls this when a row opens and holds on to the result, so the channels its
    // rows point to outlive a replaced device list.
    errors_ = std::make_unique<TErrorTableGenList>([rootForRows]() -> std::shared_ptr<void> {
        if (rootForRows == nullptr) return nullptr;
        return rootForRows->Units();
    });
}

TCurrChartThr::~TCurrChartThr() {
    Stop();
    // The worker may be blocked in a synchronous message to the GUI thread. A plain wait on that
    // thread would then never end, so it serves such calls while waiting. The wait itself is
    // needed because Execute uses the members destroyed next.
    if (IsGuiThread())
        WaitServing(*this);
    else
        WaitFor();
}

void TCurrChartThr::Stop() {
    // The flag goes first: a thread woken by either event must already find Terminated() true, or
    // it would go back to waiting.
    Terminate();
    answer_.Set();
    wake_.Set();
}

// ---- reading thread ----

void TCurrChartThr::NewValue(TInUnitV4* channel, int context) {
    TReading current, previous;
    // With no channel the readings stay at their defaults and the other overload just wakes the
    // worker.
    if (channel != nullptr) channel->GetReadings(context, current, previous);
    NewValue(channel, current, previous, context);
}

void TCurrChartThr::NewValue(TInUnitV4* channel, const TReading& reading, const TReading& previous,
                             int context) {
    if (channel != nullptr) {
        // Read before Enqueue, which may advance it: the notice carries the latest time from
        // before this reading.
        const std::int64_t lParam = TimeOfDaySeconds(table_->LatestAcceptedTime());
        const double value = double(reading.value);
        // A reading older than the channel's latest is refused here and leaves the table as it
        // was, but it still goes to the error list and the chart.
        if (table_->Enqueue(channel, reading.time, value, reading.error) == 0) {
            tableStateLParam_ = lParam;
            tableStatePending_ = true;
        }
        // 0 means that a new error row was opened. An unchanged code or a return to normal raises
        // no error notice.
        if (errors_->Update(channel, reading, previous) == 0) {
            errorStateLParam_ = lParam;
            errorRaisedPending_ = true;
        }
        TmeasRec rec;
        rec.channelNumber = channel->ID;
        rec.channel = channel;
        rec.valid = 1;
        rec.time = reading.time;
        rec.value = value;
        // The chart gets a status converted for the context, whereas the table was given the raw
        // error code.
        rec.status = ErrorCodeToStatus(reading.error, context);
        chart_.Enqueue(rec);
    }
    wake_.Set();
}

void TCurrChartThr::NewFrame(std::span<const TFrameReading> readings, int context) {
    // Errors come before the table step, so the time read here does not yet include this frame.
    for (const TFrameReading& r : readings)
        if (errors_->Update(r.channel, r.time, r.error, r.previousError) == 0) {
            errorStateLParam_ = TimeOfDaySeconds(table_->LatestAcceptedTime());
            errorRaisedPending_ = true;
        }
    TDateTime latestBefore = 0;
    // latestBefore is filled in only when at least one reading is accepted, hence the test on the
    // count.
    if (table_->EnqueueAll(readings, latestBefore) > 0) {
        tableStateLParam_ = TimeOfDaySeconds(latestBefore);
        tableStatePending_ = true;
    }
    chart_.EnqueueAll(readings, context);
    wake_.Set();
}

// ---- requests (any thread) ----

void TCurrChartThr::RequestChartReload() {
    // Set before the wake, so the pass that the event starts finds the request.
    chartReload_ = true;
    wake_.Set();
}

void TCurrChartThr::RequestUndoZoom() {
    undoZoom_ = true;
    wake_.Set();
}

void TCurrChartThr::RequestTableReload() {
    tableReload_ = true;
    wake_.Set();
}

void TCurrChartThr::RequestErrorsReload() {
    errorsReload_ = true;
    wake_.Set();
}

void TCurrChartThr::SetSelectionKind(int kind) {
    // Compared with what the last reload took. Choosing another group or channel of the same kind
    // does not get past this test and needs its own RequestChartReload.
    if (kind == selectionKind_) return;
    requestedKind_ = kind;
    RequestChartReload();
}

void TCurrChartThr::SetRequestedGroup(const TGroup* group) {
    // The id is looked up when the chart is reloaded; one that is not found then gives an empty
    // chart.
    requestedGroupId_ = group ? group->ID : -1;
}

void TCurrChartThr::SetRequestedChannel(const TInUnitV4* channel) {
    requestedChannel_ = channel ? channel->ID : -1;
}

void TCurrChartThr::HighlightNow() {
    // A chart reload in progress applies highlighted_ itself at its end, so there is nothing to do
    // meanwhile.
    if (activity_ != ACT_CHART) chart_.Highlight(highlighted_);
}

void TCurrChartThr::SetStatPeriod(TDateTime from, TDateTime to) {
    // Both bounds change under one lock, so a reload cannot pair the start of one period with the
    // end of another. The new period counts from the next table reload.
    std::lock_guard lock(periodMutex_);
    statFrom_ = from;
    statTo_ = to;
}

void TCurrChartThr::SetErrorPeriod(TDateTime from, TDateTime to) {
    std::lock_guard lock(periodMutex_);
    errorFrom_ = from;
    errorTo_ = to;
}

bool TCurrChartThr::WaitProcessed() {
    // A pass already under way may have taken its queues before the caller
    // queued its readings: only a pass begun after this call will do.
    const std::uint64_t target = passesBegun_.load() + 1;
    const auto done = [this, target] { return passes_.load() >= target; };
    // An idle worker sleeps without a timeout and would not begin another pass by itself.
    wake_.Set();
    // On the GUI thread the worker may be waiting for it: keep serving.
    if (IsGuiThread()) {
        ServeUntil([&] { return done() || Terminated(); }, int(kWaitProcessedTimeout.count()));
        return done();
    }
    const auto deadline = std::chrono::steady_clock::now() + kWaitProcessedTimeout;
    while (true) {
        // Reset before the test: a pass that ends between the test and the wait leaves the event
        // set, and the wait returns at once. The other order could wipe out that signal.
        answer_.Reset();
        if (done()) return true;
        if (Terminated()) return false;  // a stopped worker makes no more passes
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        // Waits in slices of at most 100 ms, because another waiter's Reset can clear a signal
        // meant for this one; the counter is then looked at again.
        answer_.WaitFor(std::min(left, std::chrono::milliseconds(100)));
    }
}

// ---- worker thread ----

void TCurrChartThr::PostViewState(TViewKind view, TViewStateKind state, std::intptr_t lParam) {
    PostMessage(mainWindow_, UM_VIEW_STATE, ViewStateCode(VIEW_PAGE_CURRENT, view, state), lParam);
}

// Blocks the worker until the GUI thread has handled the message, so a GUI thread waiting for the
// worker has to keep serving calls.
void TCurrChartThr::SendViewState(TViewKind view, TViewStateKind state, std::intptr_t lParam) {
    SendMessage(mainWindow_, UM_VIEW_STATE, ViewStateCode(VIEW_PAGE_CURRENT, view, state), lParam);
}

void TCurrChartThr::Execute() {
    PostViewState(VIEW_TABLE, VS_RESET, 0);
    SendMessage(mainWindow_, UM_ATTACH_OBJECT, AO_CHART_THREAD,
                reinterpret_cast<std::intptr_t>(this));
    while (true) {
        // Counted before any flag or queue is read; WaitProcessed relies on this to tell a later
        // pass from the present one.
        ++passesBegun_;
        bool idle = true;
        // The flag is cleared before the work, so a request made during the reload stays set and
        // gets a pass of its own. Rows are rebuilt ahead of Drain, so waiting readings land in the
        // new rows.
        if (tableReload_.exchange(false)) {
            activity_ = ACT_TABLE;
            ReloadTable();
            activity_ = ACT_IDLE;
            idle = false;
        }
        if (chartReload_.exchange(false)) {
            activity_ = ACT_CHART;
            ReloadChart(undoZoom_);
            activity_ = ACT_IDLE;
            idle = false;
        }
        if (chart_.ProcessAll() == 0) {
            chart_.TrimToSpan(chartSpan_);
            chart_.AutoScaleLeft(kNaN, kNaN);
            chart_.ScrollTo(chartSpan_);
            idle = false;
        }
        if (table_->Drain() == 0) idle = false;
        // Both queues are done here, so waiters are let go before a possibly long error reload.
        // The counter rises before the event is set, or a woken waiter would still see the old
        // count.
        ++passes_;
        answer_.Set();
        if (errorsReload_.exchange(false)) {
            activity_ = ACT_ERRORS;
            ReloadErrors();
            activity_ = ACT_IDLE;
            idle = false;
        }
        ReportDrops();
        const std::chrono::milliseconds noticeDue = FlushNotices();
        if (Terminated()) break;
        // After any work the next pass follows without sleeping, since more may have been queued
        // meanwhile.
        if (!idle) continue;
        // A notice held back by the interval limits the sleep. wake_ resets itself only when a
        // wait takes it, so a Set made during the pass ends the next wait at once.
        if (noticeDue.count() > 0)
            wake_.WaitFor(noticeDue);
        else
            wake_.Wait();
    }
}

namespace {
// How long until a notice last sent at `last` may go again (0: now).
std::chrono::milliseconds NoticeWait(std::chrono::steady_clock::time_point now,
                                     std::chrono::steady_clock::time_point last) {
    if (now - last >= TCurrChartThr::kNoticeInterval) return std::chrono::milliseconds(0);
    // 150 ms after the last notice this gives 50 ms. A rest below one millisecond would be cut to
    // 0, which means now, so it is raised to 1.
    return std::max(std::chrono::milliseconds(1),
                    std::chrono::duration_cast<std::chrono::milliseconds>(
                        TCurrChartThr::kNoticeInterval - (now - last)));
}
}  // namespace

std::chrono::milliseconds TCurrChartThr::FlushNotices() {
    const auto now = std::chrono::steady_clock::now();
    std::chrono::milliseconds due(0);
    // The error notice makes the main window re-read the error list: at
    // most one per interval, as the table's.
    if (errorRaisedPending_) {
        due = NoticeWait(now, lastErrorNotice_);
        // Cleared before the time is loaded: an error raised in between sets the flag again and is
        // announced by a later notice.
        if (due.count() == 0 && errorRaisedPending_.exchange(false)) {
            PostMessage(mainWindow_, UM_ERROR_RAISED, 0, 0);
            PostViewState(VIEW_ERRORS, VS_READY, std::intptr_t(errorStateLParam_.load()));
            lastErrorNotice_ = now;
        }
    }
    if (!tableStatePending_ && !table_->HasChanges()) return due;
    const std::chrono::milliseconds tableDue = NoticeWait(now, lastNotice_);
    // The nearer of the two deadlines decides the sleep: an error notice due in 120 ms and a table
    // notice due in 40 ms give 40.
    if (tableDue.count() > 0) return due.count() > 0 ? std::min(due, tableDue) : tableDue;
    if (tableStatePending_.exchange(false))
        PostViewState(VIEW_TABLE, VS_READY, std::intptr_t(tableStateLParam_.load()));
    table_->NotifyChanged();
    lastNotice_ = now;
    return due;
}

void TCurrChartThr::ReportDrops() {
    // A full queue means the worker fell behind by whole frames: say once
    // per occasion how many readings were lost.
    const std::uint64_t tableDrops = table_->DroppedCount();
    // The counts are running totals, so the difference is reported: 120 told before and 150 now
    // gives 30.
    if (tableDrops > reportedTableDrops_) {
        AddAlarmLog(
            TrFormat("Current values: %d readings were dropped, the table could not keep up.",
                     tableDrops - reportedTableDrops_),
            false);
        reportedTableDrops_ = tableDrops;
    }
    const std::uint64_t chartDrops = chart_.DroppedCount();
    if (chartDrops > reportedChartDrops_) {
        AddAlarmLog(
            TrFormat("Current values: %d readings were dropped, the chart could not keep up.",
                     chartDrops - reportedChartDrops_),
            false);
        reportedChartDrops_ = chartDrops;
    }
}

void TCurrChartThr::ReloadChart(bool undoZoom) {
    PostViewState(VIEW_CHART, VS_BUSY, 0);
    chart_.Clear();
    chart_.BeginUpdate();
    selectionKind_ = int(requestedKind_);
    const TModelSnapshot model = root_ ? root_->Snapshot() : TModelSnapshot{};

    std::vector<TInUnitV4*> channels;
    bool prepared = false;
    if (selectionKind_ == SEL_GROUP) {
        TGroup* group = model.groups ? model.groups->FindGroup(requestedGroupId_) : nullptr;
        if (group != nullptr) {
            prepared = true;
            // One slot per group member. Slots for which no channel is found stay null and become
            // series marked as not present: 4 members with 3 channels found give 4 series.
            channels.assign(std::size_t(std::max(0, group->MemberCount())), nullptr);
            int cursor = -1;
            std::size_t i = 0;
            for (TInUnitV4* ch = group->FirstChannel(cursor, false, true);
                 ch != nullptr && i < channels.size(); ch = group->NextChannel(cursor, false, true))
                channels[i++] = ch;
        }
    } else {
        TInUnitV4* ch = model.units ? model.units->FindInUnit(requestedChannel_, false) : nullptr;
        if (ch != nullptr) {
            prepared = true;
            channels.push_back(ch);
        }
    }

    std::vector<TChartChannel> series;
    // slice_ runs parallel to the series: record i belongs to series i, which is why empty slots
    // get a record too.
    slice_.assign(channels.size(), TmeasRec{});
    for (std::size_t i = 0; i < channels.size(); ++i) {
        TChartChannel entry;
        if (TInUnitV4* ch = channels[i]) {
            entry.present = true;
            entry.number = ch->ID;
            entry.title = QStringLiteral("%1 [%2]").arg(ch->Name, ch->PhUnit);
            slice_[i].channelNumber = ch->ID;
            slice_[i].channel = ch;
        }
        series.push_back(entry);
    }
    // Also done when nothing was found: the series list is then empty and the view is told so.
    chart_.SetupSeries(series);
    if (!prepared) {
        PostViewState(VIEW_CHART, VS_EMPTY, 0);
        return;
    }

    chart_.Setup();
    const int spanSeconds = root_ ? root_->ParamsCopy().ChartSpan : 3600;
    // Date-times count in days, so 3600 seconds become 1/24.
    chartSpan_ = double(spanSeconds) / kSecsPerDay;

    std::vector<std::int32_t> ids;
    for (const TmeasRec& slot : slice_) ids.push_back(slot.channelNumber);
    // Taken once, so the records asked for and the time axis cover the same window.
    const TDateTime now = NowDateTime();
    reader_->PrepareMeasures(ids, now - chartSpan_, now);
    chart_.SetTimeRange(now - chartSpan_, now);
    const int highest = int(slice_.size()) - 1;
    if (reader_->FirstMeasure() == 0) {
        int r;
        do {
            // The slice is added before r is tested, so the one that comes with the closing result
            // is passed on as well. Termination is looked at between slices, which keeps Stop from
            // waiting for the whole period.
            r = reader_->ReadTimeSlice(slice_, highest);
            chart_.AddRecord(slice_, highest);
        } while (r == 0 && !Terminated());
    }
    chart_.Refresh(kNaN, kNaN);
    if (undoZoom) chart_.UndoZoom();
    chart_.Highlight(highlighted_);
    PostViewState(VIEW_CHART, VS_READY, 0);
}

void TCurrChartThr::ReloadTable() {
    std::shared_ptr<TUnitListV4> units = root_ ? root_->Units() : nullptr;
    // Rows have to exist before ShowRow and UpdateRow below can fill them.
    table_->Rebuild(units);
    TDateTime from, to;
    {
        // The period is copied out so that the lock is not held while the files are read.
        std::lock_guard lock(periodMutex_);
        from = statFrom_;
        to = statTo_;
    }
    QStringList unread;
    if (units && from != 0 && to != 0) {
        int unitCursor = -1, channelCursor = -1;
        for (TInUnitV4* ch = units->FirstInUnit(unitCursor, channelCursor, false, false);
             ch != nullptr && !Terminated();
             ch = units->NextInUnit(unitCursor, channelCursor, false, false)) {
            TDBStatistics st;
            reader_->GetStatistics(ch->ID, from, to, st);
            // No rows in the period: its statistics would be the empty
            // sentinels; the live ones stay.
            if (st.count <= 0) {
                unread << ch->Name;
                table_->ShowRow(ch, CTX_LIVE);
                continue;
            }
            // Replaces the live statistics by those of the period. UpdateRow then folds the
            // channel's present reading in on top, while the ShowRow branch above leaves the
            // statistics alone.
            ch->RunMin = st.minimum;
            ch->RunMax = st.maximum;
            ch->RunSum = st.sum;
            ch->RunCount = st.count;
            table_->UpdateRow(ch, CTX_LIVE);
        }
    }
    if (!unread.isEmpty())
        AddAlarmLog(Tr("No readings in the chosen period for %1; their live statistics are kept.")
                        .arg(unread.join(QStringLiteral(", "))),
                    true);
    PostViewState(VIEW_TABLE, VS_READY, 0);
}

void TCurrChartThr::ReloadErrors() {
    TDateTime from, to;
    {
        std::lock_guard lock(periodMutex_);
        from = errorFrom_;
        to = errorTo_;
    }
    reader_->PrepareErrors(from, to);
    PostViewState(VIEW_ERRORS, VS_BUSY, 0);
    errors_->Clear();
    const std::shared_ptr<TUnitListV4> units = root_ ? root_->Units() : nullptr;
    if (reader_->FirstError() == 0) {
        do {
            TErrorTableRow row;
            // An empty period still has a "first" error; it reads as none.
            if (reader_->ReadError(row) != 0) break;
            // Resolved by number in the present device list. AddRow ignores a row whose channel is
            // null, and one that is no longer active.
            row.channel = units ? units->FindInUnit(row.channelNumber, false) : nullptr;
            errors_->AddRow(row);
        } while (reader_->NextError() == 0 && !Terminated());
    }
    // Synchronous, so the GUI thread has seen the cleared list before the
    // device lists of its old rows may be freed.
    SendViewState(VIEW_ERRORS, VS_READY, 0);
    // Has to stay behind the synchronous send: this drops the error list's hold on the old device
    // lists.
    errors_->ReleaseRetired();
}

}  // namespace tervane

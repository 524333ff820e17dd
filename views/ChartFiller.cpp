/*
 * Turns channel readings into the series, axes and markers of a chart state that a view can copy
 * with Snapshot. Live readings are filtered by Enqueue or EnqueueAll, wait in a queue and become
 * points in ProcessOne or ProcessAll; AddRecord adds stored slices directly. Series 0 holds the
 * break markers, so the channel at position i draws in series i + 1. Clear must precede
 * SetupSeries when the channels change, and Setup resets the data range. stateMutex_ guards the
 * chart, enqueueMutex_ the filter; where both are held, stateMutex_ is taken first.
 */
#include "views/ChartFiller.h"

#include <cmath>
#include <limits>

#include "core/common/FrameOrder.h"
#include "core/common/dispFormat.h"

namespace tervane {

const std::array<QRgb, 14> kChartPalette = {
    0xFF000000u,  // black: break markers
    0xFF008000u,  // green
    0xFFFEA802u,  // orange
    0xFF00FF00u,  // lime
    0xFF808000u,  // olive
    0xFF800080u,  // purple
    0xFFFF00FFu,  // fuchsia
    0xFF0000FFu,  // blue
    0xFF800000u,  // maroon
    0xFF808080u,  // gray
    0xFF008080u,  // teal
    0xFF000080u,  // navy
    0xFF00FFFFu,  // aqua
    0xFFC0C0C0u,  // silver
};

// Entry 0 is kept for the markers, so channels cycle through the other 13: index 0 and index 13
// are both green, and a negative index also gives green.
QRgb ChannelSeriesColour(int index) {
    const int channelColours = int(kChartPalette.size()) - 1;
    return kChartPalette[std::size_t(1 + (index < 0 ? 0 : index % channelColours))];
}

namespace {
// Starting values for an empty range. The minimum starts very high and the maximum very low, so
// that the first ordinary reading replaces both.
constexpr double kNoMinimum = 2147483647.0;
constexpr double kNoMaximum = -2147483648.0;

TChartSeries MakeSeries(QRgb colour) {
    TChartSeries s;
    s.colour = colour;
    return s;
}
}  // namespace

TChartGen::TChartGen(int queueBound) : queue_(queueBound) {}

void TChartGen::Clear() {
    std::lock_guard lock(stateMutex_);
    state_.bottomTitle = QStringLiteral(" ");
    state_.series.clear();
    ++state_.seriesSerial;
    seriesChannelNumbers_.clear();
    seriesIndex_.clear();
    seriesFirst_.clear();
    // Infinity means that no series has a point that could be dropped, so TrimToSpan returns at
    // once.
    trimDue_ = std::numeric_limits<double>::infinity();
    state_.autoRepaint = true;
    dataMinimum_ = 0;
    dataMaximum_ = 0;
    pointCount_ = 0;
    Touch();
    std::lock_guard enqueueLock(enqueueMutex_);
    // The entries stay and are only switched off. Their lastTime survives, so a channel charted
    // again later still refuses readings older than its last one.
    for (TQueuedNumber& entry : queued_) entry.charted = false;
}

// Resets the range and time and drops waiting readings, but leaves the series in place. The queue
// is emptied after the state lock is released.
void TChartGen::Setup() {
    {
        std::lock_guard lock(stateMutex_);
        dataMaximum_ = kNoMaximum;
        dataMinimum_ = kNoMinimum;
        lastTime_ = 0;
        Touch();
    }
    queue_.FreeAll();
}

// Adds the marker series and then one series per channel, including absent ones, so that positions
// in channels and series keep matching. Calling it again without Clear would add a second marker
// series and break the offset of one that the other methods rely on.
int TChartGen::SetupSeries(const std::vector<TChartChannel>& channels) {
    std::lock_guard lock(stateMutex_);
    state_.series.push_back(MakeSeries(kChartPalette[0]));
    std::unordered_set<std::int32_t> charted;
    for (std::size_t i = 0; i < channels.size(); ++i) {
        TChartSeries s = MakeSeries(ChannelSeriesColour(int(i)));
        if (channels[i].present) {
            s.title = channels[i].title;
            s.inLegend = true;
            s.channelNumber = channels[i].number;
            charted.insert(channels[i].number);
        }
        // The first series of a number is the one its readings go to.
        const auto first =
            seriesIndex_.try_emplace(s.channelNumber, int(seriesChannelNumbers_.size())).first;
        // For channels 7, 9, 7 this list becomes 0, 1, 0, so live readings of 7 go to the first of
        // its two series.
        seriesFirst_.push_back(first->second);
        seriesChannelNumbers_.push_back(s.channelNumber);
        state_.series.push_back(std::move(s));
    }
    ++state_.seriesSerial;
    Touch();
    {
        std::lock_guard enqueueLock(enqueueMutex_);
        for (TQueuedNumber& entry : queued_) entry.charted = charted.count(entry.number) != 0;
        for (const TChartChannel& channel : channels) {
            if (!channel.present) continue;
            // A number seen before keeps its entry and its last time; only a new one is appended,
            // with time 0.
            const auto [it, fresh] = queuedIndex_.try_emplace(channel.number, queued_.size());
            if (fresh) queued_.push_back({channel.number, true, 0});
        }
    }
    // The -1 reports an empty channel list; the marker series has been added all the same.
    return channels.empty() ? -1 : 0;
}

// Returns the position in the channel list, or -1. Add 1 to reach the matching entry of
// state_.series.
int TChartGen::IndexOfChannel(std::int32_t channelNumber) const {
    std::lock_guard lock(stateMutex_);
    return IndexOfChannelLocked(channelNumber);
}

// Expects stateMutex_ to be held by the caller, as do the other methods here whose names end in
// Locked, apart from AcceptLocked, which needs enqueueMutex_.
int TChartGen::IndexOfChannelLocked(std::int32_t channelNumber) const {
    const auto it = seriesIndex_.find(channelNumber);
    return it == seriesIndex_.end() ? -1 : it->second;
}

// A speed hint without effect on the result. The caller asks for entries ahead of the current one,
// so an index past the end is normal and is ignored.
void TChartGen::PrefetchSeriesLocked(std::size_t entry, bool points) const {
    // Frames list channels in the same order: the entries ahead come next.
    if (entry >= seriesFirst_.size()) return;
    const std::size_t position = std::size_t(seriesFirst_[entry]) + 1;
    if (position >= state_.series.size()) return;
    const TChartSeries& s = state_.series[position];
    if (!points) {
        __builtin_prefetch(&s, 1);
    } else if (const TChartPoint* next = s.points.NextSlot()) {
        // Where the new point goes: that memory was last used a whole span
        // ago.
        __builtin_prefetch(next, 1);
    }
}

int TChartGen::SeriesOfReadingLocked(std::int32_t channelNumber) {
    const std::ptrdiff_t position = FindInFrameOrder(
        lookupHint_, seriesChannelNumbers_.size(),
        [this](std::size_t i) { return seriesChannelNumbers_[i]; }, seriesIndex_, channelNumber);
    // Mapped through seriesFirst_, because the search may find a later column of a number charted
    // twice.
    return position < 0 ? -1 : seriesFirst_[std::size_t(position)];
}

// Decides whether a reading may enter the queue and, if so, records its time. After a reading at
// 10.0 the same channel accepts another at 10.0 but refuses 9.9. A refused reading leaves lastTime
// unchanged.
bool TChartGen::AcceptLocked(std::int32_t channelNumber, double time) {
    if (channelNumber < 0) return false;
    const std::ptrdiff_t position = FindInFrameOrder(
        queuedHint_, queued_.size(), [this](std::size_t i) { return queued_[i].number; },
        queuedIndex_, channelNumber);
    if (position < 0) return false;
    TQueuedNumber& entry = queued_[std::size_t(position)];
    // Older only against the same channel: a channel whose clock lags
    // another's still reaches the chart.
    if (!entry.charted || time < entry.lastTime) return false;
    entry.lastTime = time;
    return true;
}

// Filters a whole frame under one lock and hands it to the queue in one call. The push stays
// inside the lock because accepted is a shared member, reused to avoid a new allocation per frame.
int TChartGen::EnqueueAll(std::span<const TFrameReading> readings, int context) {
    std::vector<TmeasRec>& accepted = acceptedScratch_;
    std::lock_guard lock(enqueueMutex_);
    accepted.clear();
    for (const TFrameReading& r : readings) {
        if (!AcceptLocked(r.channelNumber, r.time)) continue;
        accepted.push_back(MeasRecOf(r, ErrorCodeToStatus(r.error, context)));
    }
    return int(queue_.PushAll(accepted));
}

// Returns 0 when the reading was queued and -1 when the filter refused it.
int TChartGen::Enqueue(const TmeasRec& rec) {
    {
        std::lock_guard lock(enqueueMutex_);
        if (!AcceptLocked(rec.channelNumber, rec.time)) return -1;
    }
    queue_.Push(rec);
    return 0;
}

int TChartGen::ProcessOne() {
    std::optional<TmeasRec> rec = queue_.Pop();
    if (!rec) return -1;
    AddSample(*rec);
    return 0;
}

// Takes everything waiting and adds it under one lock, which is cheaper than a lock per reading.
// processed_ is used before that lock is taken, so two threads must not run this at once. Returns
// -1 when nothing was waiting.
int TChartGen::ProcessAll() {
    processed_.clear();
    if (queue_.PopAll(processed_) == 0) return -1;
    std::lock_guard lock(stateMutex_);
    for (std::size_t i = 0; i < processed_.size(); ++i) {
        // Works in two stages: the series object is fetched further ahead, so that it has arrived
        // when the nearer call reads it to find the slot of the next point.
        PrefetchSeriesLocked(lookupHint_ + 1 + 2 * kPrefetchAhead, false);
        PrefetchSeriesLocked(lookupHint_ + 1 + kPrefetchAhead, true);
        AddSampleLocked(processed_[i]);
    }
    return 0;
}

void TChartGen::AddSample(const TmeasRec& rec) {
    std::lock_guard lock(stateMutex_);
    AddSampleLocked(rec);
}

void TChartGen::Append(TChartSeries& series, const TChartPoint& point) {
    series.points.push_back(point);
    ++series.added;
    // The second point's time decides when the first may go: with points at 10 and 20, the first
    // is needed until the window's left edge reaches 20. trimDue_ holds the earliest such time
    // over the series.
    if (series.points.size() == 2 && point.x < trimDue_) trimDue_ = point.x;
}

// Adds one reading to a series. Gaps do not widen the data range. pointCount_ counts readings, not
// points, so a break that adds two points still counts once.
void TChartGen::AddPointLocked(int seriesIndex, const TmeasRec& rec) {
    const std::int32_t status = rec.status;
    const bool red = StatusIsRed(status);
    // A value that is not a number cannot be drawn or scaled: a gap.
    const bool gap = StatusIsGap(status) || !std::isfinite(rec.value);
    if (!gap) {
        if (rec.value > dataMaximum_) dataMaximum_ = rec.value;
        if (rec.value < dataMinimum_) dataMinimum_ = rec.value;
    }
    TChartSeries& series = state_.series[std::size_t(seriesIndex)];
    // The extra gap point in front keeps the line from being joined to the reading before the
    // break.
    if (StatusIsBreak(status)) Append(series, {rec.time, 0, true, false});
    if (gap)
        Append(series, {rec.time, 0, true, false});
    else
        Append(series, {rec.time, rec.value, false, red});
    ++pointCount_;
}

void TChartGen::AddSampleLocked(const TmeasRec& rec) {
    if (!rec.valid || rec.channelNumber == -1) return;
    const int position = SeriesOfReadingLocked(rec.channelNumber);
    if (position < 0) return;
    // Set only for a reading that reaches a series. It is the time of the reading added last, not
    // the latest time seen, so a channel with a lagging clock can move it back.
    lastTime_ = rec.time;
    AddPointLocked(position + 1, rec);
    Touch();
}

// Slot i goes to series i + 1 by position, not by channel number. The slots share the time of the
// first valid one, so a slice lines up on the time axis. A highestIndex beyond the slice is cut to
// its size.
void TChartGen::AddRecord(const TmeasRecArray& slice, int highestIndex) {
    std::lock_guard lock(stateMutex_);
    const int last = std::min(highestIndex, int(slice.size()) - 1);
    bool haveTime = false;
    bool anyBreak = false;
    double sliceTime = 0;
    for (int i = 0; i <= last; ++i) {
        const TmeasRec& slot = slice[std::size_t(i)];
        if (!slot.valid) continue;
        if (!haveTime) {
            sliceTime = slot.time;
            lastTime_ = sliceTime;
            haveTime = true;
        }
        if (slot.channelNumber == -1) continue;
        // A slice can be wider than the series; extra slots have no series.
        if (std::size_t(i) + 1 >= state_.series.size()) continue;
        TmeasRec at = slot;
        at.time = sliceTime;
        AddPointLocked(i + 1, at);
        if (StatusIsBreak(slot.status)) anyBreak = true;
    }
    if (anyBreak && !state_.series.empty()) {
        TChartSeries& markers = state_.series[0];
        // Two points at the same time draw a vertical line a little beyond the data, and the gap
        // after them separates it from the next marker. RefreshMarkers sets the heights anew once
        // the range is known.
        Append(markers, {sliceTime, dataMinimum_ - 10, false, false});
        Append(markers, {sliceTime, dataMaximum_ + 10, false, false});
        Append(markers, {sliceTime, 0, true, false});
    }
    if (haveTime) Touch();
}

void TChartGen::SetTimeRange(double from, double to) {
    std::lock_guard lock(stateMutex_);
    state_.bottom.minimum = from;
    state_.bottom.maximum = to;
    state_.bottom.automatic = false;
    // Times are in days, so this step is one second.
    state_.bottom.increment = 1.0 / kSecsPerDay;
    ++state_.axisVersion;
    Touch();
}

void TChartGen::ScrollTo(double span) {
    double last;
    {
        std::lock_guard lock(stateMutex_);
        last = lastTime_;
    }
    // SetTimeRange takes the lock itself, so the lock above is released first.
    SetTimeRange(last - span, last);
}

void TChartGen::TrimToSpan(double span) {
    std::lock_guard lock(stateMutex_);
    const double limit = lastTime_ - span;
    // The cheap way out while no second point has reached the limit. The negated form also returns
    // when limit is NaN.
    if (!(limit >= trimDue_)) return;
    bool trimmed = false;
    double due = std::numeric_limits<double>::infinity();
    // The oldest points were written a whole span ago and have left the
    // caches: they are asked for well ahead (the series object first).
    constexpr std::size_t kAhead = 32;
    const std::size_t count = state_.series.size();
    for (std::size_t i = 0; i < count; ++i) {
        if (i + 2 * kAhead < count) __builtin_prefetch(&state_.series[i + 2 * kAhead], 1);
        if (i + kAhead < count && !state_.series[i + kAhead].points.empty())
            __builtin_prefetch(&state_.series[i + kAhead].points.front(), 1);
        TChartSeries& s = state_.series[i];
        // One point at or before the limit stays, so the line enters the
        // window from its left edge.
        while (s.points.size() >= 2 && s.points[1].x <= limit) {
            // With a limit of 40 and points at 10, 30 and 50, the point at 10 goes and 30 stays,
            // because 50 is still inside the window. trimDue_ can then be 50 at the latest.
            s.points.pop_front();
            ++s.trimmed;
            trimmed = true;
        }
        if (s.points.size() >= 2 && s.points[1].x < due) due = s.points[1].x;
    }
    trimDue_ = due;
    if (trimmed) Touch();
}

void TChartGen::AutoScaleLeft(double userMinimum, double userMaximum) {
    std::lock_guard lock(stateMutex_);
    AutoScaleLeftLocked(userMinimum, userMaximum);
}

// A NaN limit means automatic, and each side is decided on its own. The axis is left alone when
// there are no series or when the range is not finite or too narrow to draw.
void TChartGen::AutoScaleLeftLocked(double userMinimum, double userMaximum) {
    if (state_.series.empty()) return;
    AxisScale scale;
    if (pointCount_ == 0) {
        // An empty range around 0.5 widens to exactly [0, 1].
        scale = NiceAxisScale(0.5, 0.5);
    } else {
        if (!std::isfinite(dataMaximum_ - dataMinimum_)) return;
        scale = NiceAxisScale(dataMinimum_, dataMaximum_);
    }
    if (std::fabs(scale.maximum - scale.minimum) < 1e-12) return;
    const double low = std::isnan(userMinimum) ? scale.minimum : userMinimum;
    const double high = std::isnan(userMaximum) ? scale.maximum : userMaximum;
    if (!std::isnan(userMaximum)) dataMaximum_ = userMaximum;
    TChartAxis& left = state_.left;
    left.labelFormat = scale.labelMask;
    left.automatic = false;
    // A fixed limit can lie beyond the computed one, such as a minimum of 50 with a maximum of 40.
    // The old limits are kept then, while label format and increment still change.
    if (high >= low) {
        left.minimum = low;
        left.maximum = high;
    }
    if (std::fabs(scale.increment) >= 1e-12) left.increment = scale.increment;
    ++state_.axisVersion;
    Touch();
}

int TChartGen::RefreshMarkers() {
    std::lock_guard lock(stateMutex_);
    return RefreshMarkersLocked();
}

int TChartGen::RefreshMarkersLocked() {
    if (state_.series.empty()) return -1;
    // The added 1 keeps the lines longer than the data even when the range is flat. For data from
    // 0 to 10, d is 11 and the markers run from -44 to 54.
    const double d = (dataMaximum_ - dataMinimum_) + 1;
    // Heights alternate from point to point, so the two neighbouring points of a marker get one
    // low and one high end in either order. Gap points are changed too, but remain gaps.
    auto& markers = state_.series[0].points;
    for (std::size_t i = 0; i < markers.size(); ++i)
        markers[i].y = (i % 2 == 0) ? dataMinimum_ - 4 * d : dataMaximum_ + 4 * d;
    Touch();
    return 0;
}

void TChartGen::UndoZoom() {
    std::lock_guard lock(stateMutex_);
    ++state_.undoZoomSerial;
    Touch();
}

// Switches repainting off during a bulk fill; Refresh or Clear switches it on again.
void TChartGen::BeginUpdate() {
    std::lock_guard lock(stateMutex_);
    state_.autoRepaint = false;
    Touch();
}

// Finishes an update under a single lock, so a snapshot cannot show new scales with old markers.
// Scaling comes first because a given userMaximum also becomes dataMaximum_, from which the marker
// heights are computed.
void TChartGen::Refresh(double userMinimum, double userMaximum) {
    std::lock_guard lock(stateMutex_);
    ++state_.undoZoomSerial;
    AutoScaleLeftLocked(userMinimum, userMaximum);
    RefreshMarkersLocked();
    state_.autoRepaint = true;
    Touch();
}

// Makes the lines of one channel number three wide and the others one. A number that is not
// charted therefore removes the highlight.
void TChartGen::Highlight(std::int32_t channelNumber) {
    std::lock_guard lock(stateMutex_);
    if (state_.series.empty()) return;
    state_.series[0].lineWidth = 1;
    for (std::size_t i = 1; i < state_.series.size(); ++i)
        state_.series[i].lineWidth = state_.series[i].channelNumber == channelNumber ? 3 : 1;
    Touch();
}

// Returns the state by value, taken under the lock, so the axes and series in it belong to the
// same moment.
TChartState TChartGen::Snapshot() const {
    std::lock_guard lock(stateMutex_);
    return state_;
}

double TChartGen::LastTime() const {
    std::lock_guard lock(stateMutex_);
    return lastTime_;
}
double TChartGen::DataMinimum() const {
    std::lock_guard lock(stateMutex_);
    return dataMinimum_;
}
double TChartGen::DataMaximum() const {
    std::lock_guard lock(stateMutex_);
    return dataMaximum_;
}
int TChartGen::PointCount() const {
    std::lock_guard lock(stateMutex_);
    return pointCount_;
}

}  // namespace tervane

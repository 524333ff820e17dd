#pragma once

#include <QRgb>
#include <QString>
#include <array>
#include <cstdint>
#include <limits>
#include <mutex>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "views/MeasRec.h"
#include "views/Ring.h"

namespace tervane {

// One point of a chart series. A gap point is not drawn and breaks the line;
// it still has a place (and a value, for the break markers).
struct TChartPoint {
    double x = 0;  // TDateTime
    double y = 0;
    bool gap = false;
    bool red = false;
};

// What every live reading and trim touches comes first, on one whole cache
// line: a live chart goes through all its series for every frame.
struct alignas(64) TChartSeries {
    TRing<TChartPoint> points;
    // Points ever appended and ever removed from the front, so a reader that
    // drew this series before takes only what changed since.
    std::uint64_t added = 0;
    std::uint64_t trimmed = 0;
    QString title;
    QRgb colour = 0;
    bool inLegend = false;
    int lineWidth = 1;
    std::int32_t channelNumber = -1;
};

struct TChartAxis {
    double minimum = 0;
    double maximum = 1;
    double increment = 0;  // 0: the widget chooses
    QString labelFormat;   // "###0.###"-like mask; empty: the widget's default
    bool automatic = true;
};

// The whole state of one line chart: series 0 draws the break markers, series
// i + 1 belongs to charted channel i. Plain data, no widgets: the widget
// adapter (TChartView) reads it in place.
struct TChartState {
    std::vector<TChartSeries> series;
    TChartAxis bottom;  // TDateTime
    TChartAxis left;
    QString bottomTitle;
    // Repainting is held off while a whole history or report is added.
    bool autoRepaint = true;
    // Grows on every change; the widget draws only a newer state.
    std::uint64_t version = 0;
    // Grows when the axis ranges are set from here, so a user's zoom is kept
    // until the filler moves the axes again.
    std::uint64_t axisVersion = 0;
    // Grows on every undo-zoom request.
    std::uint64_t undoZoomSerial = 0;
    // Grows when the series are set up again (count, titles, legend
    // entries); a reader then rebuilds everything it drew.
    std::uint64_t seriesSerial = 0;
};

// What a series is made for: a channel (number and title) or an empty entry.
struct TChartChannel {
    bool present = false;
    std::int32_t number = -1;
    QString title;  // "name [unit]"
};

// The palette: entry 0 the marker series, entry i + 1 channel series i.
extern const std::array<QRgb, 14> kChartPalette;
constexpr QRgb kChartRed = 0xFFFF0000u;
// The colour of channel series `index` (from 0); past the 13 channel
// colours the palette repeats.
QRgb ChannelSeriesColour(int index);

// Fills one chart model with readings: one at a time through its queue (live
// values) or one time slice at a time (history and report records).
//
// Threads: the worker that owns the filler calls everything except Enqueue,
// which runs in the thread that delivers readings, and Highlight/Snapshot,
// which the GUI thread calls, and ReadIfNewer/ReadState/Snapshot, which it
// reads the state with. The chart state has one lock (stateMutex_); the
// charted channel numbers and their latest queued times have another
// (enqueueMutex_), so a reading is never held up by the GUI reading the chart.
class TChartGen {
  public:
    explicit TChartGen(int queueBound = kChartQueueBound);
    TChartGen(const TChartGen&) = delete;
    TChartGen& operator=(const TChartGen&) = delete;

    void Clear();
    void Setup();
    // Marker series, then one series per entry; -1 when there is no entry.
    int SetupSeries(const std::vector<TChartChannel>& channels);
    int IndexOfChannel(std::int32_t channelNumber) const;

    // A live reading, status already translated. Refused (-1) for a channel
    // that is not charted and for a reading older than the latest one
    // queued for the same channel; a full queue drops it (counted).
    int Enqueue(const TmeasRec& rec);
    // The readings of one frame at once, their status words those of their
    // error codes in the context (the same checks, one lock each for the
    // check and the queue); returns how many were queued.
    int EnqueueAll(std::span<const TFrameReading> readings, int context);
    int ProcessOne();
    int ProcessAll();
    void AddSample(const TmeasRec& rec);
    void AddRecord(const TmeasRecArray& slice, int highestIndex);

    void SetTimeRange(double from, double to);
    void ScrollTo(double span);
    void TrimToSpan(double span);
    // NaN bounds mean automatic.
    void AutoScaleLeft(double userMinimum, double userMaximum);
    int RefreshMarkers();
    void UndoZoom();
    void BeginUpdate();
    void Refresh(double userMinimum, double userMaximum);
    void Highlight(std::int32_t channelNumber);

    // Calls `read` with the chart state, under its lock, when the state is
    // newer than `since`; `read` must not call back into this filler.
    template <class Read>
    bool ReadIfNewer(std::uint64_t since, Read&& read) const {
        std::lock_guard lock(stateMutex_);
        if (state_.version == since) return false;
        read(static_cast<const TChartState&>(state_));
        return true;
    }
    template <class Read>
    void ReadState(Read&& read) const {
        std::lock_guard lock(stateMutex_);
        read(static_cast<const TChartState&>(state_));
    }
    // A copy of the whole state (tests, and readers that keep it).
    TChartState Snapshot() const;

    double LastTime() const;
    double DataMinimum() const;
    double DataMaximum() const;
    // Readings added since the last Clear (trimming does not lower it).
    int PointCount() const;
    int QueuedCount() const { return queue_.Count(); }
    std::uint64_t DroppedCount() const { return queue_.Dropped(); }

  private:
    void AddSampleLocked(const TmeasRec& rec);
    void AddPointLocked(int seriesIndex, const TmeasRec& rec);
    void AutoScaleLeftLocked(double userMinimum, double userMaximum);
    int RefreshMarkersLocked();
    int IndexOfChannelLocked(std::int32_t channelNumber) const;
    int SeriesOfReadingLocked(std::int32_t channelNumber);
    // A hint to the cache: the series of an entry (its object, or the end
    // of its points once the object is in), so many readings ahead.
    static constexpr std::size_t kPrefetchAhead = 8;
    void PrefetchSeriesLocked(std::size_t entry, bool points) const;
    void Append(TChartSeries& series, const TChartPoint& point);
    void Touch() { ++state_.version; }

    mutable std::mutex stateMutex_;
    TChartState state_;
    double lastTime_ = 0;
    double dataMinimum_ = 0;
    double dataMaximum_ = 0;
    int pointCount_ = 0;
    std::vector<std::int32_t> seriesChannelNumbers_;
    std::unordered_map<std::int32_t, int> seriesIndex_;  // number -> first series
    std::vector<int> seriesFirst_;                       // entry -> first entry of its number
    std::size_t lookupHint_ = 0;                         // the entry the last reading found
    // No series' second point is older than this, so a trim limit before it
    // drops nothing.
    double trimDue_ = std::numeric_limits<double>::infinity();

    TMeasQueue queue_;
    std::vector<TmeasRec> processed_;  // ProcessAll's, owner's thread only
    std::mutex enqueueMutex_;
    // Under enqueueMutex_: one entry per number ever charted, so a reading
    // finds both checks in one place; a number stays when it is no longer
    // charted so its latest queued time still holds if it comes back.
    struct TQueuedNumber {
        std::int32_t number;
        bool charted;
        double lastTime;
    };
    std::vector<TQueuedNumber> queued_;
    // A reading of the number at that time is queued: the number is charted
    // and the reading not older than its last one (whose time it becomes).
    bool AcceptLocked(std::int32_t channelNumber, double time);
    std::unordered_map<std::int32_t, std::size_t> queuedIndex_;  // number -> entry
    std::size_t queuedHint_ = 0;                                 // the entry last found
    std::vector<TmeasRec> acceptedScratch_;  // EnqueueAll's, under enqueueMutex_
};

}  // namespace tervane

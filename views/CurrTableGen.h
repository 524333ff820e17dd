#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/GuiDispatcher.h"
#include "views/MeasRec.h"

namespace tervane {

class TUnitListV4;

// UM_TABLE_UPDATE wParam values.
enum : int {
    TU_ROW_LIST = 0,      // lParam: the TcurrMeasList, or 0 when it is withdrawn
    TU_ROW = 1,           // lParam: -1, the row count changed
    TU_ROWS_CHANGED = 2,  // rows changed: their numbers come from TcurrMeasList::TakeChanged
};

// One row of the current-values table: the channel's latest live reading
// and its running statistics. A flag is -1 when its value lies outside the
// channel's [MIN, MAX] (for the average also while nothing was counted), 0
// inside.
struct TcurrTableData {
    // Not owned; stays valid while the row list holds the device list it
    // came from, and the list is let go only after the GUI has seen a new one.
    TInUnitV4* channel = nullptr;
    std::int32_t channelNumber = -1;
    std::int32_t decimals = 0;
    double currentValue = 0;
    std::int32_t errorCode = 0;
    double average = 0;
    std::int32_t averageFlag = 0;
    double minimum = 0;
    std::int32_t minimumFlag = 0;
    double maximum = 0;
    std::int32_t maximumFlag = 0;
    // Readings counted into the statistics; without any the page shows "---".
    std::int32_t count = 0;
};

// The rows of the current table, one per active channel, with one lock. The
// worker writes them; the GUI thread, the panels and the alarm model read
// copies. Nobody outside holds a pointer into the list.
class TcurrMeasList {
  public:
    TcurrMeasList() = default;
    TcurrMeasList(const TcurrMeasList&) = delete;
    TcurrMeasList& operator=(const TcurrMeasList&) = delete;

    std::optional<TcurrTableData> FindRow(const TInUnitV4* channel) const;
    std::optional<TcurrTableData> FindRowByNumber(std::int32_t number) const;
    int Count() const;
    bool RowAt(int index, TcurrTableData& out) const;
    std::vector<TcurrTableData> Rows() const;
    // Grows with every change of a row or of the list.
    std::uint64_t Version() const;
    // The numbers of the rows changed since the last call, each once.
    std::vector<std::int32_t> TakeChanged();

    // -1 when the channel's number already has a row; else its position.
    int AddRow(TInUnitV4* channel);
    void Clear();

  private:
    friend class TCurrTableGen;
    int AddRowLocked(TInUnitV4* channel);
    void MarkChangedLocked(int position);
    void ClearLocked();

    mutable std::mutex mutex_;
    std::vector<TcurrTableData> rows_;
    std::unordered_map<std::int32_t, int> index_;
    // Positions of the rows changed since the last TakeChanged, each once
    // (marked_ says which are listed).
    std::vector<int> changed_;
    std::vector<std::uint8_t> marked_;
    std::uint64_t version_ = 0;
};

// The current-table feeder: readings queued by the reading thread, folded
// into their rows by the worker.
//
// Threads: Enqueue runs in the reading thread(s) and touches only the queue
// and the latest accepted times (under acceptMutex_). Drain, UpdateRow and
// Rebuild run in the worker, which alone writes the channels' running
// statistics (RunSum, RunCount, RunMin, RunMax) and the rows.
class TCurrTableGen {
  public:
    // Hands the row list to the main window (UM_TABLE_UPDATE TU_ROW_LIST).
    explicit TCurrTableGen(TMessageTarget* mainWindow, int queueBound = kTableQueueBound);
    // Withdraws the row list from the main window first.
    ~TCurrTableGen();
    TCurrTableGen(const TCurrTableGen&) = delete;
    TCurrTableGen& operator=(const TCurrTableGen&) = delete;

    // Queues one reading (its value and raw error code, as read). Refused
    // (-1) without a channel and when older than the latest reading accepted
    // from the same channel.
    int Enqueue(TInUnitV4* channel, TDateTime time, double value, std::int32_t errorCode);
    // The readings of one frame at once, with the same checks, under one
    // lock for the check and one for the queue. Returns how many were
    // accepted; latestBefore is the latest accepted time as it was before
    // the last of them (what Enqueue's caller reads before each reading),
    // untouched when none was.
    int EnqueueAll(std::span<const TFrameReading> readings, TDateTime& latestBefore);
    // Folds every queued reading into its row, each reading once; 0 when at
    // least one was taken.
    int Drain();
    // Folds the channel's present reading of the context into its row.
    int UpdateRow(TInUnitV4* channel, int context);
    // The row shows the channel's statistics as they are and its current
    // reading, without folding that reading in again.
    int ShowRow(TInUnitV4* channel, int context);
    // New rows for every active channel of the list; the statistics kept in
    // the channels stay.
    void Rebuild(std::shared_ptr<TUnitListV4> units);
    // Posts TU_ROWS_CHANGED when rows changed and the GUI has taken the last
    // notice; returns true when it posted.
    bool NotifyChanged();
    // Rows changed that the main window has not been told of (false without
    // a main window).
    bool HasChanges() const;

    TcurrMeasList& Rows() { return rows_; }
    const TcurrMeasList& Rows() const { return rows_; }
    // The latest time accepted from any channel (0 before the first).
    TDateTime LatestAcceptedTime() const;
    int QueuedCount() const { return queue_.Count(); }
    std::uint64_t DroppedCount() const { return queue_.Dropped(); }

  private:
    static void FoldStatistics(TInUnitV4& channel, double value, std::int32_t errorCode);
    int RowFromChannel(TInUnitV4* channel, int context, bool fold);
    // The row of the number and its position, or nullptr; under the rows' lock.
    TcurrTableData* RowLocked(std::int32_t number, int& position);
    static void RefreshRowLocked(TcurrTableData& row, double value, std::int32_t errorCode);

    TMessageTarget* mainWindow_;
    TcurrMeasList rows_;
    TMeasQueue queue_;
    std::vector<TmeasRec> drained_;  // Drain's, worker only
    std::size_t rowHint_ = 0;        // the row RowLocked found last, under rows_.mutex_
    // The link thread's side, on lines of its own: the worker writes
    // rowHint_ for every reading.
    alignas(64) mutable std::mutex acceptMutex_;
    // Under acceptMutex_: each number's latest accepted time.
    struct TAcceptedNumber {
        std::int32_t number;
        TDateTime time;
    };
    std::vector<TAcceptedNumber> accepted_;
    std::unordered_map<std::int32_t, std::size_t> acceptedIndex_;  // number -> entry
    std::size_t acceptedHint_ = 0;                                 // the entry last found
    // A reading of the number at that time is taken (its entry and the
    // latest accepted time follow), or false when older than the number's
    // last; under acceptMutex_.
    bool AcceptLocked(std::int32_t number, TDateTime time);
    std::vector<TmeasRec> acceptedScratch_;  // EnqueueAll's, under acceptMutex_
    TDateTime latestAccepted_ = 0;
    // The device list the rows' channels belong to.
    std::shared_ptr<TUnitListV4> units_;
    // Set while a TU_ROWS_CHANGED notice waits on the GUI thread.
    std::shared_ptr<std::atomic<bool>> noticePending_ = std::make_shared<std::atomic<bool>>(false);
};

// The per-channel index entry of the error list.
struct TactError {
    std::int32_t channelNumber = -1;
    std::int32_t rowIndex = -1;  // the channel's open row, -1 none
    std::int32_t errorCode = 0;
};

// The device error list: a row opens when a channel's error code becomes
// non-zero and closes when the code changes. One lock guards the rows and
// the index: the reading thread opens and closes rows, the worker reloads
// them, the GUI thread reads copies.
class TErrorTableGenList {
  public:
    // keepAlive: gives the owner of the channels a new row refers to (the
    // live device list), so the row's channel outlives a definitions load.
    explicit TErrorTableGenList(std::function<std::shared_ptr<void>()> keepAlive = {});
    TErrorTableGenList(const TErrorTableGenList&) = delete;
    TErrorTableGenList& operator=(const TErrorTableGenList&) = delete;

    // 0 when a new row was opened.
    int Update(TInUnitV4* channel, const TReading& reading, const TReading& previous);
    // The same from a reading's time and error code and the previous code.
    int Update(TInUnitV4* channel, TDateTime time, std::int32_t error, std::int32_t previousError);
    void Clear();
    // A row read from a monthly file.
    void AddRow(const TErrorTableRow& row);
    // Lets go of the device lists of cleared rows; call once the GUI thread
    // has seen the cleared list.
    void ReleaseRetired();

    int Count() const;
    bool RowAt(int index, TErrorTableRow& out) const;
    std::vector<TErrorTableRow> Rows() const;
    std::optional<TactError> ActiveError(std::int32_t channelNumber) const;
    std::uint64_t Version() const;
    TDateTime LatestErrorStart() const;

  private:
    void OpenRowLocked(TInUnitV4* channel, TDateTime time, std::int32_t error);
    void CloseRowLocked(std::int32_t channelNumber, TDateTime end);

    std::function<std::shared_ptr<void>()> keepAliveSource_;
    mutable std::mutex mutex_;
    std::vector<TErrorTableRow> rows_;
    std::unordered_map<std::int32_t, TactError> index_;
    std::vector<std::shared_ptr<void>> keepAlive_;
    std::vector<std::shared_ptr<void>> retired_;
    TDateTime latestErrorStart_ = 0;
    std::uint64_t version_ = 0;
};

}  // namespace tervane

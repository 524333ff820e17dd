#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "core/common/WindowMessages.h"
#include "platform/Events.h"
#include "platform/GuiDispatcher.h"
#include "platform/Thread.h"
#include "views/ChartFiller.h"
#include "views/CurrTableGen.h"
#include "views/DBreadMan.h"

namespace tervane {

class TMainDBParamsV4;
class TGroup;

// The worker behind the current-values page. Every reading that reaches a
// channel is handed to NewValue in the reading thread; the worker folds the
// readings into the table rows and the chart model, and on request rebuilds
// the chart from the monthly files, the rows (optionally with statistics of
// a period) and the error list.
//
// Nothing here touches a widget. The rows (TcurrMeasList), the error rows
// (TErrorTableGenList) and the chart model (TChartGen) each have one lock;
// the GUI thread reads copies of them. The main window hears of changes by
// posted messages, at most a few times a second for the table; the chart
// widget repaints on its own timer from snapshots of the model.
class TCurrChartThr final : public TThread {
  public:
    // Chart selection kinds.
    enum : int { SEL_GROUP = 0, SEL_CHANNEL = 1 };
    // What the worker is doing.
    enum : int { ACT_IDLE = 0, ACT_TABLE = 1, ACT_CHART = 2, ACT_ERRORS = 3 };
    // The shortest time between two table notices to the main window.
    static constexpr std::chrono::milliseconds kNoticeInterval{200};

    // Start() runs the thread. mainWindow receives the view states, the row list
    // and the notices; reader reads the monthly files (none: a reader that
    // finds no files, on the root's databases folder).
    TCurrChartThr(TMainDBParamsV4* root, TMessageTarget* mainWindow,
                  std::unique_ptr<TDBreadManBase> reader = nullptr);
    // Stops the thread and waits for it (serving GUI calls when on the GUI
    // thread).
    ~TCurrChartThr() override;

    // One reading of a channel, as it was stored; runs in the reading thread
    // before the channel's current reading becomes its previous one.
    void NewValue(TInUnitV4* channel, const TReading& reading, const TReading& previous,
                  int context = CTX_LIVE);
    // The same with the channel's present reading of the context.
    void NewValue(TInUnitV4* channel, int context = CTX_LIVE);
    // The readings of one frame, as stored, handed over in one step: the
    // worker is woken once.
    void NewFrame(std::span<const TFrameReading> readings, int context = CTX_LIVE);

    void RequestChartReload();
    void RequestUndoZoom();
    void RequestTableReload();
    void RequestErrorsReload();
    // The page sets the requested group or channel first.
    void SetSelectionKind(int kind);
    void SetRequestedGroup(const TGroup* group);
    void SetRequestedChannel(const TInUnitV4* channel);
    void SetHighlightedChannel(std::int32_t channelNumber) { highlighted_ = channelNumber; }
    std::int32_t HighlightedChannel() const { return highlighted_; }
    void HighlightNow();
    // 0 bounds: not set.
    void SetStatPeriod(TDateTime from, TDateTime to);
    void SetErrorPeriod(TDateTime from, TDateTime to);

    // True when the worker completed a pass within 5000 ms: the readings
    // queued before the call are then in their rows.
    bool WaitProcessed();
    void Stop();

    int Activity() const { return activity_; }
    int SelectionKind() const { return selectionKind_; }
    TChartGen& Chart() { return chart_; }
    TCurrTableGen& Table() { return *table_; }
    TcurrMeasList& Rows() { return table_->Rows(); }
    TErrorTableGenList& Errors() { return *errors_; }
    double ChartSpan() const { return chartSpan_; }
    // Passes completed since the start.
    std::uint64_t Passes() const { return passes_; }

  protected:
    void Execute() override;

  private:
    void ReloadChart(bool undoZoom);
    void ReloadTable();
    void ReloadErrors();
    void PostViewState(TViewKind view, TViewStateKind state, std::intptr_t lParam);
    void SendViewState(TViewKind view, TViewStateKind state, std::intptr_t lParam);
    // Tells the main window what NewValue left pending; returns how long
    // until a table notice that is still due may go (0: none due).
    std::chrono::milliseconds FlushNotices();
    void ReportDrops();

    TMainDBParamsV4* root_;       // not owned
    TMessageTarget* mainWindow_;  // not owned
    TChartGen chart_;
    std::unique_ptr<TDBreadManBase> reader_;
    TEvent wake_{TEvent::Mode::AutoReset};
    TEvent answer_{TEvent::Mode::ManualReset};
    std::unique_ptr<TCurrTableGen> table_;
    std::unique_ptr<TErrorTableGenList> errors_;

    std::atomic<bool> chartReload_{false};
    std::atomic<bool> undoZoom_{false};
    std::atomic<bool> tableReload_{false};
    std::atomic<bool> errorsReload_{false};
    std::atomic<int> activity_{ACT_IDLE};

    // Selection: what the last chart reload took, and what the page asks
    // for. Groups and channels are kept by id and number, so a definitions
    // load cannot leave a dangling pointer here.
    std::atomic<int> selectionKind_{SEL_GROUP};
    std::atomic<int> requestedKind_{SEL_GROUP};
    std::atomic<std::int32_t> requestedGroupId_{-1};
    std::atomic<std::int32_t> requestedChannel_{-1};
    std::atomic<std::int32_t> highlighted_{-1};

    std::mutex periodMutex_;  // guards the two periods
    TDateTime statFrom_ = 0, statTo_ = 0;
    TDateTime errorFrom_ = 0, errorTo_ = 0;

    // Worker thread only.
    double chartSpan_ = 3600.0 / 86400.0;
    TmeasRecArray slice_;
    std::chrono::steady_clock::time_point lastNotice_{};
    std::uint64_t reportedTableDrops_ = 0;
    std::uint64_t reportedChartDrops_ = 0;

    // Set by NewValue, sent by the worker once per pass.
    std::atomic<bool> tableStatePending_{false};
    std::atomic<std::int64_t> tableStateLParam_{0};
    std::atomic<bool> errorRaisedPending_{false};
    std::atomic<std::int64_t> errorStateLParam_{0};
    std::atomic<std::uint64_t> passesBegun_{0};
    std::atomic<std::uint64_t> passes_{0};

    // Worker thread only: when the error notice last went.
    std::chrono::steady_clock::time_point lastErrorNotice_{};
};

}  // namespace tervane

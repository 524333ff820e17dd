#pragma once

#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "acquisition/InstallLogic.h"
#include "acquisition/MBOpThr.h"
#include "acquisition/rasterMeas.h"
#include "platform/Events.h"

namespace tervane {

class TMainDBParamsV4;
class TMessageTarget;
struct alarmRec;

// Loop states of the measuring loop.
enum : std::uint8_t {
    MLS_START_VIEWS = 0,
    MLS_OPEN_PORT = 1,
    MLS_PORT_RETRY = 2,
    MLS_RECONFIGURE = 3,
    MLS_RUNNING = 4,
    MLS_SHUTDOWN = 5,
    MLS_DONE = 6,
    MLS_VIEW_ONLY = 7,
    MLS_RESUME = 8,
};

// What the measuring loop asks of the views and the main window; the
// program wires them, tests record them. Every hook may be empty.
struct TMeasureLogLinks {
    // UM_ATTACH_OBJECT (AO_MEASURE_LOG) at creation; UM_CONFIG_CHANGED and
    // the splash and main-window commands when the views start.
    TMessageTarget* mainWindow = nullptr;
    // Create the current-chart and report threads and show the main window.
    std::function<void()> startViews;
    // Stop, wait for and free the current-chart and report threads.
    std::function<void()> stopViews;
    // Table reload, then chart reload, of the current-chart thread.
    std::function<void()> refreshChart;
    // Main window enabled with the normal cursor, or disabled with the hourglass.
    std::function<void(bool)> enableMain;
    std::function<void()> saveWindowPlacement;
    // The installation wizard and main window the installation worker drives.
    TInstallLinks install;
};

// What one tick of the loop asks of the bus thread.
struct TTickRequest {
    bool series = false;
    bool save = false;
};

// The measuring loop of the local acquisition mode: two time grids, the bus
// thread, the port, the series requests, and the ordered shutdown.
class TMeasureLog {
  public:
    TMeasureLog(TMainDBParamsV4* root, TMeasureLogLinks links, TMBOpLinks busLinks);
    ~TMeasureLog();
    TMeasureLog(const TMeasureLog&) = delete;
    TMeasureLog& operator=(const TMeasureLog&) = delete;

    // The loop; returns only after the shutdown.
    int Run();
    // 0 the program may close, -1 it may not (asks the operator).
    int CloseQuery();
    int ConfirmClose();
    void ResyncTime();
    void RequestReconfigure() { reconfigureRq_ = true; }
    void RequestManualSeries(bool save);
    void RequestChartRefresh();
    void StartInstall();
    void ApplyTimeSettings();
    // A manual request is taken, and cleared, whether or not a grid is due.
    static TTickRequest TakeTickRequest(bool displayDue, bool storageDue, std::atomic<bool>& manual,
                                        std::atomic<bool>& manualSave);

    int State() const { return state_; }
    int CloseResult() const { return closeResult_; }
    TDateTime LastSeriesTime() const { return lastSeries_; }
    TrasterMeas& DisplayGrid() { return display_; }
    TrasterMeas& StorageGrid() { return storage_; }
    TMBOpThr* BusThread() const { return bus_.get(); }
    TInstallLogic* InstallWorker() const { return install_.get(); }

  private:
    void OpenPortStep();
    int Open();
    int ClosePort();
    void Tick();
    void Shutdown();
    // Only changes go out: the hourglass is a cursor stack, pushed once per
    // disable and popped once per enable, however many passes repeat a step.
    void EnableMain(bool on) {
        if (on == mainEnabled_) return;
        mainEnabled_ = on;
        if (links_.enableMain) links_.enableMain(on);
    }

    TMainDBParamsV4* root_;  // not owned
    TMeasureLogLinks links_;
    std::atomic<int> state_{MLS_START_VIEWS};
    int savedState_ = MLS_START_VIEWS;
    std::atomic<bool> manualRq_{false}, manualSave_{false};
    alarmRec* statusItem_ = nullptr;
    std::atomic<bool> reconfigureRq_{false}, closeRq_{false}, chartRefreshPending_{false};
    std::atomic<double> lastSeries_{0};
    std::atomic<std::int32_t> closeResult_{0};
    TEvent wake_{TEvent::Mode::AutoReset};
    TrasterMeas display_;
    TrasterMeas storage_;
    bool installStarted_ = false;
    bool mainEnabled_ = true;  // the loop's own (logic thread)
    std::unique_ptr<TInstallLogic> install_;
    std::unique_ptr<TMBOpThr> bus_;
};

}  // namespace tervane

/*
 * Runs acquisition as a state machine: Run wakes every 500 ms or when signalled, takes the posted
 * flags, then does one step for the current state, such as opening the port, ticking or shutting
 * down. While running, a tick combines two time grids with manual requests and tells the bus
 * thread whether to poll a series and whether to save it. Manual, reconfigure and close requests
 * are posted as atomic flags, so state changes happen inside the loop. The data logger is used
 * under the bus thread's LoggerLock, because closing the port replaces it.
 */
#include "acquisition/MeasureLog.h"

#include <QDateTime>
#include <algorithm>
#include <chrono>

#include "acquisition/rejestra.h"
#include "core/common/WindowMessages.h"
#include "core/common/cmdParms.h"
#include "core/common/commonClass.h"
#include "core/common/statusLog.h"
#include "core/model/DevListV4.h"
#include "platform/Dialogs.h"
#include "platform/GuiDispatcher.h"
#include "platform/Translate.h"

namespace tervane {
namespace {

constexpr int kTickMs = 500;

QString AppTitle() {
    return QString::fromUtf8(kAppTitle);
}

}  // namespace

TMeasureLog::TMeasureLog(TMainDBParamsV4* root, TMeasureLogLinks links, TMBOpLinks busLinks)
    : root_(root), links_(std::move(links)) {
    // The grids must be set before SlotStart is read below, and the bus thread gets its first
    // storage time before it starts.
    ApplyTimeSettings();
    bus_ = std::make_unique<TMBOpThr>(root_, std::move(busLinks));
    bus_->SetStorageTime(storage_.SlotStart());
    bus_->Start();
    lastSeries_ = NowDateTime() - display_.Period();
    if (links_.mainWindow)
        SendMessage(links_.mainWindow, UM_ATTACH_OBJECT, AO_MEASURE_LOG,
                    reinterpret_cast<std::intptr_t>(this));
}

TMeasureLog::~TMeasureLog() {
    // The worker makes its requests through the bus thread: it goes first.
    install_.reset();
    bus_.reset();
    if (statusItem_) FreeStatusItem(statusItem_);
}

void TMeasureLog::ApplyTimeSettings() {
    if (root_ == nullptr) return;
    const TParams p = root_->ParamsCopy();
    // Display slots are capped at one minute while storage follows the full interval: MeasTime 600
    // polls every 60 s and saves every 600 s. A MeasTime of 0 turns both grids off.
    display_.SetGrid(std::min<std::int32_t>(p.MeasTime, 60), p.MeasBaseTime);
    storage_.SetGrid(p.MeasTime, p.MeasBaseTime);
}

void TMeasureLog::ResyncTime() {
    ApplyTimeSettings();
    if (!bus_) return;
    bus_->SetStorageTime(storage_.SlotStart());
    std::lock_guard guard(bus_->LoggerLock());
    if (TRejestrator* logger = bus_->Logger()) logger->RequestReconfigure();
}

void TMeasureLog::RequestManualSeries(bool save) {
    // Outside the running state the request is dropped, not kept for later. The flags are set
    // before the wake, so the woken pass finds them.
    if (state_ != MLS_RUNNING) return;
    manualRq_ = true;
    manualSave_ = save;
    wake_.Set();
}

void TMeasureLog::RequestChartRefresh() {
    // Works once per start of the views: Run raises the flag, the first call takes it, and later
    // calls do nothing.
    if (chartRefreshPending_.exchange(false) && links_.refreshChart) links_.refreshChart();
}

void TMeasureLog::StartInstall() {
    // Destroys the previous worker before its successor is built; the assignment alone would keep
    // both alive for a moment.
    install_.reset();
    install_ = std::make_unique<TInstallLogic>(root_, false, bus_.get(), links_.install);
    install_->StartThread();
    install_->RequestStart();
    installStarted_ = true;
    install_->Start();
}

int TMeasureLog::Run() {
    statusItem_ = NewStatusItem();
    SetStatusItem(statusItem_, QString(), -1, false);
    int wait = kTickMs;
    for (;;) {
        if (reconfigureRq_.exchange(false)) state_ = MLS_RECONFIGURE;
        // Taken after the reconfigure flag, so a close wins when both are posted. View-only mode
        // skips Shutdown and leaves the bus thread to the destructor.
        if (closeRq_.exchange(false)) {
            // ConfirmClose has already stored -1, but an Open that ran in between may have put
            // back -2.
            closeResult_ = -1;
            state_ = state_ == MLS_VIEW_ONLY ? MLS_DONE : MLS_SHUTDOWN;
        }
        switch (state_) {
            case MLS_START_VIEWS:
                if (links_.startViews) links_.startViews();
                if (links_.mainWindow) {
                    SendMessage(links_.mainWindow, UM_CONFIG_CHANGED,
                                reinterpret_cast<std::intptr_t>(root_), 0);
                    SendMessage(links_.mainWindow, UM_FORM_COMMAND, FC_HIDE_SPLASH, 0);
                    SendMessage(links_.mainWindow, UM_FORM_COMMAND, FC_SHOW_MAIN, 0);
                }
                state_ = MLS_OPEN_PORT;
                chartRefreshPending_ = true;
                break;
            case MLS_OPEN_PORT:
            case MLS_PORT_RETRY:
                OpenPortStep();
                break;
            case MLS_RECONFIGURE:
                // The close is asked for again on each pass: -1 means it is still in progress, and
                // only 0, port not open, leads on to reopening with the new settings.
                if (ClosePort() == 0) state_ = MLS_OPEN_PORT;
                break;
            case MLS_RUNNING:
                Tick();
                break;
            case MLS_SHUTDOWN:
                Shutdown();
                break;
            case MLS_DONE:
                FreeStatusItem(statusItem_);
                return 0;
            case MLS_RESUME:
                state_ = savedState_;
                break;
            default:  // MLS_VIEW_ONLY
                break;
        }
        const auto begun = std::chrono::steady_clock::now();
        if (wake_.WaitFor(std::chrono::milliseconds(wait))) {
            // Woken early: the tick keeps its rhythm.
            const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::steady_clock::now() - begun)
                                    .count();
            // A wake 200 ms into a 500 ms wait leaves 300 ms for the next one, so frequent
            // requests cannot put off the regular tick. The full 500 ms returns after a timeout.
            wait = std::max<int>(0, wait - static_cast<int>(waited));
        } else {
            wait = kTickMs;
        }
    }
}

void TMeasureLog::OpenPortStep() {
    EnableMain(true);
    const TcmdParms* cmd = root_->CmdParms();
    if (cmd && cmd->viewMode) {
        // -2 is one of the values ConfirmClose accepts, so the program can still be closed
        // although no port was tried.
        closeResult_ = -2;
        state_ = MLS_VIEW_ONLY;
        return;
    }
    const std::int32_t port = root_->ParamsCopy().COMPort;
    if (Open() == 0) {
        AddAlarmLog(TrFormat("Communication port has been opened. [COM%d]", port), true);
        state_ = MLS_RUNNING;
        return;
    }
    // Only the first failure is logged; the retry state then tries again on each pass in silence.
    // With port 0 the state stays MLS_OPEN_PORT and nothing is logged.
    if (port != 0 && state_ != MLS_PORT_RETRY) {
        AddAlarmLog(TrFormat("Communication port opening error [COM%d].", port), false);
        state_ = MLS_PORT_RETRY;
    }
}

int TMeasureLog::Open() {
    closeResult_ = -2;
    const TParams p = root_->ParamsCopy();
    // Windows needs the device prefix for port numbers above 9; COM10 does not open under its bare
    // name.
    const int r = bus_->OpenPort(QStringLiteral("\\\\.\\COM%1").arg(p.COMPort));
    const TcmdParms* cmd = root_->CmdParms();
    // A speed given on the command line beats the stored one, and a stored value of 0 or less is
    // ignored.
    if (!(cmd && cmd->given[TcmdParms::kBaud]) && p.BaudRate > 0) bus_->SetCOMSpeed(p.BaudRate);
    // A count the settings never received (0) leaves the default of the
    // command line in force: every request is still tried 1 + 2 times.
    if (!(cmd && cmd->given[TcmdParms::kRetries]) && p.BusRetries > 0)
        bus_->SetMBnoRetry(p.BusRetries);
    return r;
}

int TMeasureLog::ClosePort() {
    EnableMain(false);
    const int r = bus_->CloseRequest();
    if (r == 1) {
        MessageBoxRequest box;
        box.text = Tr("Logger configuration error.") + Tr("Logging will be stop.");
        box.caption = Tr("Logger configuration error.");
        box.icon = MsgIcon::Error;
        ShowMessageBox(box);
        // Locked only after the message box is gone, so the bus thread is not held up while the
        // operator reads it.
        std::lock_guard guard(bus_->LoggerLock());
        bus_->Logger()->MarkAbsent();
    }
    return r;
}

TTickRequest TMeasureLog::TakeTickRequest(bool displayDue, bool storageDue,
                                          std::atomic<bool>& manual,
                                          std::atomic<bool>& manualSave) {
    // Exchange reads and clears in one step, so a request posted just afterwards stays for the
    // next tick. Saving implies polling: storage due with display not due gives series and save
    // both true.
    const bool a = manual.exchange(false);
    const bool b = manualSave.exchange(false);
    TTickRequest r;
    r.save = storageDue || b;
    r.series = displayDue || a || r.save;
    return r;
}

void TMeasureLog::Tick() {
    // Both grids are asked on every tick.
    const bool displayDue = display_.Due();
    // Due also moves its grid on to the current slot, so joining the two calls with a
    // short-circuiting || would leave this grid behind.
    const bool storageDue = storage_.Due();
    const TTickRequest r = TakeTickRequest(displayDue, storageDue, manualRq_, manualSave_);
    if (!r.series) return;
    // The slot start is kept, not the moment of polling: a manual series at 10:00:37 on a 60 s
    // grid based at midnight records 10:00:00.
    lastSeries_ = display_.SlotStart();
    // Set before the request, so the bus thread finds the current storage slot when it takes the
    // series up.
    bus_->SetStorageTime(storage_.SlotStart());
    bus_->RequestSeries(r.save);
}

void TMeasureLog::Shutdown() {
    EnableMain(false);
    SetStatusItem(statusItem_, Tr("Closing application. Please wait."), -1, true);
    ClosePort();
    // The port closes on the bus thread once the data logger lets it.
    if (bus_->PortOpen()) bus_->PortClosed().WaitFor(std::chrono::seconds(30));
    if (links_.stopViews) links_.stopViews();
    install_.reset();
    bus_->Stop();
    // Bounded like the port wait above: after 30 s the shutdown goes on even if the thread has not
    // ended.
    bus_->WaitFor(std::chrono::seconds(30));
    state_ = MLS_DONE;
    // Lets Run reach MLS_DONE at once instead of sitting out the rest of the tick.
    wake_.Set();
}

int TMeasureLog::ConfirmClose() {
    // A second confirmation finds -1 and changes nothing, so the window placement is saved once.
    // The caller gets the value from before the call.
    const std::int32_t was = closeResult_;
    // A close confirmed before the loop first tried the port ends it too.
    if (was == -2 || was == 0) {
        closeResult_ = -1;
        closeRq_ = true;
        wake_.Set();
        if (links_.saveWindowPlacement) links_.saveWindowPlacement();
    }
    return was;
}

int TMeasureLog::CloseQuery() {
    if (!bus_->PortOpen()) {
        ConfirmClose();
        return 0;
    }
    bool present = false, idle = false;
    TDateTime remaining = 0;
    {
        // The logger's condition is copied in one locked block, and the dialogs below work from
        // the copies with the lock released.
        std::lock_guard guard(bus_->LoggerLock());
        const TRejestrator* logger = bus_->Logger();
        present = logger->Present();
        idle = logger->State() == 16 || logger->State() == LOGGER_STATE_KEPT;
        if (present && idle) remaining = logger->RemainingTime();
    }
    const QString caption = TrFormat("Closing %s", AppTitle());
    if (present && !idle) {
        MessageBoxRequest box;
        box.text =
            Tr("Data logger is being read at this moment, it is impossible to close "
               "application.\n\rWait until configuration will finished, and try again");
        box.caption = caption;
        box.icon = MsgIcon::Warning;
        ShowMessageBox(box);
        return -1;
    }
    MessageBoxRequest ask;
    ask.caption = caption;
    ask.icon = MsgIcon::Question;
    ask.buttons = MsgButtons::YesNo;
    ask.defaultButton = MsgResult::No;
    if (present) {
        // Time values count in days, so a remaining time of 0.5 at 14:00 gives 2:00 on the next
        // day.
        const QString end = FromDateTime(NowDateTime() + remaining)
                                .toString(QStringLiteral("d MMMM yyyy (dddd)  h:mm"));
        ask.text = TrFormat(
            "Data logging will be continued until\n\r%s\n\r\n\rWARNING! To ensure continous "
            "data logging run %s until this date.\n\r\n\rAre you sure you want to close the "
            "program?",
            end, AppTitle());
    } else {
        ask.text =
            Tr("Data logging will be stopped!\n\rAre you sure you want to close the "
               "application?");
    }
    if (ShowMessageBox(ask) != MsgResult::Yes) return -1;
    ConfirmClose();
    return 0;
}

}  // namespace tervane

/*
 * Runs the program's logic on its own thread as a state machine. Execute parses the command line,
 * builds the model and the workers through the supplied makers, then repeats passes that read the
 * state once, check the connection and run that state's step. Other threads steer it by setting
 * the atomic state. A connected run idles until a close is requested, passes through closing to
 * exit, and ends in Shutdown, which stops the report thread, drops the client and ends the GUI
 * loop.
 */
#include "app/LogicThr_TCPclient.h"

#include <QDir>
#include <thread>

#include "acquisition/MBOpThr.h"
#include "core/common/WindowMessages.h"
#include "platform/Dialogs.h"
#include "platform/Translate.h"

namespace tervane {
namespace {
std::atomic<TLogicObj*> theLogicObj{nullptr};
}

TLogicObj* LogicObj() {
    return theLogicObj;
}
void SetLogicObj(TLogicObj* logic) {
    theLogicObj = logic;
}

TLogicObj::TLogicObj(QStringList arguments, TLogicUi& ui, TLogicParts parts)
    : TThread("TLogicObj"), arguments_(std::move(arguments)), ui_(ui), parts_(std::move(parts)) {}

TLogicObj::~TLogicObj() {
    // The body must have ended before its objects go.
    Terminate();
    WaitFor();
    // The workers go before the model they use: the readers first, then the
    // measurement log with its chart thread.
    reportThread_.reset();
    tcpClient_.reset();
    // The view is cleared before its owner, so a read from here on gives null instead of a freed
    // object.
    busThreadView_ = nullptr;
    busThread_.reset();
    measureLogView_ = nullptr;
    measureLog_.reset();
}

void TLogicObj::MakeMeasureLog() {
    if (!parts_.makeMeasureLog) return;
    std::unique_ptr<TMeasureLogIface> log = parts_.makeMeasureLog(*this);
    // The view is set before the move below, which destroys any earlier log; by then the view
    // already names the new one.
    measureLogView_ = log.get();
    measureLog_ = std::move(log);
}

// While measuring, the log decides whether the close may go ahead; a refusal leaves the state
// alone. Without a log the measuring step moves on to closing by itself. In the other states,
// except the locked one, closing is set at once and the running step's Advance cannot undo it.
void TLogicObj::RequestClose() {
    const std::uint8_t state = state_;
    if (state == LS_CLOSE_LOCKED) return;
    if (state == LS_MEASURING) {
        TMeasureLogIface* log = measureLogView_;
        if (log && log->CloseQuery() == 0) state_ = LS_CLOSING;
        return;
    }
    state_ = LS_CLOSING;
}

// For example, a connect step calls Advance(0, 1), but a close request has set 13 meanwhile: the
// exchange finds 13 instead of 0 and changes nothing.
void TLogicObj::Advance(std::uint8_t from, std::uint8_t to) {
    // A state set from outside meanwhile (a close request, the end of an
    // installation) wins over the step's own next state.
    state_.compare_exchange_strong(from, to);
}

// The install check leaves LS_LOCAL_READY behind at the end of its pass, which triggers this; the
// following pass moves on to measuring before it gets here, so the messages go out once.
void TLogicObj::RunAfterPass() {
    if (state_ == LS_LOCAL_READY) {
        ui_.SendToMain(UM_FORM_COMMAND, FC_HIDE_SPLASH, 0);
        ui_.SendToMain(UM_FORM_COMMAND, FC_SHOW_MAIN, 0);
    }
}

void TLogicObj::Execute() {
    ui_.SendToMain(UM_FORM_COMMAND, FC_SHOW_MAIN, 0);
    ui_.SendToMain(UM_FORM_COMMAND, FC_HIDE_SPLASH, 0);

    cmdParms_ = std::make_unique<TcmdParms>();
    if (cmdParms_->Parse(arguments_) != 0) {
        // The usage text is shown as it stands; only its caption is translated.
        ShowMessageBox({cmdParms_->usageText, Tr("Improper command line parameters"),
                        MsgIcon::Error, MsgButtons::Ok, MsgResult::Ok});
        exitCode_ = 1;
        // No worker exists yet, so the GUI loop is ended directly and Shutdown is not needed.
        ui_.EndGuiLoop(1);
        return;
    }
    basesDir_ = cmdParms_->basesDir;
    typeList_ = std::make_unique<TTypeListV4>();
    // model_ is declared after both objects handed to it here, so it is destroyed before them.
    model_ = std::make_unique<TMainDBParamsV4>(typeList_.get(), cmdParms_.get());
    if (parts_.modelCreated) parts_.modelCreated(*this);
    ui_.SendToMain(UM_ATTACH_OBJECT, AO_PARAMS, reinterpret_cast<std::intptr_t>(model_.get()));
    // The makers receive this object and may take Model() from it, so they run only once the model
    // is complete.
    if (parts_.makeClient) tcpClient_ = parts_.makeClient(*this);
    if (parts_.makeReportThread) reportThread_ = parts_.makeReportThread(*this);
    if (reportThread_) reportThread_->Start();

    while (RunPass()) {
    }
    Shutdown();
}

void TLogicObj::Failed(const std::string& error) {
    TThread::Failed(error);
    exitCode_ = 1;
    // Shutdown copes with a client or report thread that was never made, so a failure early in
    // Execute can end here too.
    Shutdown();
}

bool TLogicObj::RunPass() {
    const std::uint8_t state = state_;
    // Connecting has no link yet, and closing and exit no longer need one. In the other states a
    // missing or lost client ends the run, the local ones included. Returning true lets the next
    // pass read LS_EXIT, whose step leaves the loop.
    if (state != LS_CONNECT && state != LS_CLOSING && state != LS_EXIT &&
        (!tcpClient_ || !tcpClient_->Connected())) {
        ShowMessageBox({Tr("Connection closed by server."), Tr("Error"), MsgIcon::Error,
                        MsgButtons::Ok, MsgResult::Ok});
        Advance(state, LS_EXIT);
        return true;
    }
    const bool goOn = RunStep(state);
    RunAfterPass();
    return goOn;
}

bool TLogicObj::RunStep(std::uint8_t state) {
    switch (state) {
        case LS_CONNECT:
            StepConnect(state);
            return true;
        case LS_CONNECTED_IDLE:
            std::this_thread::sleep_for(std::chrono::milliseconds(idleSleepMs));
            return !Terminated();
        case LS_TYPE_DB_ERROR:
            ShowError(Tr("Type's database access error. Application will be closed."),
                      Tr("Type's database error"));
            Advance(state, LS_EXIT);
            return true;
        case LS_CHECK_INSTALL:
            if (parts_.installed && parts_.installed(*this)) {
                // The log is made before the state moves on, so the measuring step finds it.
                MakeMeasureLog();
                Advance(state, LS_LOCAL_READY);
            } else {
                ShowError(Tr("No devices installed! Application will be closed."),
                          Tr("Devices installation error"));
                Advance(state, LS_EXIT);
            }
            return true;
        case LS_MAIN_DB_ERROR:
            ShowError(Tr("Main database writing error. Application will be closed."),
                      Tr("Main database writing error. Application will be closed."));
            return false;
        case LS_START_MODBUS:
            // One bus thread: the GUI thread may be reading the one there is.
            if (parts_.makeBusThread && !busThread_) busThread_ = parts_.makeBusThread(*this);
            if (busThread_ && !busThread_->Started()) {
                busThread_->Start();
                busThreadView_ = busThread_.get();
            }
            Advance(state, LS_MODBUS_WAIT);
            return true;
        // These two states do not advance by themselves; they last until the state is set from
        // outside or the connection is lost.
        case LS_MODBUS_WAIT:
        case LS_MODBUS_WAIT2:
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            return true;
        case LS_LOCAL_READY:
            Advance(state, LS_MEASURING);
            return true;
        case LS_MEASURING:
            if (measureLog_) {
                measureLog_->RequestChartRefresh();
                // Blocks for the whole measurement, so this one pass lasts as long as the
                // measuring loop. A close request therefore reaches the log from another thread,
                // through its view pointer.
                measuringResult_ = measureLog_->Run();
            }
            Advance(state, LS_CLOSING);
            return true;
        case LS_CLOSING:
            Advance(state, LS_EXIT);
            return true;
        case LS_EXIT:
            return false;
        case LS_REINSTALL:
            if (QDir().rename(QStringLiteral("bases"), QStringLiteral("bases1111")))
                Advance(state, LS_CONNECT);
            else
                ShowError(Tr("Databases can't be reinstalled"), Tr("Reinstalation error"));
            return true;
        default:
            // LS_CLOSE_LOCKED, LS_INSTALL_DONE, 10, 15 and values above 16 wait.
            std::this_thread::sleep_for(std::chrono::milliseconds(idleSleepMs));
            return !Terminated();
    }
}

// Cancelling the address dialog ends the program. A failed connection leaves the state at
// LS_CONNECT, so the next pass asks for the address again.
void TLogicObj::StepConnect(std::uint8_t state) {
    QString address;
    if (!ui_.AskServerAddress(address)) {
        Advance(state, LS_EXIT);
        return;
    }
    if (!tcpClient_ || tcpClient_->Connect(address, ITcpClient::kDefaultPort) != 0) {
        ShowMessageBox({Tr("Server connection error."), Tr("Error !!"), MsgIcon::Error,
                        MsgButtons::Ok, MsgResult::Ok});
        return;
    }
    // The consumers of current values exist before the first frame is read.
    MakeMeasureLog();
    tcpClient_->StartLink();
    Advance(state, LS_CONNECTED_IDLE);
}

void TLogicObj::Shutdown() {
    // The report thread stops first: its generator may be using the client.
    // It is freed only after the client: the link may still hold the
    // generator's reply event of a query in flight.
    if (reportThread_) {
        reportThread_->Terminate();
        reportThread_->WaitFor();
    }
    tcpClient_.reset();
    reportThread_.reset();
    ui_.EndGuiLoop(exitCode_);
}

}  // namespace tervane

#pragma once

#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "core/common/cmdParms.h"
#include "core/model/DevListV4.h"
#include "core/model/TypeUnitV4.h"
#include "core/net/TcpClientIface.h"
#include "platform/Thread.h"

namespace tervane {

// States of the logic thread; values above 16 run no step.
enum TLogicState : std::uint8_t {
    LS_CONNECT = 0,
    LS_CONNECTED_IDLE = 1,
    LS_TYPE_DB_ERROR = 2,
    LS_CHECK_INSTALL = 3,
    LS_MAIN_DB_ERROR = 4,
    LS_START_MODBUS = 5,
    LS_MODBUS_WAIT = 6,
    LS_MODBUS_WAIT2 = 7,
    LS_CLOSE_LOCKED = 8,
    LS_INSTALL_DONE = 9,
    LS_LOCAL_READY = 11,
    LS_MEASURING = 12,
    LS_CLOSING = 13,
    LS_EXIT = 14,
    LS_REINSTALL = 16,
};

class TCurrChartThr;
class TMBOpThr;

// The measurement log as the logic thread drives it.
class TMeasureLogIface {
  public:
    virtual ~TMeasureLogIface() = default;
    virtual void RequestChartRefresh() = 0;
    // Blocks until the measuring loop ends.
    virtual int Run() = 0;
    // 0 when a close may go ahead.
    virtual int CloseQuery() = 0;
    // The current-chart thread it keeps; the link thread feeds it.
    virtual TCurrChartThr* ChartThread() const { return nullptr; }
    // Its bus thread, which owns the data logger.
    virtual TMBOpThr* BusThread() const { return nullptr; }
    // Re-aligns the time grids after the system clock changed.
    virtual void ResyncTime() {}
};

// What the logic thread asks of the GUI side. Every call blocks the logic
// thread only; the GUI side never waits for the logic thread.
class TLogicUi {
  public:
    virtual ~TLogicUi() = default;
    // A synchronous window message to the main window.
    virtual void SendToMain(unsigned msg, std::intptr_t wParam, std::intptr_t lParam) = 0;
    // Shows the server-address dialog modally; false unless closed with Connect.
    virtual bool AskServerAddress(QString& address) = 0;
    // Ends the GUI loop with the process's exit code; safe before the loop runs.
    virtual void EndGuiLoop(int exitCode) = 0;
};

class TLogicObj;

// How the logic thread makes its long-lived objects: the program wires the
// real ones, tests wire fakes. A missing maker makes nothing.
struct TLogicParts {
    std::function<std::unique_ptr<ITcpClient>(TLogicObj&)> makeClient;
    std::function<std::unique_ptr<TThread>(TLogicObj&)> makeReportThread;
    // The measurement log with its current-chart thread; called after the
    // connection is up and before the link starts reading.
    std::function<std::unique_ptr<TMeasureLogIface>(TLogicObj&)> makeMeasureLog;
    std::function<std::unique_ptr<TMBOpThr>(TLogicObj&)> makeBusThread;
    // The settings' installed flag.
    std::function<bool(TLogicObj&)> installed;
    // Completes a new model root (alarm model and the like) before it is
    // handed to the main window.
    std::function<void(TLogicObj&)> modelCreated;
};

// The thread that owns the run of the program: command line, model, the
// server connection, and the shutdown of the workers.
class TLogicObj : public TThread {
  public:
    TLogicObj(QStringList arguments, TLogicUi& ui, TLogicParts parts);
    ~TLogicObj() override;

    void RequestClose();
    void SetInstallDone() { state_ = LS_INSTALL_DONE; }
    void RunAfterPass();

    std::uint8_t State() const { return state_; }
    void SetState(std::uint8_t state) { state_ = state; }
    int ExitCode() const { return exitCode_; }

    // Reached through the program-wide reference; valid once the thread made
    // them (the model after the command line was accepted).
    TTypeListV4* TypeList() const { return typeList_.get(); }
    TcmdParms* CmdParms() const { return cmdParms_.get(); }
    TMainDBParamsV4* Model() const { return model_.get(); }
    ITcpClient* TcpClient() const { return tcpClient_.get(); }
    // Read by the GUI and reading threads while this thread makes the log.
    TMeasureLogIface* MeasureLog() const { return measureLogView_; }
    TThread* ReportThread() const { return reportThread_.get(); }
    // Read by the GUI thread while this thread makes it.
    TMBOpThr* BusThread() const { return busThreadView_; }
    const QString& BasesDir() const { return basesDir_; }

    // How long one idle pass sleeps; tests shorten it.
    int idleSleepMs = 200;

  protected:
    void Execute() override;
    // The run cannot go on: the workers stop and the program ends with 1.
    void Failed(const std::string& error) override;

  private:
    bool RunPass();  // false when the loop is left for the shutdown steps
    bool RunStep(std::uint8_t state);
    void StepConnect(std::uint8_t state);
    // The step's own change of state: made only while the state is still the
    // one the pass read.
    void Advance(std::uint8_t from, std::uint8_t to);
    void Shutdown();
    void MakeMeasureLog();

    QStringList arguments_;
    TLogicUi& ui_;
    TLogicParts parts_;

    std::unique_ptr<TTypeListV4> typeList_;
    std::unique_ptr<TcmdParms> cmdParms_;
    std::atomic<std::uint8_t> state_{LS_CONNECT};
    std::unique_ptr<TMeasureLogIface> measureLog_;
    std::atomic<TMeasureLogIface*> measureLogView_{nullptr};
    QString basesDir_;
    int measuringResult_ = 0;
    std::unique_ptr<ITcpClient> tcpClient_;
    std::unique_ptr<TMainDBParamsV4> model_;
    std::unique_ptr<TMBOpThr> busThread_;
    std::atomic<TMBOpThr*> busThreadView_{nullptr};
    std::unique_ptr<TThread> reportThread_;
    std::atomic<int> exitCode_{0};
};

// The program-wide reference to the one logic object.
TLogicObj* LogicObj();
void SetLogicObj(TLogicObj* logic);

}  // namespace tervane

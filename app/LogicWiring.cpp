/*
 * Joins the logic thread's abstract parts to the real model, forms and workers. MakeLogicParts
 * returns the makers that the logic thread calls as it starts up and connects, and TAppLogicUi
 * carries its requests to the GUI side. The measurement log adapter pairs the chart thread with
 * the log, and the link consumer passes received documents and values on to the model and the
 * chart. Lambdas here capture plain pointers and references, so the main window, the wizard and
 * the logic object must outlive whatever holds them. Widget calls go through RunOnGui or CallOnGui
 * because the makers run on the logic thread.
 */
#include "app/LogicWiring.h"

#include <QApplication>
#include <QCoreApplication>

#include "acquisition/MBOpThr.h"
#include "acquisition/MeasureLog.h"
#include "app/Main_Form.h"
#include "app/UnitsInstallForm.h"
#include "app/netPathForm.h"
#include "config/AlarmXML.h"
#include "config/DevConfFrame.h"
#include "config/alarms.h"
#include "config/configCommon.h"
#include "config/settingsFrame.h"
#include "core/model/DevUnitV4.h"
#include "core/model/ModelLink.h"
#include "core/model/mainDBxml.h"
#include "core/net/TCPclient_indy.h"
#include "panels/Visual_Frame.h"
#include "platform/GuiDispatcher.h"
#include "views/CurrChartThr.h"
#include "views/DBReadManODBC.h"
#include "views/LiveIngest.h"
#include "views/ReportThr.h"

namespace tervane {
namespace {

// The measurement log with its current-chart thread. Creating the log loads
// the bus library and starts the idle bus and database-writer threads; no
// state of this terminal opens the port or runs the measuring loop.
class TTerminalMeasureLog : public TMeasureLogIface {
  public:
    TTerminalMeasureLog(TMainDBParamsV4* model, TMainForm* mainForm, TUnitsInstallForm* wizard)
        // The chart thread exists before the log: the bus thread feeds it.
        : model_(model),
          mainForm_(mainForm),
          chart_(std::make_unique<TCurrChartThr>(
              model, mainForm, std::make_unique<TDBReadManODBC>(model->BasesDir()))) {
        // The alarm model gets a pointer to a table inside the chart thread, which the destructor
        // has to take back.
        if (TAlarmStates* alarms = AlarmStatesOf(model)) alarms->SetTableGen(&chart_->Table());
        chart_->Start();
        TMeasureLogLinks links;
        links.mainWindow = mainForm;
        links.refreshChart = [this] {
            chart_->RequestTableReload();
            chart_->RequestChartReload();
        };
        // Qt keeps override cursors on a stack: each "off" pushes a wait cursor and each "on" pops
        // one, so the calls must come in pairs.
        links.enableMain = [mainForm](bool on) {
            RunOnGui([mainForm, on] {
                mainForm->setEnabled(on);
                if (on)
                    QApplication::restoreOverrideCursor();
                else
                    QApplication::setOverrideCursor(Qt::WaitCursor);
            });
        };
        links.saveWindowPlacement = [mainForm] {
            RunOnGui([mainForm] { mainForm->SaveWindowPlacement(); });
        };
        links.install.wizard = wizard;
        links.install.mainWindow = mainForm;
        TMBOpLinks bus;
        bus.mainWindow = mainForm;
        bus.newValue = [this](TInUnitV4* channel) { chart_->NewValue(channel); };
        // Looked up once and captured by value; it may be null, so both pass callbacks test it.
        TAlarmStates* alarms = AlarmStatesOf(model);
        bus.beginAlarmPass = [alarms] {
            if (alarms) alarms->BeginPass();
        };
        bus.endAlarmPass = [alarms] {
            if (alarms) alarms->EndPass();
        };
        // Both link structs are moved away here, so every callback must be set before this line.
        log_ = std::make_unique<TMeasureLog>(model, std::move(links), std::move(bus));
        // The pages that reach the log: installation start, settings applied.
        RunOnGui([mainForm, this] {
            // The hooks are installed last because they call log_, which has to exist by then.
            // Either page may be absent and is then skipped.
            if (mainForm->DevConfFr != nullptr && mainForm->DevConfFr->devConfigFr != nullptr)
                mainForm->DevConfFr->devConfigFr->SetInstallStarter(
                    [this] { log_->StartInstall(); });
            if (mainForm->SettingsFr != nullptr)
                mainForm->SettingsFr->SetLogHooks(
                    {[this] { log_->ResyncTime(); }, [this] { log_->RequestReconfigure(); }});
        });
    }
    ~TTerminalMeasureLog() override {
        // The pages and the alarm model outlive this log: take back what
        // points into it before it goes.
        RunOnGui([mainForm = mainForm_] {
            if (mainForm->DevConfFr != nullptr && mainForm->DevConfFr->devConfigFr != nullptr)
                mainForm->DevConfFr->devConfigFr->SetInstallStarter({});
            if (mainForm->SettingsFr != nullptr) mainForm->SettingsFr->SetLogHooks({});
        });
        // Runs in the destructor's body, while chart_ and its table still exist; the members are
        // destroyed only afterwards.
        if (TAlarmStates* alarms = AlarmStatesOf(model_)) alarms->SetTableGen(nullptr);
    }
    void RequestChartRefresh() override { chart_->RequestChartReload(); }
    int Run() override { return log_->Run(); }
    int CloseQuery() override { return log_->CloseQuery(); }
    TCurrChartThr* ChartThread() const override { return chart_.get(); }
    TMBOpThr* BusThread() const override { return log_->BusThread(); }
    void ResyncTime() override { log_->ResyncTime(); }

  private:
    TMainDBParamsV4* model_;  // not owned
    TMainForm* mainForm_;     // not owned
    // Declared before log_ and so destroyed after it: the log's callbacks use the chart, which
    // must still be there while the log shuts down.
    std::unique_ptr<TCurrChartThr> chart_;
    std::unique_ptr<TMeasureLog> log_;
};

// The link thread's way into the model and on to the current-chart thread.
class TModelLinkConsumer : public TLinkConsumer {
  public:
    // Keeps the logic object, not the model or the chart, and looks those up on each call.
    explicit TModelLinkConsumer(TLogicObj& logic) : logic_(logic) {}
    bool LoadTypeDefs(const QByteArray& document) override {
        return LoadTypeDictionary(logic_.TypeList(), document);
    }
    bool LoadMainDefs(const QByteArray& document) override {
        return LoadMainDefinitions(logic_.Model(), document);
    }
    void CurrentValues(std::span<const TCurrentValueRec> records) override {
        // The measurement log exists before the link starts reading.
        TCurrChartThr* chart = logic_.MeasureLog() ? logic_.MeasureLog()->ChartThread() : nullptr;
        ingest_.Ingest(logic_.Model(), chart, records);
    }

  private:
    TLogicObj& logic_;
    TLiveIngest ingest_;
};

}  // namespace

void TAppLogicUi::SendToMain(unsigned msg, std::intptr_t wParam, std::intptr_t lParam) {
    SendMessage(&mainForm_, msg, wParam, lParam);
}

bool TAppLogicUi::AskServerAddress(QString& address) {
    // CallOnGui returns the lambda's result, so this thread waits until the dialog is closed and
    // the captures by reference stay valid. The address is written after a cancel as well; the
    // caller must go by the returned flag.
    return CallOnGui([&] {
        const bool ok = serverForm_.exec() == QDialog::Accepted;
        address = serverForm_.ChosenAddress();
        return ok;
    });
}

void TAppLogicUi::EndGuiLoop(int exitCode) {
    // Queued, so it also ends a loop that has not started yet.
    PostToGui([exitCode] { QCoreApplication::exit(exitCode); });
}

TLogicParts MakeLogicParts(TMainForm* mainForm, TUnitsInstallForm* wizard) {
    TMessageTarget* mainWindow = mainForm;
    TLogicParts parts;
    parts.makeClient = [mainWindow](TLogicObj& logic) -> std::unique_ptr<ITcpClient> {
        return std::make_unique<TtcpClient>(logic.Model(), mainWindow,
                                            std::make_unique<TModelLinkConsumer>(logic));
    };
    parts.modelCreated = [mainForm](TLogicObj& logic) {
        // Comes first, because the AlarmStatesOf lookup further down relies on the alarm model
        // being installed.
        InstallAlarmModel(logic.Model());
        // The model pointer and the flag are read here, on the logic thread, so the GUI lambda
        // does not touch the logic object.
        TMainDBParamsV4* model = logic.Model();
        const bool hiSpeedLog = logic.CmdParms()->hiSpeedLog;
        RunOnGui([mainForm, model, hiSpeedLog] {
            if (mainForm->VisualFrame == nullptr) return;
            mainForm->VisualFrame->SetHighSpeedLog(hiSpeedLog);
            // The frame keeps this callback with a plain model pointer, so the model must still
            // exist whenever the frame stores a file path.
            mainForm->VisualFrame->SetCurrentFileStore([model](const QString& path) {
                ReportStoreResult(
                    SaveParamValue(model->Store(), QStringLiteral("CurrentTVPFile"), path),
                    QStringLiteral("CurrentTVPFile"));
            });
        });
        // The chart thread is made later, when the connection is up, so the alarm model gets a
        // function instead of a pointer. Until a log exists the function returns null.
        if (TAlarmStates* alarms = AlarmStatesOf(logic.Model()))
            alarms->SetChartThreadSource([&logic]() -> TCurrChartThr* {
                // The view is read once into a local, so the test and the use see the same pointer
                // even if the logic thread changes it in between.
                TMeasureLogIface* log = logic.MeasureLog();
                return log ? log->ChartThread() : nullptr;
            });
    };
    parts.makeReportThread = [mainWindow](TLogicObj& logic) -> std::unique_ptr<TThread> {
        // The report thread also gets a function, which looks up the client at each call and gives
        // null when there is none.
        return std::make_unique<TReportThr>(
            logic.Model(), mainWindow, [&logic]() -> ITcpClient* { return logic.TcpClient(); });
    };
    parts.makeMeasureLog = [mainForm,
                            wizard](TLogicObj& logic) -> std::unique_ptr<TMeasureLogIface> {
        // Runs after the command line was accepted, so the model exists; the constructor reads its
        // databases directory.
        return std::make_unique<TTerminalMeasureLog>(logic.Model(), mainForm, wizard);
    };
    // The local measuring mode's states; nothing in this terminal enters them.
    parts.installed = [](TLogicObj& logic) {
        // The null test must come first, since Params() is reached through the model.
        return logic.Model() != nullptr && logic.Model()->Params()->Installed;
    };
    parts.makeBusThread = [mainWindow](TLogicObj& logic) -> std::unique_ptr<TMBOpThr> {
        // Only the window is linked; unlike the bus links of the measurement log, the new-value
        // and alarm-pass callbacks are left at their defaults.
        TMBOpLinks links;
        links.mainWindow = mainWindow;
        return std::make_unique<TMBOpThr>(logic.Model(), std::move(links));
    };
    return parts;
}

}  // namespace tervane

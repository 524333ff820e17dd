#include "core/LogicWiring.h"

#include <QApplication>
#include <QCoreApplication>

#include "core/Main_Form.h"
#include "core/model/DevUnitV4.h"
#include "core/model/ModelLink.h"
#include "core/net/TCPclient_indy.h"
#include "core/netPathForm.h"
#include "platform/GuiDispatcher.h"
#include "views/CurrChartThr.h"

namespace tervane {
namespace {

// What this terminal has of the measurement log: the current-chart thread.
// It opens no bus; the local measuring loop never runs here.
class TClientMeasureLog : public TMeasureLogIface {
public:
    TClientMeasureLog(TMainDBParamsV4* model, TMessageTarget* mainWindow)
        : chart_(std::make_unique<TCurrChartThr>(model, mainWindow)) {}
    void RequestChartRefresh() override { chart_->RequestChartReload(); }
    int Run() override { return 0; }
    int CloseQuery() override { return 0; }
    TCurrChartThr* ChartThread() const override { return chart_.get(); }

private:
    std::unique_ptr<TCurrChartThr> chart_;
};

// The link thread's way into the model and on to the current-chart thread.
class TModelLinkConsumer : public TLinkConsumer {
public:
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
        for (const TCurrentValueRec& r : records) {
            TInUnitV4* channel =
                StoreCurrentValue(logic_.Model(), r.channel, r.time, r.value, r.status);
            if (channel == nullptr) continue;
            if (chart != nullptr) chart->NewValue(channel);
            FinishCurrentValue(channel);
        }
    }

private:
    TLogicObj& logic_;
};

}  // namespace

void TAppLogicUi::SendToMain(unsigned msg, std::intptr_t wParam, std::intptr_t lParam) {
    SendMessage(&mainForm_, msg, wParam, lParam);
}

bool TAppLogicUi::AskServerAddress(QString& address) {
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

TLogicParts MakeLogicParts(TMessageTarget* mainWindow) {
    TLogicParts parts;
    parts.makeClient = [mainWindow](TLogicObj& logic) -> std::unique_ptr<ITcpClient> {
        return std::make_unique<TtcpClient>(logic.Model(), mainWindow,
                                            std::make_unique<TModelLinkConsumer>(logic));
    };
    parts.makeMeasureLog = [mainWindow](TLogicObj& logic) -> std::unique_ptr<TMeasureLogIface> {
        return std::make_unique<TClientMeasureLog>(logic.Model(), mainWindow);
    };
    return parts;
}

}  // namespace tervane

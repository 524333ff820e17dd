#include "app/MainFormLinks.h"

#include "app/LogicThr_TCPclient.h"
#include "views/CurrChartThr.h"

namespace tervane {

void TLogicObjLinks::RequestClose() {
    if (TLogicObj* logic = LogicObj()) logic->RequestClose();
}

bool TLogicObjLinks::ResyncTime() {
    TLogicObj* logic = LogicObj();
    if (logic == nullptr || logic->MeasureLog() == nullptr) return false;
    logic->MeasureLog()->ResyncTime();
    return true;
}

void TLogicObjLinks::RequestTableReload() {
    TLogicObj* logic = LogicObj();
    if (logic == nullptr || logic->MeasureLog() == nullptr) return;
    if (TCurrChartThr* chart = logic->MeasureLog()->ChartThread()) chart->RequestTableReload();
}

// The terminal runs no bus thread, so there is never a data logger object.
bool TLogicObjLinks::DataLoggerInfo(TDataLoggerInfo&) {
    return false;
}

}  // namespace tervane

/*
 * Forwards the main window's requests to the program-wide logic object, which is looked up again
 * on each call and never kept here. The logic object, its measurement log and the threads behind
 * them may each be null; a call then does nothing or returns false, so the window can ask at any
 * moment of startup or shutdown.
 */
#include "app/MainFormLinks.h"

#include "acquisition/MBOpThr.h"
#include "acquisition/rejestra.h"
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

// The logic object's own bus thread, else the measurement log's.
bool TLogicObjLinks::DataLoggerInfo(TDataLoggerInfo& info) {
    TLogicObj* logic = LogicObj();
    if (logic == nullptr) return false;
    TMBOpThr* bus = logic->BusThread();
    if (bus == nullptr && logic->MeasureLog() != nullptr) bus = logic->MeasureLog()->BusThread();
    if (bus == nullptr) return false;
    // The bus thread replaces its logger when the port closes.
    std::lock_guard guard(bus->LoggerLock());
    // The logger pointer holds good only under the lock, so its fields are copied out before the
    // guard goes.
    const TRejestrator* logger = bus->Logger();
    if (logger == nullptr) return false;
    info.present = logger->Present();
    info.majorVersion = logger->MajorVersion();
    info.minorVersion = logger->MinorVersion();
    info.memoryBytes = logger->MemorySize();
    return true;
}

}  // namespace tervane

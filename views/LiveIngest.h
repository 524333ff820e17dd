#pragma once

#include <span>

#include "core/net/tcpFormat_indy.h"

namespace tervane {

class TMainDBParamsV4;
class TCurrChartThr;

// One current-values frame into the model and on to the current-chart
// thread (none: the model only). Runs on the link thread; records of
// unknown channels are skipped. The worker is woken once for the frame.
void IngestCurrentValues(TMainDBParamsV4* root, TCurrChartThr* chart,
                         std::span<const TCurrentValueRec> records);

}  // namespace tervane

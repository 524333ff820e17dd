#include "views/LiveIngest.h"

#include "core/model/ModelLink.h"
#include "views/CurrChartThr.h"

namespace tervane {

void IngestCurrentValues(TMainDBParamsV4* root, TCurrChartThr* chart,
                         std::span<const TCurrentValueRec> records) {
    for (const TCurrentValueRec& r : records) {
        TInUnitV4* channel = StoreCurrentValue(root, r.channel, r.time, r.value, r.status);
        if (channel == nullptr) continue;
        if (chart != nullptr) chart->NewValue(channel);
        FinishCurrentValue(channel);
    }
}

}  // namespace tervane

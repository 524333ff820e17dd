#pragma once

#include <span>
#include <vector>

#include "core/net/tcpFormat_indy.h"
#include "views/MeasRec.h"

namespace tervane {

class TMainDBParamsV4;
class TCurrChartThr;

// Current-values frames into the model and on to the current-chart thread.
// Used by the link thread alone; it keeps its buffers from frame to frame.
class TLiveIngest {
  public:
    // Records of unknown channels are skipped. The chart thread (none: the
    // model only) gets the frame in one hand-over, each reading with the one
    // before it (also for a channel that comes twice in one frame).
    void Ingest(TMainDBParamsV4* root, TCurrChartThr* chart,
                std::span<const TCurrentValueRec> records);

  private:
    std::vector<TFrameReading> batch_;
    std::vector<std::int32_t> numbers_;
    std::vector<TInUnitV4*> found_;
};

}  // namespace tervane

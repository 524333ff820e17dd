#pragma once

#include <span>
#include <vector>

#include "core/net/tcpFormat_indy.h"
#include "views/CurrChartThr.h"

namespace tervane {

class TMainDBParamsV4;

// Current-values frames into the model and on to the current-chart thread.
// Used by the link thread alone; it keeps its buffers from frame to frame.
class TLiveIngest {
  public:
    // Records of unknown channels are skipped. The chart thread (none: the
    // model only) gets the frame in one hand-over; a channel that comes
    // twice in one frame starts a new hand-over, so each of its readings is
    // seen with its own previous one.
    void Ingest(TMainDBParamsV4* root, TCurrChartThr* chart,
                std::span<const TCurrentValueRec> records);

  private:
    void HandOver(TCurrChartThr* chart);
    // Adds the channel to the set of the batch; false when it is there.
    bool MarkInBatch(const TInUnitV4* channel);

    std::vector<TFrameReading> batch_;
    std::vector<std::int32_t> numbers_;
    std::vector<TInUnitV4*> found_;
    // The channels of the batch: an open-addressing set (a power of two,
    // kept at most half full), emptied at each hand-over.
    std::vector<const TInUnitV4*> inBatch_;
};

}  // namespace tervane

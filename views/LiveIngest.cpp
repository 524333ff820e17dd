#include "views/LiveIngest.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "core/model/DevListV4.h"
#include "core/model/ModelLink.h"
#include "views/CurrChartThr.h"

namespace tervane {

void TLiveIngest::Ingest(TMainDBParamsV4* root, TCurrChartThr* chart,
                         std::span<const TCurrentValueRec> records) {
    if (root == nullptr) return;
    // The channels stay valid until the next definitions load, which the
    // link thread itself runs: one snapshot serves the frame.
    const std::shared_ptr<TUnitListV4> units = root->Units();
    batch_.clear();
    // Numbers past the channels' range find nothing.
    constexpr std::uint32_t kHighest = std::uint32_t(std::numeric_limits<std::int32_t>::max());
    numbers_.clear();
    for (const TCurrentValueRec& r : records)
        numbers_.push_back(r.channel > kHighest ? -1 : std::int32_t(r.channel));
    units->FindInUnits(numbers_, found_, false);
    // The channels of the frame are known: their lines are asked for ahead
    // of their stores, the state (whose address is on the lock's line) later.
    constexpr std::size_t kAhead = 8;
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (i + 2 * kAhead < found_.size() && found_[i + 2 * kAhead] != nullptr)
            found_[i + 2 * kAhead]->PrefetchLiveStore();
        if (i + kAhead < found_.size() && found_[i + kAhead] != nullptr)
            found_[i + kAhead]->PrefetchLiveState();
        const TCurrentValueRec& r = records[i];
        TInUnitV4* channel = found_[i];
        if (r.channel > kHighest || channel == nullptr) continue;
        TReading current, previous;
        if (!StoreChannelValue(channel, r.time, r.value, r.status, current, previous)) continue;
        batch_.push_back({channel, current.time, double(current.value), channel->ID, current.error,
                          previous.error});
    }
    if (chart != nullptr && !batch_.empty()) chart->NewFrame(batch_);
}

}  // namespace tervane

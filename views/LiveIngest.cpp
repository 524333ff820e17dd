#include "views/LiveIngest.h"

#include <algorithm>
#include <functional>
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
    std::size_t capacity = 64;
    while (capacity < 2 * records.size()) capacity *= 2;
    if (inBatch_.size() != capacity) inBatch_.assign(capacity, nullptr);
    batch_.clear();
    for (const TCurrentValueRec& r : records) {
        if (r.channel > std::uint32_t(std::numeric_limits<std::int32_t>::max())) continue;
        TInUnitV4* channel = units->FindInUnit(std::int32_t(r.channel), false);
        if (channel == nullptr) continue;
        if (!MarkInBatch(channel)) {
            HandOver(chart);
            MarkInBatch(channel);
        }
        if (StoreChannelValue(channel, r.time, r.value, r.status)) batch_.push_back(channel);
    }
    HandOver(chart);
}

void TLiveIngest::HandOver(TCurrChartThr* chart) {
    if (chart != nullptr && !batch_.empty()) chart->NewFrame(batch_);
    for (TInUnitV4* channel : batch_) FinishCurrentValue(channel);
    batch_.clear();
    std::fill(inBatch_.begin(), inBatch_.end(), nullptr);
}

bool TLiveIngest::MarkInBatch(const TInUnitV4* channel) {
    const std::size_t mask = inBatch_.size() - 1;
    std::size_t i = (std::hash<const TInUnitV4*>{}(channel) >> 4) & mask;
    while (inBatch_[i] != nullptr) {
        if (inBatch_[i] == channel) return false;
        i = (i + 1) & mask;
    }
    inBatch_[i] = channel;
    return true;
}

}  // namespace tervane

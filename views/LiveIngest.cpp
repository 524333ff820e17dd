#include "views/LiveIngest.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "core/model/DevListV4.h"
#include "core/model/ModelLink.h"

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
    // Numbers past the channels' range find nothing.
    constexpr std::uint32_t kHighest = std::uint32_t(std::numeric_limits<std::int32_t>::max());
    numbers_.clear();
    for (const TCurrentValueRec& r : records)
        numbers_.push_back(r.channel > kHighest ? -1 : std::int32_t(r.channel));
    units->FindInUnits(numbers_, found_, false);
    for (std::size_t i = 0; i < records.size(); ++i) {
        const TCurrentValueRec& r = records[i];
        TInUnitV4* channel = found_[i];
        if (r.channel > kHighest || channel == nullptr) continue;
        if (!MarkInBatch(channel)) {
            HandOver(chart);
            MarkInBatch(channel);
        }
        TFrameReading stored;
        stored.channel = channel;
        if (StoreChannelValue(channel, r.time, r.value, r.status, stored.reading, stored.previous))
            batch_.push_back(stored);
    }
    HandOver(chart);
}

void TLiveIngest::HandOver(TCurrChartThr* chart) {
    if (chart != nullptr && !batch_.empty()) chart->NewFrame(batch_);
    for (const TFrameReading& stored : batch_) FinishCurrentValue(stored.channel);
    batch_.clear();
    std::fill(inBatch_.begin(), inBatch_.end(), nullptr);
}

bool TLiveIngest::MarkInBatch(const TInUnitV4* channel) {
    const std::size_t mask = inBatch_.size() - 1;
    // Channels are cache-line aligned: a multiplicative hash spreads them.
    const std::uint64_t h =
        std::uint64_t(reinterpret_cast<std::uintptr_t>(channel)) * 0x9E3779B97F4A7C15ull;
    std::size_t i = std::size_t(h >> 40) & mask;
    while (inBatch_[i] != nullptr) {
        if (inBatch_[i] == channel) return false;
        i = (i + 1) & mask;
    }
    inBatch_[i] = channel;
    return true;
}

}  // namespace tervane

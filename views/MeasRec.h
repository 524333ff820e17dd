#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "core/common/DateTimeCodec.h"
#include "core/model/DevUnitV4.h"
#include "core/model/MonthDB.h"

namespace tervane {

// Reading contexts (CTX_LIVE, CTX_LOGGER) and channel error codes (ERR_*)
// come with the channel model. Gap rows of the monthly files carry this one.
constexpr std::int32_t MEAS_ERR_GAP = GAP_ROW_ERROR;

// Status word of a measurement record, read as flags.
constexpr std::int32_t MS_NO_VALUE = std::int32_t(0x80000000u);
constexpr std::int32_t MS_ABOVE_MAX = 0x20000000;
constexpr std::int32_t MS_BELOW_MIN = 0x10000000;
constexpr std::int32_t MS_BREAK = 0x08000000;
constexpr std::int32_t MS_CODE_MASK = 0x0000FFFF;
// A point is drawn red when any of these is set, a gap when any of these is.
constexpr std::uint32_t MS_RED_MASK = 0xB000FFFFu;
constexpr std::uint32_t MS_GAP_MASK = 0x8000FFFFu;

// The status word of a reading with this channel error code in this context.
std::int32_t ErrorCodeToStatus(std::int32_t errorCode, int context);

inline bool StatusIsRed(std::int32_t status) {
    return (std::uint32_t(status) & MS_RED_MASK) != 0;
}
inline bool StatusIsGap(std::int32_t status) {
    return (std::uint32_t(status) & MS_GAP_MASK) != 0 || status == -1;
}
inline bool StatusIsBreak(std::int32_t status) {
    return (status & MS_BREAK) != 0;
}

// One reading of one channel on its way through the measurement views. The
// channel reference is not owned; records built from database rows carry
// only the number.
struct TmeasRec {
    TInUnitV4* channel = nullptr;
    TDateTime time = 0;
    double value = 0;
    std::int32_t channelNumber = -1;
    std::int32_t status = 0;
    std::uint8_t valid = 0;
};

// One reading of a live frame as the link just stored it, with the error
// code of the reading before it: what the views take from the frame.
struct TFrameReading {
    TInUnitV4* channel = nullptr;
    TDateTime time = 0;
    double value = 0;
    std::int32_t channelNumber = -1;
    std::int32_t error = 0;
    std::int32_t previousError = 0;
};

// The record of a frame reading for a view, with the status word it keeps.
inline TmeasRec MeasRecOf(const TFrameReading& r, std::int32_t status) {
    TmeasRec rec;
    rec.channelNumber = r.channelNumber;
    rec.channel = r.channel;
    rec.valid = 1;
    rec.time = r.time;
    rec.value = r.value;
    rec.status = status;
    return rec;
}

// One time slice: one record per channel of a chart or report, in place.
using TmeasRecArray = std::vector<TmeasRec>;

// One row of the device error list.
struct TErrorTableRow {
    std::uint8_t active = 0;  // 1 open, 0 closed
    TInUnitV4* channel = nullptr;
    std::int32_t channelNumber = -1;
    TDateTime start = 0;
    TDateTime end = 0;  // 0 while open
    std::int32_t errorCode = 0;
    std::int32_t dbErrorId = 0;  // only rows read from a monthly file carry it
};

// A first-in-first-out queue with a bound, guarded by its own mutex. Items
// are held by value: the queue owns what it holds, a refused item stays the
// caller's. A push is refused while more than `bound` items are queued, so
// the queue holds at most bound + 1. Refusals are counted. Taking everything
// into an empty vector swaps the storage, so the consumer reads the items
// where the producer wrote them, and a steady stream between two vectors
// that keep their capacity allocates nothing.
template <class T>
class TsafeQueue {
  public:
    explicit TsafeQueue(int bound) : bound_(bound) {}
    virtual ~TsafeQueue() = default;
    TsafeQueue(const TsafeQueue&) = delete;
    TsafeQueue& operator=(const TsafeQueue&) = delete;

    bool Push(const T& item) {
        std::lock_guard lock(mutex_);
        if (CountLocked() > std::size_t(bound_)) {
            ++dropped_;
            return false;
        }
        items_.push_back(item);
        return true;
    }
    // Several items under one lock, in order; those past the bound are
    // refused (counted). Returns how many were taken.
    std::size_t PushAll(std::span<const T> items) {
        std::lock_guard lock(mutex_);
        const std::size_t count = CountLocked();
        const std::size_t room = count > std::size_t(bound_) ? 0 : std::size_t(bound_) + 1 - count;
        const std::size_t taken = std::min(room, items.size());
        items_.insert(items_.end(), items.begin(), items.begin() + std::ptrdiff_t(taken));
        dropped_ += items.size() - taken;
        return taken;
    }
    std::optional<T> Pop() {
        std::lock_guard lock(mutex_);
        if (CountLocked() == 0) return std::nullopt;
        T item = std::move(items_[head_]);
        ++head_;
        if (head_ == items_.size()) {
            items_.clear();
            head_ = 0;
        } else if (head_ >= 1024 && 2 * head_ >= items_.size()) {
            items_.erase(items_.begin(), items_.begin() + std::ptrdiff_t(head_));
            head_ = 0;
        }
        return item;
    }
    // Takes everything queued in one step, oldest first, appended to `out`.
    std::size_t PopAll(std::vector<T>& out) {
        std::lock_guard lock(mutex_);
        const std::size_t n = CountLocked();
        if (out.empty() && head_ == 0) {
            out.swap(items_);
        } else {
            out.insert(out.end(), std::make_move_iterator(items_.begin() + std::ptrdiff_t(head_)),
                       std::make_move_iterator(items_.end()));
        }
        items_.clear();
        head_ = 0;
        return n;
    }
    // Frees every queued item; true also for an empty queue.
    bool FreeAll() {
        std::lock_guard lock(mutex_);
        items_.clear();
        head_ = 0;
        return true;
    }
    int Count() const {
        std::lock_guard lock(mutex_);
        return int(CountLocked());
    }
    int Bound() const { return bound_; }
    // Items refused because the queue was full, since creation.
    std::uint64_t Dropped() const {
        std::lock_guard lock(mutex_);
        return dropped_;
    }

  private:
    std::size_t CountLocked() const { return items_.size() - head_; }

    const int bound_;
    mutable std::mutex mutex_;
    std::vector<T> items_;  // the queued items from head_ on
    std::size_t head_ = 0;
    std::uint64_t dropped_ = 0;
};

// The measurement queue between the thread that receives readings and the
// current-values worker.
class TMeasQueue : public TsafeQueue<TmeasRec> {
  public:
    static constexpr int kDefaultBound = 500;
    explicit TMeasQueue(int bound = kDefaultBound) : TsafeQueue<TmeasRec>(bound) {}
};

// The most readings one current-values frame of the server carries. The
// live queues hold whole frames, so a burst never loses part of one: the
// chart two of them (one drained while the next comes), the table eight,
// as its worker may be busy reading a history from the files meanwhile.
constexpr int kMaxFrameReadings = 1001;
constexpr int kChartQueueBound = 2 * kMaxFrameReadings;
constexpr int kTableQueueBound = 8 * kMaxFrameReadings;

}  // namespace tervane

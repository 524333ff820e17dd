/*
 * Keeps the register runs of a device in numbered groups and reads a whole group over the bus.
 * ReadGroup finds the span from the group's lowest to its highest register, fetches it piecewise
 * into a buffer and copies each run's words back out with the status and time. Walks keep their
 * position in cursors held by the caller.
 */
#include "core/model/RegAsk.h"

#include <algorithm>

#include "core/model/ModelUtil.h"

namespace tervane {

// A negative count would turn into a huge size, so words is then left empty; AddReg refuses such
// counts beforehand.
TRegToAsk::TRegToAsk(std::uint16_t start, std::int32_t registerCount, std::int32_t code)
    : startRegister(start),
      count(registerCount),
      typeCode(code),
      words(static_cast<std::size_t>(std::max(registerCount, 0)), 0) {}

TRegToAsk* TRegGroup::AddReg(std::uint16_t startRegister, std::int32_t count,
                             std::int32_t typeCode) {
    if (count < 0) return nullptr;
    // Each run is allocated on its own, so pointers handed out earlier stay valid when the vector
    // grows.
    regs_.push_back(std::make_unique<TRegToAsk>(startRegister, count, typeCode));
    return regs_.back().get();
}

TRegToAsk* TRegGroup::RegAt(int index) const {
    return ItemAt(regs_, index);
}

TRegToAsk* TRegGroup::FirstReg(int& cursor) const {
    cursor = -1;
    return NextReg(cursor);
}

TRegToAsk* TRegGroup::NextReg(int& cursor) const {
    if (cursor < -1) cursor = -1;
    ++cursor;
    return ItemAt(regs_, cursor);
}

TRegGroup* TRegGroups::AddGroup() {
    groups_.push_back(std::make_unique<TRegGroup>(nextNumber_++));
    return groups_.back().get();
}

TRegGroup* TRegGroups::GroupAt(int index) const {
    return ItemAt(groups_, index);
}

TRegGroup* TRegGroups::FirstGroup(int& cursor) const {
    cursor = -1;
    return NextGroup(cursor);
}

TRegGroup* TRegGroups::NextGroup(int& cursor) const {
    if (cursor < -1) cursor = -1;
    ++cursor;
    return ItemAt(groups_, cursor);
}

TRegToAsk* TRegGroups::FirstRegAll(int& groupCursor, int& regCursor) const {
    groupCursor = 0;
    regCursor = -1;
    return NextRegAll(groupCursor, regCursor);
}

// The cursors name the run returned last. With groups of 2, 0 and 1 runs, the call after (0, 1)
// finds no more in group 0, passes the empty group 1 and returns the run at (2, 0).
TRegToAsk* TRegGroups::NextRegAll(int& groupCursor, int& regCursor) const {
    if (groupCursor < 0) {
        groupCursor = 0;
        regCursor = -1;
    }
    while (TRegGroup* group = GroupAt(groupCursor)) {
        if (TRegToAsk* reg = group->NextReg(regCursor)) return reg;
        ++groupCursor;
        regCursor = -1;
    }
    return nullptr;
}

TRegToAsk* TRegGroups::FindReg(std::uint16_t startRegister) const {
    for (const auto& group : groups_)
        for (int i = 0; i < group->RegCount(); ++i)
            if (group->RegAt(i)->startRegister == startRegister) return group->RegAt(i);
    return nullptr;
}

int TAsk::ReadGroup(std::uint8_t address, TRegGroup* group) {
    if (!group || !bus_) return -1;
    address_ = address;
    group_ = group;
    // These start values give an empty group a span of 0 - 65535 + 1 = -65534, so no request is
    // sent for it.
    int lowest = 0xFFFF;
    int highest = 0;
    for (int i = 0; i < group->RegCount(); ++i) {
        const TRegToAsk* reg = group->RegAt(i);
        lowest = std::min(lowest, int(reg->startRegister));
        highest = std::max(highest, int(reg->startRegister) + reg->count - 1);
    }
    lowest_ = static_cast<std::uint16_t>(lowest);
    highestEnd_ = static_cast<std::uint16_t>(highest);
    const int span = highest - lowest + 1;
    spanStart_ = lowest_;
    spanCount_ = static_cast<std::uint16_t>(std::max(span, 0));
    readTime_ = NowDateTime();
    // Cleared so that no words of an earlier read can pass for this one's.
    buffer_.fill(0);

    std::int32_t status = mbASK_error;
    if (span >= 1 && span <= kBufferWords) {
        // Runs at 100 to 101 and 110 to 112 give a span of 13, gap included: requests of 5 at 100
        // and 105, then the remaining 3 at 110.
        const int full = span / kWordsPerRequest;
        const int rest = span % kWordsPerRequest;
        for (int i = 0; i < full; ++i) {
            const int offset = i * kWordsPerRequest;
            status =
                bus_->AskForWaitHoldRegisters(address, static_cast<std::uint16_t>(lowest + offset),
                                              kWordsPerRequest, buffer_.data() + offset);
        }
        if (rest != 0) {
            const int offset = full * kWordsPerRequest;
            status = bus_->AskForWaitHoldRegisters(
                address, static_cast<std::uint16_t>(lowest + offset),
                static_cast<std::uint16_t>(rest), buffer_.data() + offset);
        }
    }
    // A span that does not fit the buffer (or holds nothing) is not read.
    lastStatus_ = static_cast<std::uint16_t>(status);

    for (int i = 0; i < group->RegCount(); ++i) {
        TRegToAsk* reg = group->RegAt(i);
        reg->MarkFresh();
        reg->askStatus = status;
        reg->time = readTime_;
        for (int w = 0; w < reg->count; ++w) {
            // Runs of a span too long to read come through here as well, so the index can lie
            // beyond the buffer; such words become 0.
            const int at = int(reg->startRegister) - lowest + w;
            reg->words[static_cast<std::size_t>(w)] =
                at >= 0 && at < kBufferWords ? buffer_[static_cast<std::size_t>(at)] : 0;
        }
    }
    return 0;
}

}  // namespace tervane

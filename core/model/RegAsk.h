#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "bus/modbus.h"  // the ask statuses, 4 is success
#include "core/common/DateTimeCodec.h"

namespace tervane {

// What the block reader needs of the bus master: one blocking read of
// holding registers. The acquisition binding (TMBMasterRTU) implements it;
// tests use a fake.
class IMBMaster {
  public:
    virtual ~IMBMaster() = default;
    // Reads count registers from firstRegister of the device at address into
    // words (room for count words) and returns the ask status. With status
    // mbANS_exception, words[0] holds the exception code.
    virtual std::int32_t AskForWaitHoldRegisters(std::uint8_t address, std::uint16_t firstRegister,
                                                 std::uint16_t count, std::uint16_t* words) = 0;
};

// A run of consecutive holding registers read for a channel.
class TRegToAsk {
  public:
    TRegToAsk(std::uint16_t startRegister, std::int32_t count, std::int32_t typeCode);

    void MarkFresh() { fresh = true; }
    void ClearFresh() { fresh = false; }

    std::uint16_t startRegister;
    std::int32_t count;
    std::int32_t typeCode;  // a register type code or STATUS_REG_TAG / POINT_REG_TAG
    bool fresh = false;     // words arrived and were not yet converted
    TDateTime time = 0;
    std::vector<std::uint16_t> words;  // count words, in register order
    std::int32_t askStatus = mbASK_notExist;
};

// Runs read together in one span.
class TRegGroup {
  public:
    explicit TRegGroup(std::int32_t number) : number_(number) {}

    // A negative count adds nothing (nullptr).
    TRegToAsk* AddReg(std::uint16_t startRegister, std::int32_t count, std::int32_t typeCode);
    TRegToAsk* RegAt(int index) const;
    TRegToAsk* FirstReg(int& cursor) const;
    TRegToAsk* NextReg(int& cursor) const;
    int RegCount() const { return static_cast<int>(regs_.size()); }
    std::int32_t Number() const { return number_; }

  private:
    std::int32_t number_;
    std::vector<std::unique_ptr<TRegToAsk>> regs_;
};

// The register groups of one reading state.
class TRegGroups {
  public:
    TRegGroup* AddGroup();
    TRegGroup* GroupAt(int index) const;
    TRegGroup* FirstGroup(int& cursor) const;
    TRegGroup* NextGroup(int& cursor) const;
    int GroupCount() const { return static_cast<int>(groups_.size()); }
    // Every run of every group, group by group; both cursors start at -1.
    TRegToAsk* FirstRegAll(int& groupCursor, int& regCursor) const;
    TRegToAsk* NextRegAll(int& groupCursor, int& regCursor) const;
    // The first run, over all groups, that starts at that register.
    TRegToAsk* FindReg(std::uint16_t startRegister) const;

  private:
    std::vector<std::unique_ptr<TRegGroup>> groups_;
    std::int32_t nextNumber_ = 0;
};

// Reads one register group of a device in one span, in requests of at most
// five registers.
class TAsk {
  public:
    static constexpr int kBufferWords = 128;
    static constexpr int kWordsPerRequest = 5;

    explicit TAsk(IMBMaster* busMaster) : bus_(busMaster) {}

    // -1 without a group (or without a bus master), else 0; the outcome is in
    // the group's runs. A span longer than the buffer is not read: its runs
    // get mbASK_error.
    int ReadGroup(std::uint8_t address, TRegGroup* group);

    std::uint16_t LastStatus() const { return lastStatus_; }
    TDateTime ReadTime() const { return readTime_; }

  private:
    std::uint8_t address_ = 0;
    std::array<std::uint16_t, kBufferWords> buffer_{};
    std::uint16_t lowest_ = 0;
    std::uint16_t highestEnd_ = 0;
    std::uint16_t spanStart_ = 0;
    std::uint16_t spanCount_ = 0;
    TRegGroup* group_ = nullptr;
    std::uint16_t lastStatus_ = 0;
    TDateTime readTime_ = 0;
    IMBMaster* bus_;  // not owned
};

}  // namespace tervane

#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace tervane {

class TRejestrator;
class TUnitListV4;
class TUnitV4;
class TInUnitV4;
class TOutUnitV4;
class TRegUnit;

// One register the logger records; -1 until set.
struct TRegInRegs {
    bool addMark = false, removeMark = false;
    std::int32_t newAddress = -1, newRegister = -1, newCount = -1;
    std::int32_t sentAddress = -1, sentRegister = -1, sentCount = -1;
};

// One copy mapping of an output; -1 until set.
struct TRegOutRegs {
    bool addMark = false, removeMark = false;
    // source address, source last register, output address, output last
    // register, point source address, point source register, point output
    // address, point output register
    std::int32_t next[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    std::int32_t sent[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
};

class TRegInUnit {
  public:
    TRegInUnit(TRejestrator* logger, TInUnitV4* input);
    void Refresh();
    void SendChanges();
    int LoggerAddRegister(std::int32_t address, std::int32_t reg);
    int LoggerRemoveRegister(std::int32_t address, std::int32_t reg);
    bool Unsupported() const { return unsupported_; }
    TInUnitV4* Input() const { return input_; }
    const std::vector<TRegInRegs>& Regs() const { return regs_; }

  private:
    TRejestrator* logger_;
    TInUnitV4* input_;
    std::vector<TRegInRegs> regs_;
    std::vector<std::int32_t> runRegisters_, runCounts_;
    bool unsupported_ = false;
};

class TRegOutUnit {
  public:
    TRegOutUnit(TRejestrator* logger, TUnitListV4* units, TOutUnitV4* output);
    void Refresh();
    void SendChanges();
    const TRegOutRegs& Mapping() const { return map_; }

  private:
    TRejestrator* logger_;
    TUnitListV4* units_;
    TOutUnitV4* output_;
    TRegOutRegs map_;
};

class TRegUnit {
  public:
    TRegUnit(TRejestrator* logger, TUnitListV4* units, TUnitV4* device);
    void Refresh();
    void SendChanges();
    TUnitV4* Device() const { return device_; }
    const std::vector<std::unique_ptr<TRegInUnit>>& Inputs() const { return inputs_; }
    const std::vector<std::unique_ptr<TRegOutUnit>>& Outputs() const { return outputs_; }

  private:
    TUnitV4* device_;
    std::vector<std::unique_ptr<TRegInUnit>> inputs_;
    std::vector<std::unique_ptr<TRegOutUnit>> outputs_;
};

// What the data logger records and copies, built from the installed devices;
// applying it again sends only the differences.
class TRegConfigurationList {
  public:
    TRegConfigurationList(TRejestrator* logger, std::shared_ptr<TUnitListV4> units);
    ~TRegConfigurationList();
    void Apply();
    int SyncUnit(TUnitV4* device);
    void AddUnit(TUnitV4* device);
    std::int32_t RecordedCount() const;
    const std::vector<std::unique_ptr<TRegUnit>>& Entries() const { return entries_; }

  private:
    TRejestrator* logger_;
    std::shared_ptr<TUnitListV4> units_;  // held as long as the entries point into it
    std::vector<std::unique_ptr<TRegUnit>> entries_;
    size_t cursor_ = 0;
};

}  // namespace tervane

#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/common/DateTimeCodec.h"

namespace tervane {

class TMBMasterRTU;
class TMBOpThr;
class TMainDBParamsV4;
class TInUnitV4;
class TRegToAsk;
class TRegConfigurationList;
struct alarmRec;

// The data logger's bus address, shared with new devices waiting for an address.
constexpr std::uint8_t LOGGER_MODBUS_ADDRESS = 255;

enum : std::uint16_t {
    LOGGER_REG_COMMAND = 0x8000,
    LOGGER_REG_PARAM1 = 0x8001,
    LOGGER_REG_PARAM2 = 0x8002,
    LOGGER_REG_PARAM3 = 0x8003,
    LOGGER_REG_DATE = 0x8004,
    LOGGER_REG_HOUR_MINUTE = 0x8005,
    LOGGER_REG_SECOND = 0x8006,
    LOGGER_REG_PAGE = 0x8007,
    LOGGER_REG_STATUS = 0x8008,
    LOGGER_REG_VERSION = 0x800C,
    LOGGER_PAGE_WINDOW = 0x8100,
};

enum : std::uint16_t {
    LOGGER_CMD_CLEAR = 0x0100,
    LOGGER_CMD_SYNC = 0x0200,
    LOGGER_CMD_END_TIME = 0x0500,
    LOGGER_CMD_PREPARE_READ = 0x0600,
    LOGGER_CMD_PERIOD = 0x0700,
    LOGGER_CMD_AUX_PARAM = 0x0800,
    LOGGER_CMD_ADD_REGISTER = 0x0900,
    LOGGER_CMD_REMOVE_REGISTER = 0x0A00,
    LOGGER_CMD_ADD_MAPPING_1 = 0x0B00,
    LOGGER_CMD_REMOVE_MAPPING_1 = 0x0C00,
    LOGGER_CMD_ADD_MAPPING_2 = 0x0D00,
    LOGGER_CMD_REMOVE_MAPPING_2 = 0x0E00,
};

// The read-out's rows could not all be stored: the memory is kept, and read
// again at the next storage tick. The logger counts as idle here.
constexpr int LOGGER_STATE_KEPT = 20;

// One channel entry of the logger memory's header.
struct TRegistationReg {
    std::uint8_t address = 0;
    std::uint16_t reg = 0;
    std::uint16_t count = 1;
    std::int32_t valueOffset = 0;  // in the value block
    std::int32_t bitIndex = 0;
    TInUnitV4* input = nullptr;  // null when no device or channel matches
    TRegToAsk* run = nullptr;    // the logger-context run starting at reg
};

// One record of the logger memory.
struct TMesSerie {
    TDateTime time = 0;
    bool validTime = false;
    std::int32_t bitmapPos = 0;
    std::int32_t valuesPos = 0;
};

// The terminal's side of the data logger at address 255: detection,
// read-out, storage of its records, clearing and configuration. Runs on the
// bus thread only; other threads only raise the request flags.
class TRejestrator {
  public:
    TRejestrator(TMBOpThr* owner, TMainDBParamsV4* root, TMBMasterRTU* master);
    ~TRejestrator();
    TRejestrator(const TRejestrator&) = delete;
    TRejestrator& operator=(const TRejestrator&) = delete;

    // One step; true while the logger is busy (read-out, configuration).
    bool Step();

    void RequestSync();
    void RequestReconfigure();
    void MarkAbsent();
    // 0 the port may close, 1 communication-error mode, -1 wait (close asked).
    int CloseRequest();
    // How long the free memory lasts at the current configuration (days).
    TDateTime RemainingTime() const;

    // Logger operations, 0 on success.
    int Detect();
    int ReadClock(TDateTime* clock = nullptr);
    int ReadStatus();
    int SetClock(TDateTime time);
    int SetPeriod(std::int32_t seconds);
    int SetAuxParam(std::int32_t value);
    int SetEndTime(TDateTime time);
    int SendSync();
    int ClearMemory();
    int PrepareReadout();
    int WaitNotBusy();
    int Configure();
    // Writes the parameters, then the command word.
    int Command(std::uint16_t command, std::initializer_list<std::uint16_t> params = {});

    int PrepareStep();
    int DownloadStep();
    int Analyse();
    void BeginSave();
    int SaveRecordStep();
    void FreeAnalysis();

    // The year (current year - 3 .. current year) whose two low bits are these.
    static int YearFromBits(int bits, int currentYear);

    int State() const { return state_; }
    bool Present() const { return present_; }
    bool NoLogger() const { return noLogger_; }
    bool CommError() const { return commError_; }
    bool Idle() const { return IsIdleState(state_); }
    static bool IsIdleState(int s) {
        return s == 0 || s == 16 || s == 18 || s == 19 || s == LOGGER_STATE_KEPT;
    }
    int MajorVersion() const { return major_; }
    int MinorVersion() const { return minor_; }
    std::int32_t MemorySize() const { return memorySize_; }
    std::int32_t UsedBytes() const { return usedBytes_; }
    int StatusByte() const { return statusByte_; }
    const QByteArray& Image() const { return image_; }
    const std::vector<TRegistationReg>& Entries() const { return entries_; }
    const std::vector<TMesSerie>& Records() const { return records_; }
    TRegConfigurationList* ConfigList() const { return config_.get(); }
    TMBMasterRTU* Master() const { return master_; }
    TMainDBParamsV4* Root() const { return root_; }
    // Where "buffor.bin" goes (the working folder unless set).
    void SetDumpFolder(const QString& folder) { dumpFolder_ = folder; }

  private:
    int StateStep();
    void ShowStatus();
    int ReadRegs(std::uint16_t first, std::uint16_t count, std::uint16_t* words);
    int WriteReg(std::uint16_t reg, std::uint16_t value);
    void WriteDump();
    int HeaderStep();
    int RecordStep();
    void TellMain();
    void ResetReadout();
    int ClearWhenStored();

    TMBOpThr* owner_;        // not owned
    TMainDBParamsV4* root_;  // not owned
    TMBMasterRTU* master_;   // not owned
    alarmRec* statusItem_ = nullptr;
    std::unique_ptr<TRegConfigurationList> config_;
    QString dumpFolder_;

    std::atomic<int> state_{0};
    int prevState_ = 0;
    int progress_ = 0;
    std::atomic<bool> present_{false};
    std::atomic<bool> noLogger_{false};
    // Written by the bus thread, read for the main window's label.
    std::atomic<int> major_{0}, minor_{0};
    std::atomic<std::int32_t> memorySize_{0};
    int statusByte_ = -1;
    std::atomic<std::int32_t> usedBytes_{-1};
    std::atomic<bool> commError_{false};
    int failures_ = 0;

    std::atomic<bool> reconfigureRq_{false}, reapplyRq_{false}, syncRq_{false}, closeRq_{false},
        absentRq_{false};
    std::atomic<double> lastStorageTick_{0};
    std::atomic<std::int32_t> cachedPeriod_{-1};
    std::int32_t cachedAux_ = -1;

    // Read-out.
    QByteArray image_;
    std::int32_t downloaded_ = 0;
    bool downloadDone_ = false;
    std::int32_t position_ = 4;
    bool headerDone_ = false;
    bool analysisDone_ = false;
    std::int32_t valueBlock_ = 0, entryCount_ = 0, bitmapLen_ = 0, recordSize_ = 0;
    std::vector<TRegistationReg> entries_;
    std::vector<TMesSerie> records_;
    std::vector<TInUnitV4*> touched_;
    size_t saveRecord_ = 0;
};

}  // namespace tervane

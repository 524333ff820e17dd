#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <cstdint>

#include "bus/modbus.h"
#include "core/model/RegAsk.h"

namespace tervane {

// Name of an ask status in upper case, "MBSTAT_UNKNOWN" outside 0..9.
QString AskStatusName(int32_t code);

// The Modbus RTU master library modbus.so, loaded at run time from the
// program's folder. One thread at a time uses it: the bus thread for
// requests and closing, the port's owner for opening while the bus thread
// waits. Without the library, or when one of the entry points the program
// uses is missing, nothing is ever sent: Open fails and every request answers
// mbASK_timeout. COM names ("\\.\COM<n>") map to devices through the user's
// settings (platform/SerialPorts.h) before the library sees them.
class TMBMasterRTU : public QObject, public IMBMaster {
  public:
    explicit TMBMasterRTU(QObject* owner = nullptr,
                          const QString& libraryPath = DefaultLibraryPath());
    ~TMBMasterRTU() override;
    TMBMasterRTU(const TMBMasterRTU&) = delete;
    TMBMasterRTU& operator=(const TMBMasterRTU&) = delete;

    // <program folder>/modbus.so
    static QString DefaultLibraryPath();

    // The module handle of the loaded library; null when loading failed.
    void* MBdllOpened() const { return library_; }
    bool Opened() const { return opened_; }
    // Why the library could not be used (empty when it could).
    const QString& LoadError() const { return loadError_; }

    bool Open(const QString& portName);
    int32_t Close();
    void SetCOMSpeed(int32_t baud);
    void SetMBTimeouts(int32_t ms);
    void SetMBnoRetry(int32_t count);
    // Sent without waiting for an answer; address 0 broadcasts.
    void WriteSingleRegister(uint8_t address, uint16_t reg, uint16_t value);
    // Blocking requests: the ask status.
    int32_t AskForWaitHoldRegisters(uint8_t address, uint16_t first, uint16_t count,
                                    uint16_t* words) override;
    int32_t WriteWaitSingleRegister(uint8_t address, uint16_t reg, uint16_t value);

  private:
    // The entry points of the library, null where a name is missing.
    struct EntryPoints {
        decltype(&::OpenModBusRTUMaster) OpenModBusRTUMaster = nullptr;
        decltype(&::CloseModBusRTUMaster) CloseModBusRTUMaster = nullptr;
        decltype(&::setCOMSpeed) setCOMSpeed = nullptr;
        decltype(&::AskForHoldRegisters) AskForHoldRegisters = nullptr;
        decltype(&::AskForInputRegisters) AskForInputRegisters = nullptr;
        decltype(&::WriteSingleRegister) WriteSingleRegister = nullptr;
        decltype(&::GetHoldRegisters) GetHoldRegisters = nullptr;
        decltype(&::GetEventID) GetEventID = nullptr;
        decltype(&::SetMBTimeouts) SetMBTimeouts = nullptr;
        decltype(&::SetMBnoRetry) SetMBnoRetry = nullptr;
        decltype(&::GetEvent) GetEvent = nullptr;
        decltype(&::AskForWaitHoldRegisters) AskForWaitHoldRegisters = nullptr;
        decltype(&::WriteWaitSingleRegister) WriteWaitSingleRegister = nullptr;
        decltype(&::WriteWaitMultiRegisters) WriteWaitMultiRegisters = nullptr;
        decltype(&::GetAskStatus) GetAskStatus = nullptr;
        decltype(&::GetExceptionCode) GetExceptionCode = nullptr;
        decltype(&::setCharSpace) setCharSpace = nullptr;
        decltype(&::CRC_Count) CRC_Count = nullptr;
    };

    void Load(const QString& libraryPath);

    void* library_ = nullptr;
    QString loadError_;
    EntryPoints mb_;
    int32_t master_ = -1;
    std::atomic<bool> opened_{false};
};

}  // namespace tervane

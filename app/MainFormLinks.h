#pragma once

#include <cstdint>

namespace tervane {

class TMainDBParamsV4;
class TUnitListV4;

// What the bus thread's data logger found, for the devices page's label.
struct TDataLoggerInfo {
    bool present = false;  // a logger answered
    int majorVersion = 0;
    int minorVersion = 0;
    std::int64_t memoryBytes = 0;
};

// What the main window asks of the objects behind it: the logic thread,
// its measurement log and the data logger. Every call returns at once.
class TMainFormLinks {
  public:
    virtual ~TMainFormLinks() = default;
    // The close request of the window.
    virtual void RequestClose() = 0;
    // True when a measurement log exists (and was told to re-align its
    // time grids).
    virtual bool ResyncTime() = 0;
    // When a measurement log exists: asks its current-chart thread to reload
    // the table.
    virtual void RequestTableReload() = 0;
    // False when there is no data logger object at all.
    virtual bool DataLoggerInfo(TDataLoggerInfo& info) = 0;
};

// The links of the running program, through the program-wide logic object.
class TLogicObjLinks : public TMainFormLinks {
  public:
    void RequestClose() override;
    bool ResyncTime() override;
    void RequestTableReload() override;
    bool DataLoggerInfo(TDataLoggerInfo& info) override;
};

// The installation wizard as the main window drives it.
class TInstallWizardLink {
  public:
    virtual ~TInstallWizardLink() = default;
    virtual void SetParams(TMainDBParamsV4* mainDB) = 0;
    // Hands the devices found by the scan to the wizard's device tree.
    virtual void SetInstallUnitList(TUnitListV4* units) = 0;
    virtual void ShowWizard() = 0;
    virtual void HideWizard() = 0;
};

}  // namespace tervane

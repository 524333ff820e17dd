#pragma once

#include <QWidget>
#include <cstdint>

class QLabel;

namespace tervane {

class TMainDBParamsV4;
class TMeasureLog;

// The property page of the selected device, channel, output or alarm output.
class TDevSetFr : public QWidget {
    Q_OBJECT
  public:
    explicit TDevSetFr(QWidget* parent = nullptr);

    virtual void ApplyBTClick();
    virtual void RevertBTClick();
    // The grid's modification event.
    virtual void settingsChanged(bool modified);
    // Unsaved edits on the page.
    virtual bool Modified() const;
};

// The device tree beside the property page.
class TdevConfigFr : public QWidget {
    Q_OBJECT
  public:
    explicit TdevConfigFr(QWidget* parent = nullptr);

    virtual void Refresh();
    virtual void RefreshTree();
    virtual void SetMeasureLog(TMeasureLog* measureLog);

    TDevSetFr* DevSetFr;
};

// The devices page of the main window.
class TDevConfFr : public QWidget {
    Q_OBJECT
  public:
    explicit TDevConfFr(QWidget* parent = nullptr);

    virtual void Localize();
    virtual void SetParams(TMainDBParamsV4* mainDB);
    virtual void UpdateButtons();
    virtual void SetAdvancedMode(std::int32_t on);

    QLabel* RegistratorLabel;
    TdevConfigFr* devConfigFr;
};

}  // namespace tervane

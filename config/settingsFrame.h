#pragma once

#include <QWidget>

class QLabel;

namespace tervane {

class TMainDBParamsV4;

// The page of general settings: serial port, bus, measuring period, reports.
class TsettingsFr : public QWidget {
    Q_OBJECT
  public:
    explicit TsettingsFr(QWidget* parent = nullptr);

    virtual void BuildRows();
    virtual void UpdateButtons();
    virtual void SetParams(TMainDBParamsV4* mainDB);
    virtual void Reload();
    virtual void SetAdvancedMode(bool on);
    virtual void ApplyBTClick();
    virtual void revertBTClick();
    // The grid's unsaved-changes flag.
    virtual bool GridModified() const;
    virtual void SetGridModified(bool modified);
};

// The about page.
class TInfoFr : public QWidget {
    Q_OBJECT
  public:
    explicit TInfoFr(QWidget* parent = nullptr);

    virtual void FillAboutInfo();

    QLabel* firmName;
};

}  // namespace tervane

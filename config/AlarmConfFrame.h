#pragma once

#include <QWidget>

namespace tervane {

class TMainDBParamsV4;

// The list of the installation's alarms ("events").
class TAlarmConfFr : public QWidget {
    Q_OBJECT
  public:
    explicit TAlarmConfFr(QWidget* parent = nullptr);

    virtual void Localize();
    virtual void SetParams(TMainDBParamsV4* mainDB);
    virtual void SetAdvancedMode(bool on);
    virtual void RefreshList();
};

}  // namespace tervane

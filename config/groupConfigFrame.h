#pragma once

#include <QWidget>

namespace tervane {

class TMainDBParamsV4;

// The configuration page of channel groups.
class TgroupConfigFr : public QWidget {
    Q_OBJECT
  public:
    explicit TgroupConfigFr(QWidget* parent = nullptr);

    virtual void SetParams(TMainDBParamsV4* mainDB);
    virtual void RefreshAll();
    virtual void RefreshTree();
};

}  // namespace tervane

#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace tervane {

class TMainDBParamsV4;
class TMessageTarget;
class TgroupTreeFr;
class TinUnitListViewFr;

// The configuration page of channel groups. In this terminal the page only
// shows the channels and groups: its group buttons stay hidden and the tree
// read-only.
class TgroupConfigFr : public QWidget {
    Q_OBJECT
  public:
    explicit TgroupConfigFr(QWidget* parent = nullptr);

    virtual void SetParams(TMainDBParamsV4* mainDB);
    virtual void RefreshAll();
    virtual void RefreshTree();

    void UpdateButtons();
    void AddGroupClick();
    void DelGroupClick();
    void AddToGroupClick();
    void RemFromGroupClick();
    void SetMainWindow(TMessageTarget* target) { mainWindow_ = target; }

    static constexpr int kMaxMembers = 12;

    QLabel* ChannelsLabel;
    TinUnitListViewFr* inUnitListViewFr;
    QPushButton* AddToGroup;
    QPushButton* RemFromGroup;
    QLabel* GroupsLabel;
    TgroupTreeFr* groupTreeFr;
    QPushButton* AddGroup;
    QPushButton* DelGroup;

  private:
    void groupTreeFrTreeVEdited();
    void GroupsChanged(bool post);
    TMessageTarget* MainWindow() const;

    TMainDBParamsV4* mainDB_ = nullptr;  // not owned
    TMessageTarget* mainWindow_ = nullptr;
};

}  // namespace tervane

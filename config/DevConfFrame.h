#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>

#include "config/DevSetFrame.h"

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QSplitter;
class QTreeWidget;
class QTreeWidgetItem;

namespace tervane {

class TAlarmUnitV4;
class TInUnitV4;
class TMainDBParamsV4;
class TMeasureLog;
class TMessageTarget;
class TOutUnitV4;
class TUnitListV4;
class TUnitV4;

// The tree of the devices of a list, with their channels, outputs and alarm
// outputs under them. Each node's data is the model object it stands for.
class TinstDevFr : public QWidget {
    Q_OBJECT
  public:
    explicit TinstDevFr(QWidget* parent = nullptr);

    void Localize() {}
    // Null: the tree keeps its nodes. Else the tree follows the list in
    // order, reusing the nodes of the objects it already shows.
    void SetUnitList(TUnitListV4* list);
    void UpdateSelection();

    TUnitListV4* UnitList() const { return list_; }
    TUnitV4* SelectedDevice() const { return device_; }
    TInUnitV4* SelectedInput() const { return input_; }
    TOutUnitV4* SelectedOutput() const { return output_; }
    TAlarmUnitV4* SelectedAlarmOutput() const { return alarmOutput_; }
    // The node showing an object, nullptr when none.
    QTreeWidgetItem* FindNode(const void* object) const;
    static const void* NodeObject(const QTreeWidgetItem* node);

    QLabel* InstalledDevLabel;
    QTreeWidget* TreeView;

  signals:
    // The tree's selected node changed.
    void TreeViewChange();

  private:
    void SyncChildren(QTreeWidgetItem* deviceNode, const TUnitV4* device);

    TUnitListV4* list_ = nullptr;  // not owned
    TUnitV4* device_ = nullptr;
    TInUnitV4* input_ = nullptr;
    TOutUnitV4* output_ = nullptr;
    TAlarmUnitV4* alarmOutput_ = nullptr;
};

// The device tree beside the property page.
class TdevConfigFr : public QWidget {
    Q_OBJECT
  public:
    explicit TdevConfigFr(QWidget* parent = nullptr);

    virtual void Refresh();
    virtual void RefreshTree();
    virtual void SetMeasureLog(TMeasureLog* measureLog);

    void Localize();
    // selector 0: the live device list; else the installation (scan) list.
    void SetParams(TMainDBParamsV4* mainDB, std::int32_t selector);
    void UpdateButtons();
    void instDevFrTreeViewChange();
    void NewButtonClick();
    void DelButtonClick();
    void btnEnableClick();
    void mniAddClick() { NewButtonClick(); }
    void mniRemoveClick() { DelButtonClick(); }
    void mniEnableClick() { btnEnableClick(); }

    // Opens the installation wizard through the measurement log.
    void SetInstallStarter(std::function<void()> start) { startInstall_ = std::move(start); }
    void SetMainWindow(TMessageTarget* target) { mainWindow_ = target; }
    void SetAdvanced(std::int32_t on) { advanced_ = on; }
    std::int32_t Advanced() const { return advanced_; }
    TMeasureLog* MeasureLog() const { return measureLog_; }

    TDevSetFr* DevSetFr;
    QSplitter* Splitter;
    QWidget* Panel1;
    TinstDevFr* instDevFr;
    QWidget* AdvConfPanel;
    QPushButton* NewButton;
    QPushButton* DelButton;
    QPushButton* btnEnable;
    QMenu* pmDevices;
    QAction* mniAdd;
    QAction* mniRemove;
    QAction* mniEnable;

  private:
    void ShowPopup(const QPoint& position);
    TMessageTarget* MainWindow() const;

    TMainDBParamsV4* mainDB_ = nullptr;  // not owned
    std::int32_t selector_ = 0;
    // The live list the tree's nodes point into, kept until the next refresh.
    std::shared_ptr<TUnitListV4> shownUnits_;
    TMeasureLog* measureLog_ = nullptr;  // not owned
    std::int32_t advanced_ = 0;
    std::function<void()> startInstall_;
    TMessageTarget* mainWindow_ = nullptr;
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
    void devConfigFrDelButtonClick();

    QLabel* RegistratorLabel;
    TdevConfigFr* devConfigFr;

  private:
    TMainDBParamsV4* mainDB_ = nullptr;  // not owned
};

}  // namespace tervane

#pragma once

#include <QAction>
#include <QPoint>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>

#include "panels/VisObjects.h"
#include "views/currFrame.h"

class QActionGroup;
class QCheckBox;
class QHBoxLayout;
class QLabel;
class QMenu;
class QScrollArea;
class QSplitter;
class QTimeEdit;
class QToolBar;
class QToolButton;

namespace tervane {

class TinUnitListViewFr;

// The small tool-bar LED that blinks on every asking tick.
class TAskLed : public QWidget {
  public:
    explicit TAskLed(QWidget* parent);
    bool Checked() const { return checked_; }
    void SetChecked(bool on);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    bool checked_ = false;
};

// The panel surface: the scroll box's content, as large as its objects
// reach (and at least the visible area).
class TPanelSurface : public QWidget {
    Q_OBJECT
  public:
    explicit TPanelSurface(QWidget* parent);
    void FitContent(const QSize& viewport);
};

// The visual panel editor and viewer on the current-values page.
class TVisualFrame : public QWidget, public TCurrentPanelLink, public TPanelFrameHooks {
    Q_OBJECT
  public:
    // The recently used panel files are kept here.
    static constexpr const char* kMruKey = "\\SOFTWARE\\Tervane_Soft\\vizMesh";
    static constexpr const char* kMruSection = "TVP_FILES";
    static constexpr int kMruMax = 10;

    explicit TVisualFrame(QWidget* parent = nullptr);
    ~TVisualFrame() override;

    virtual void SetEditMode(bool editMode);
    virtual void ArrangeToolbars();
    virtual void SetShown(bool shown);

    // TCurrentPanelLink
    void SetCurrMeasList(TcurrMeasList* rows) override;
    void UpdateChannelIndicators(std::int32_t channelNumber) override;
    void RefreshChannelList(TMainDBParamsV4* root) override;

    // TPanelFrameHooks
    void UpdateSaveButton() override;
    bool LoadBackgroundImage(const QString& path) override;
    void ClearBackgroundImage() override;
    void ShowAskingInterval(std::int32_t seconds) override;
    void ShowFileName(const QString& text) override;
    std::int32_t DraggedChannel(QObject* dragSource) override;
    void IndicatorContextPopup(TIndicatorObj* indicator, const QPoint& globalPos) override;
    void ShapeContextPopup(TShapeObj* shape, const QPoint& globalPos) override;

    void DisableSaveButton();
    void BackgroundChanged(TVisConfig* config, const QString& path);
    bool OpenFile(const QString& path);

    // Injected: the -HSL switch (no 5 s minimum), the grid step of the
    // settings, where "CurrentTVPFile" is stored, what an asking tick asks.
    void SetHighSpeedLog(bool on) { highSpeedLog_ = on; }
    void SetGridStep(int step) { config_->SetGridStep(step); }
    void SetCurrentFileStore(std::function<void(const QString&)> store);
    void SetAskingTickAction(std::function<void()> action) { askingTick_ = std::move(action); }
    // Opens the settings dialog of an indicator or a shape; true on OK.
    void SetIndicatorSettingsDialog(std::function<bool(TIndicatorObj*)> dialog) {
        indicatorSettings_ = std::move(dialog);
    }
    void SetShapeSettingsDialog(std::function<bool(TShapeObj*)> dialog) {
        shapeSettings_ = std::move(dialog);
    }

    TVisConfig& Config() { return *config_; }
    QStringList RecentFiles() const { return recent_; }
    void AddRecentFile(const QString& path);
    void StoreRecentFiles() const;
    void RestoreRecentFiles();

    // Handlers (public for the main window's and the tests' use).
    void tbtnOpenClick();
    void tbtnSaveClick();
    void tbtnSaveAsClick();
    void tbtnOpenPlanClick();
    void tbtnClearPlanClick();
    void tbtnRemoveAllObjectsClick();
    void tbtnResetMinMaxClick();
    void mruOpenClick(const QString& path);
    // A drop of a channel at (x, y) of the visible area.
    void DropChannel(std::int32_t channel, const QPoint& at);
    void SurfaceMouseDown(Qt::MouseButton button, const QPoint& at, const QPoint& globalPos);
    void SurfaceMouseMove(Qt::MouseButtons buttons, const QPoint& globalPos);
    void SurfaceMouseUp();
    void switchAskIndicatorsOn();
    void switchAskIndicatorsOff();
    void dtpAskIndicatorsChange();
    void tmrAskIndicatorsTimer();
    // Checks the tool: 0 arrow, 1 label, 2 rectangle ... 7 star.
    void SelectTool(int tool);
    int SelectedTool() const;

    // Components the tests and the main window look at.
    TinUnitListViewFr* inUnitListViewFr = nullptr;
    QWidget* pnlDevices = nullptr;
    QToolBar* tlbObjects = nullptr;
    QToolBar* tlbFile = nullptr;
    QToolBar* tlbFileSimple = nullptr;
    QWidget* pnlAskingDevices = nullptr;
    QToolBar* tlbIndManagement = nullptr;
    QHBoxLayout* cbarIndicators = nullptr;  // file and object tools
    QHBoxLayout* cbarAsking = nullptr;      // asking and indicator commands
    QScrollArea* scrlboxIndicArea = nullptr;
    TPanelSurface* surface = nullptr;
    QLabel* imgPlan = nullptr;
    QLabel* pnlFileName = nullptr;
    QMenu* pmAbIndicator = nullptr;
    QMenu* pmShape = nullptr;
    QMenu* mruMenu = nullptr;
    QTimeEdit* dtpAskIndicators = nullptr;
    QCheckBox* switchAskIndicators = nullptr;
    TAskLed* ledAskIndicators = nullptr;
    QTimer tmrAskIndicators;
    QAction* tbtnSave = nullptr;
    QAction* tbtnClearPlan = nullptr;
    QAction* tbtnResetMinMax = nullptr;
    QAction* mniAbIndChangeType = nullptr;
    QAction* mniAbIndOrientation = nullptr;
    QAction* mniAbIndAngle = nullptr;
    QAction* mniAbIndRemove = nullptr;
    QAction* mniAbIndZAxis = nullptr;
    QAction* mniAbIndSettings = nullptr;
    QAction* mniShapeShape = nullptr;
    QAction* mniShapeRemove = nullptr;
    QAction* mniShapeZAxis = nullptr;
    QAction* mniShapeSettings = nullptr;

    // The popup commands on the selected object.
    void ChangeSelectedKind(int command);
    void RemoveSelectedIndicator();
    void SendSelectedToBack(bool indicator);
    void BringSelectedToFront(bool indicator);
    void SetSelectedShapeType(int tool);
    void RemoveSelectedShape();
    // The menu as the last popup prepared it (the tests look at it).
    void PrepareIndicatorPopup(TIndicatorObj* indicator);
    // false when the popup is suppressed (view mode).
    bool PrepareShapePopup(TShapeObj* shape);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void CreateComponents();
    QMenu* CreateIndicatorMenu();
    QMenu* CreateShapeMenu();
    void RefreshMruMenu();

    std::unique_ptr<TVisConfig> config_;
    QStringList recent_;
    QList<QAction*> toolActions_;
    QActionGroup* toolGroup_ = nullptr;
    QList<QAction*> typeItems_;    // Meter, Bar, Tank, Thermometer, Circle, Value, Time, LED
    QList<QAction*> orientItems_;  // Vertical, Horizontal
    QList<QAction*> angleItems_;   // 120, 180, 270
    QList<QAction*> shapeTypeItems_;
    QAction* tbtnOpenPlan = nullptr;
    QAction* tbtnRemoveAllObjects = nullptr;
    QPoint panCursor_;
    QPoint panScroll_;
    bool panning_ = false;
    bool highSpeedLog_ = false;
    std::function<void()> askingTick_;
    std::function<void(const QString&)> currentFileStore_;
    std::function<bool(TIndicatorObj*)> indicatorSettings_;
    std::function<bool(TShapeObj*)> shapeSettings_;
};

}  // namespace tervane

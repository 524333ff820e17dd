#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "core/common/DateTimeCodec.h"
#include "panels/PanelFile.h"
#include "views/CurrTableGen.h"

class QMenu;
class QScrollArea;

namespace tervane {

struct alarmRec;
class TIndicatorObj;
class TIndicatorsList;
class TResizingNodes;
class TShapeObj;
class TShapesList;
class TVisConfig;

// What a panel document asks of the frame that shows it. The frame
// implements it; tests may use a plain one.
class TPanelFrameHooks {
  public:
    virtual ~TPanelFrameHooks() = default;
    // Save enabled exactly when the document has a current file.
    virtual void UpdateSaveButton() = 0;
    // Shows the picture of a regular file as the background; false when it
    // cannot be opened.
    virtual bool LoadBackgroundImage(const QString& path) = 0;
    // No picture, 10 x 10, "Clear background image" disabled.
    virtual void ClearBackgroundImage() = 0;
    // The interval picker shows this many seconds (values below 1 s leave it).
    virtual void ShowAskingInterval(std::int32_t seconds) = 0;
    virtual void ShowFileName(const QString& text) = 0;
    // The owner of a channel dropped from the channel list: its number, or
    // -1 when no channel is selected in the list the drag came from.
    virtual std::int32_t DraggedChannel(QObject* dragSource) = 0;
    virtual void IndicatorContextPopup(TIndicatorObj* indicator, const QPoint& globalPos) = 0;
    virtual void ShapeContextPopup(TShapeObj* shape, const QPoint& globalPos) = 0;
};

// What an indicator keeps of its channel. Rows are copies, rebuilt by the
// worker, so the indicator holds the channel's number and these values,
// never a pointer into the rows.
struct TChannelInfo {
    std::int32_t number = -1;
    QString name;
    QString unit;
    std::int32_t divisor = 100;
    double min = 0;
    double max = 0;
};

// The common properties carried from an indicator's old control to its new
// one when its kind changes.
struct TCommPropsR {
    int Left = 0;
    int Top = 0;
    QWidget* Parent = nullptr;
    float LimitLower = 0;
    float LimitUpper = 0;
    float Max = 0;
    TDateTime MaxDateTime = 0;
    float Min = 0;
    TDateTime MinDateTime = 0;
    float ValueFrom = 0;
    float ValueTo = 0;
    QString ValueUnit;
    QMenu* PopupMenu = nullptr;
    QString Name;
    double Value = 0;
    QString ValueFormat;
};

// A dotted frame around an object while it is moved; lets the mouse through.
class TSelectionFrame : public QWidget {
  public:
    explicit TSelectionFrame(QWidget* parent);

  protected:
    void paintEvent(QPaintEvent* event) override;
};

// The base of panel objects: the mouse state of the control it stands for.
// Lives on the GUI thread, like the whole panel.
class TObjVis : public QObject {
    Q_OBJECT
  public:
    ~TObjVis() override;

    bool hovered = false;
    bool dragging = false;
    QPoint pressPoint;  // screen
    int grabX = 0;
    int grabY = 0;
    TObjType kind = otNONE;
    bool moved = false;

    virtual QWidget* Control() const = 0;
    virtual TVisConfig* Config() const = 0;
    QWidget* ParentSurface() const { return parent_; }
    TSelectionFrame* SelectionFrame() const { return selectionFrame_.data(); }

    virtual void MouseEnter(QWidget* control);
    virtual void MouseDown(QWidget* control, Qt::MouseButton button,
                           Qt::KeyboardModifiers modifiers, const QPoint& globalPos);
    virtual void MouseMove(QWidget* control, Qt::KeyboardModifiers modifiers,
                           const QPoint& globalPos);
    virtual void MouseUp(QWidget* control, Qt::MouseButton button, Qt::KeyboardModifiers modifiers,
                         const QPoint& globalPos);
    void MouseLeave();
    void NotifyModified();

  protected:
    explicit TObjVis(QWidget* parent) : parent_(parent) {}
    // Routes the control's events to the operations above.
    bool eventFilter(QObject* watched, QEvent* event) override;
    virtual void ContextPopup(const QPoint& globalPos) = 0;
    virtual bool AcceptsDrag(QObject*) const { return false; }
    virtual void DragDrop(QObject*) {}
    // The name part of the hover text; none for labels and shapes.
    virtual std::optional<QString> HoverName() const { return std::nullopt; }

    QWidget* parent_;  // the surface; not owned
    QPointer<TSelectionFrame> selectionFrame_;
};

// An indicator on the panel, bound to a channel's current-values row.
class TIndicatorObj : public TObjVis {
    Q_OBJECT
  public:
    // Throws std::invalid_argument for a kind without an indicator control.
    TIndicatorObj(QWidget* parent, bool firstBind, TObjType kind, bool hooks,
                  std::optional<TcurrTableData> row, TVisConfig* config = nullptr);
    ~TIndicatorObj() override;

    bool firstBind = false;
    TCommPropsR commonProps;
    bool resetPending = false;
    TIndicatorsList* list = nullptr;  // none for the dialogs' preview copies
    double LimitSectorPercent = 0;

    QWidget* Control() const override { return control_.data(); }
    TVisConfig* Config() const override { return config_; }
    // The channel the indicator is bound to; also kept, unbound, when the
    // channel has no row, so that it is written back.
    std::int32_t ChannelNumber() const { return channel_.number; }
    bool IsBound() const { return bound_; }
    const TChannelInfo& Channel() const { return channel_; }

    void CreateControl(TObjType kind, bool hooks);
    void Recreate();
    void ChangeKind(TObjType kind);
    void ApplyChannel();
    // Stores the row's channel (nullopt: unbound), then ApplyChannel.
    void BindRow(const std::optional<TcurrTableData>& row);
    // Only the number: the indicator waits unbound for its channel's row.
    void SetChannelNumber(std::int32_t number);

    void SaveCommonProps(QWidget* control, TCommPropsR& props) const;
    void ApplyCommonProps(const TCommPropsR& props, QWidget* control);
    // Throws std::runtime_error without an old or a new control.
    void CopyCommonProps(QWidget* oldControl, QWidget* newControl, TCommPropsR& props);
    void StoreCommonProps();

    void ApplyScale();
    // The border k of the first colour sector on the 0..1000 scale for p
    // percent: the outer sectors cover what lies beyond MIN and MAX.
    static int SectorBorder(double percent);
    // A double in single precision, saturated; 0 for no number.
    static float ToSingle(double value);
    void ShowValue(const TcurrTableData& row);
    void ResetMinMax();

  protected:
    void ContextPopup(const QPoint& globalPos) override;
    bool AcceptsDrag(QObject* source) const override;
    void DragDrop(QObject* source) override;
    std::optional<QString> HoverName() const override;

  public:
    void MouseEnter(QWidget* control) override;
    void MouseDown(QWidget* control, Qt::MouseButton button, Qt::KeyboardModifiers modifiers,
                   const QPoint& globalPos) override;

  private:
    void DeleteControl(QWidget* control);

    QPointer<QWidget> control_;
    TVisConfig* config_;  // not owned
    TChannelInfo channel_;
    bool bound_ = false;
    bool hooks_ = false;
};

// A text label or a drawn shape (TAdvShape).
class TShapeObj : public TObjVis {
    Q_OBJECT
  public:
    // Throws std::invalid_argument for a kind other than otLabel and otShape.
    TShapeObj(QWidget* parent, TObjType kind, bool hooks, TVisConfig* config = nullptr);
    ~TShapeObj() override;

    TShapesList* list = nullptr;

    QWidget* Control() const override { return control_.data(); }
    TVisConfig* Config() const override { return config_; }
    void CreateControl(TObjType kind, bool hooks);

    void MouseEnter(QWidget* control) override;
    void MouseDown(QWidget* control, Qt::MouseButton button, Qt::KeyboardModifiers modifiers,
                   const QPoint& globalPos) override;
    void MouseMove(QWidget* control, Qt::KeyboardModifiers modifiers,
                   const QPoint& globalPos) override;
    void MouseUp(QWidget* control, Qt::MouseButton button, Qt::KeyboardModifiers modifiers,
                 const QPoint& globalPos) override;

  protected:
    void ContextPopup(const QPoint& globalPos) override;

  private:
    QPointer<QWidget> control_;
    TVisConfig* config_;  // not owned
};

// An owning list of panel objects on one surface.
class TObjVisList {
  public:
    explicit TObjVisList(QWidget* surface) : parent_(surface) {}
    virtual ~TObjVisList() = default;

    int Count() const { return int(items_.size()); }
    TObjVis* At(int index) const { return items_[std::size_t(index)].get(); }
    void Remove(TObjVis* object);
    virtual void Clear();
    // Stacking order of the surface's children, back to front.
    void SortByZOrder();
    int IndexOfControl(const QWidget* control) const;
    void ResetMinMax();

    QWidget* Parent() const { return parent_; }
    QMenu* PopupMenu() const { return popupMenu_; }
    void SetPopupMenu(QMenu* menu) { popupMenu_ = menu; }

  protected:
    void Append(std::unique_ptr<TObjVis> object) {
        items_.push_back(std::move(object));
        ++revision_;
    }
    virtual void Forget(TObjVis*) {}

    std::vector<std::unique_ptr<TObjVis>> items_;
    std::uint64_t revision_ = 0;  // grows with every change of the objects or their order
    QWidget* parent_;             // not owned
    QMenu* popupMenu_ = nullptr;  // not owned
};

struct TIndicatorPlace {
    std::int32_t channel = -1;
    int x = 0;
    int y = 0;
    TObjType kind = otVMeter;
};

class TIndicatorsList : public TObjVisList {
  public:
    TIndicatorsList(QWidget* surface, TVisConfig* config) : TObjVisList(surface), config_(config) {}

    TIndicatorObj* Indicator(int index) const { return static_cast<TIndicatorObj*>(At(index)); }
    // nullptr when the channel has no row (no row list: none either).
    TIndicatorObj* AddIndicator(QWidget* parent, const TIndicatorPlace& place, bool centre);
    // The file reader's form: a channel without a row still gets its
    // indicator, unbound, so that it is kept and written back.
    TIndicatorObj* AddIndicatorKeepChannel(QWidget* parent, const TIndicatorPlace& place);
    // Every indicator bound to the channel, in list order (not owned).
    std::vector<TIndicatorObj*> FindByChannel(std::int32_t channel) const;
    // An indicator's channel or binding changed: the channel index is stale.
    void ChannelsChanged() { ++revision_; }
    // Also after a rebuild of the same list: every indicator's row is re-found.
    void SetCurrMeasList(TcurrMeasList* rows);
    TcurrMeasList* CurrMeasList() const { return rows_; }
    void RebindRows();
    void Clear() override;

    TIndicatorObj* selected = nullptr;  // not owned

  protected:
    void Forget(TObjVis* object) override {
        if (object == selected) selected = nullptr;
    }

  private:
    TIndicatorObj* Place(std::unique_ptr<TIndicatorObj> indicator, const TIndicatorPlace& place,
                         bool centre);

    TVisConfig* config_;
    TcurrMeasList* rows_ = nullptr;  // not owned: the worker's
    // The bound indicators by channel, rebuilt when the revision moved on,
    // so a value finds its indicators without a scan of the whole panel.
    mutable std::unordered_map<std::int32_t, std::vector<TIndicatorObj*>> byChannel_;
    mutable std::uint64_t indexedRevision_ = ~std::uint64_t(0);
};

struct TShapePlace {
    int x = 0;
    int y = 0;
    TObjType kind = otShape;
};

class TShapesList : public TObjVisList {
  public:
    TShapesList(QWidget* surface, TVisConfig* config) : TObjVisList(surface), config_(config) {}

    TShapeObj* Shape(int index) const { return static_cast<TShapeObj*>(At(index)); }
    TShapeObj* AddShape(QWidget* parent, const TShapePlace& place, bool clamp);
    void Clear() override;

    TShapeObj* selected = nullptr;  // not owned

  protected:
    void Forget(TObjVis* object) override {
        if (object == selected) selected = nullptr;
    }

  private:
    TVisConfig* config_;
};

// The panel document: the objects on one surface and the panel's settings.
// One per panel frame; GUI thread only.
class TVisConfig {
  public:
    // surface: the scroll box's content widget, parent of every control.
    TVisConfig(QScrollArea* scrollBox, QWidget* surface, TPanelFrameHooks* frame = nullptr);
    ~TVisConfig();
    TVisConfig(const TVisConfig&) = delete;
    TVisConfig& operator=(const TVisConfig&) = delete;

    QScrollArea* ScrollBox() const { return scrollBox_; }
    QWidget* Surface() const { return surface_; }
    TPanelFrameHooks* Frame() const { return frame_; }
    TIndicatorsList& Indicators() { return *indicators_; }
    TShapesList& Shapes() { return *shapes_; }
    TResizingNodes& Nodes() { return *nodes_; }

    const QString& BackgroundPath() const { return backgroundPath_; }
    void SetBackgroundPath(const QString& path);
    std::function<void(TVisConfig*, const QString&)> onBackgroundChanged;
    // A file was read or written: the frame stores it as "CurrentTVPFile".
    std::function<void(const QString&)> onCurrentFileStored;
    const QString& CurrentFile() const { return currentFile_; }
    const QString& FileInProgress() const { return fileInProgress_; }
    bool EditMode() const { return editMode_; }
    void SetEditMode(bool flag) { editMode_ = flag; }
    std::int32_t AskingInterval() const { return askingInterval_; }
    void SetAskingInterval(std::int32_t seconds);
    void SetIndicatorMenu(QMenu* menu) { indicators_->SetPopupMenu(menu); }
    void SetShapeMenu(QMenu* menu) { shapes_->SetPopupMenu(menu); }
    // The grid step of the settings; below 1 the step is 5.
    void SetGridStep(int step) { gridStep_ = step; }
    int GridStep() const { return gridStep_ < 1 ? 5 : gridStep_; }

    // The content offset of the surface: the scroll positions.
    QPoint ScrollPos() const;

    // 0 when written; -1 with a reason, leaving the current file as it was.
    [[nodiscard]] int SaveToFile(const QString& path, QString* error = nullptr);
    TPanelFileData BuildXML();
    // 0 when read, -1 when the file does not exist (rows re-found), -2 when
    // it cannot be read or is no panel document (the panel stays as it was).
    int LoadFromFile(const QString& path, QString* error = nullptr);
    void ReadXML(const TPanelFileData& data);

    void WriteIndicatorSettings(TIndicatorObj* indicator, TPanelObjRec& rec) const;
    void ReadIndicatorSettings(const TPanelObjRec& rec, TIndicatorObj* indicator) const;
    void WriteShapeSettings(TShapeObj* shape, TPanelObjRec& rec) const;
    void ReadShapeSettings(const TPanelObjRec& rec, TShapeObj* shape) const;

    // The hover text last posted to the status bar.
    const QString& HoverText() const { return hoverText_; }
    void PostHoverText(const QString& text);
    // The pointer left the panel, or the panel's page went away.
    void ClearHoverText();

  private:
    QScrollArea* scrollBox_;   // not owned
    QWidget* surface_;         // not owned
    TPanelFrameHooks* frame_;  // not owned
    QString backgroundPath_;
    QString currentFile_;
    QString fileInProgress_;
    bool editMode_ = false;
    std::int32_t askingInterval_ = 0;
    int gridStep_ = 0;
    QString hoverText_;
    alarmRec* hoverItem_ = nullptr;  // the status log's, freed with the document
    std::unique_ptr<TIndicatorsList> indicators_;
    std::unique_ptr<TShapesList> shapes_;
    std::unique_ptr<TResizingNodes> nodes_;
};

}  // namespace tervane

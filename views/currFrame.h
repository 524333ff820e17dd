#pragma once

#include <QAbstractTableModel>
#include <QLocale>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

#include "core/common/DateTimeCodec.h"
#include "views/CurrTableGen.h"
#include "views/MeasRec.h"
#include "views/SelectedTextDelegate.h"

class QCheckBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QPushButton;
class QSplitter;
class QTabWidget;
class QTableView;
class QTimeEdit;

namespace tervane {

class TChartView;
class TCurrChartThr;
class TMainDBParamsV4;
class TgroupTreeFr;
class TinUnitListViewFr;
class TperiodCB;

// What the current-values page hands on to the visual panel on its tab. The
// panel frame implements it; the page finds it in the frame it is given.
class TCurrentPanelLink {
  public:
    virtual ~TCurrentPanelLink() = default;
    // The worker's rows (again after every rebuild of them), or nullptr when
    // they are withdrawn.
    virtual void SetCurrMeasList(TcurrMeasList* rows) = 0;
    // The row of this channel has new values.
    virtual void UpdateChannelIndicators(std::int32_t channelNumber) = 0;
    // The devices changed: refill the panel's channel list.
    virtual void RefreshChannelList(TMainDBParamsV4* root) = 0;
};

// The current-values table: a copy of the worker's rows, refreshed on the
// GUI thread when the worker reports changed rows.
class TCurrTableModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    enum : int { kColumns = 6 };

    explicit TCurrTableModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The worker's row list (nullptr: none; the table empties).
    void SetSource(TcurrMeasList* rows);
    TcurrMeasList* Source() const { return source_; }
    // Row count := the number of rows; every row copied anew.
    void ReloadAll();
    // Copies the rows of these channels again.
    void RefreshRows(const std::vector<std::int32_t>& channelNumbers);
    bool RowAt(int row, TcurrTableData& out) const;
    void Localize();

    // The text and the flag colour of a cell (an invalid colour: none).
    static QString CellText(const TcurrTableData& row, int column, const QLocale& locale);
    static QColor CellTextColour(const TcurrTableData& row, int column);
    static QColor ColumnBackground(int column);

  private:
    TcurrMeasList* source_ = nullptr;  // not owned: the worker's
    std::vector<TcurrTableData> rows_;
    std::unordered_map<std::int32_t, int> positions_;
    QStringList captions_;
    QLocale locale_;
};

// The device error list: a copy of the worker's error rows, taken again when
// they changed.
class TErrorListModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    enum : int { kColumns = 5 };
    // The name and description of an alarm; false when there is no alarm
    // with that id.
    using AlarmTexts = std::function<bool(std::int32_t id, QString& name, QString& desc)>;

    explicit TErrorListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The worker whose error rows are shown (nullptr: none).
    void SetWorker(TCurrChartThr* worker);
    void SetAlarmTexts(AlarmTexts texts) { alarmTexts_ = std::move(texts); }
    // Without AlarmTexts an alarm the root's definitions know shows its id.
    void SetRoot(const TMainDBParamsV4* root) { root_ = root; }
    // Takes the rows again when they changed; true when it did.
    bool Refresh();
    void Localize();
    bool RowAt(int row, TErrorTableRow& out) const;

    QString CellText(const TErrorTableRow& row, int column) const;
    // The text of column 4; false when the channel has no alarms for the code.
    bool AssignedEvents(const TErrorTableRow& row, QString& text) const;

  private:
    bool Active() const;

    TCurrChartThr* worker_ = nullptr;        // not owned
    const TMainDBParamsV4* root_ = nullptr;  // not owned
    std::vector<TErrorTableRow> rows_;
    std::uint64_t version_ = ~std::uint64_t(0);
    AlarmTexts alarmTexts_;
    QStringList captions_;
};

// The current-values page: the table, the history chart, the visual panel
// and the device errors, each on its own tab. It measures nothing itself:
// the worker fills the rows, the chart model and the error rows; the page
// shows copies of them and passes the operator's choices back.
class TCurrentFrame : public QWidget {
    Q_OBJECT
  public:
    // How often the error list looks for closed or new rows.
    static constexpr int kErrorPollMs = 250;

    explicit TCurrentFrame(QWidget* parent = nullptr);
    ~TCurrentFrame() override;

    // Handlers the main window calls.
    virtual void Localize();
    virtual void SetMainDB(TMainDBParamsV4* mainDB);
    // nullptr: the worker is going away; the page lets go of it.
    virtual void SetChartThread(TCurrChartThr* chartThread);
    virtual void HandleTableUpdate(std::intptr_t wParam, std::intptr_t lParam);
    virtual void HandleChartProgress(std::intptr_t wParam, std::intptr_t lParam);
    virtual void ShowErrorsPage();
    virtual void RefreshChannelLists();
    virtual void RefreshGroupTree();
    virtual void MeasureButtonClick();
    // The visual panel frame is made by the main window and lives on TabSheet4.
    virtual void PlaceVisualFrame(QWidget* visualFrame);

    // What the hidden "Measure" and "Confirm" buttons do, given by the main
    // window (the measurement log and the alarm definitions live above).
    void SetMeasureAction(std::function<void(bool saveToDB)> action);
    void SetConfirmAlarmsAction(std::function<void()> action);
    void SetAlarmTexts(TErrorListModel::AlarmTexts texts);
    void SetPanelLink(TCurrentPanelLink* link);

    // Requests to the worker.
    void RefreshChart();
    void SelectByActiveTab();
    void SetSelection(int kind);
    void GroupChanged();
    void ChannelChanged();

    // Control events.
    void GenChartClick();
    void periodCBChange();
    void CurrentPageControlChange();
    void groupTreeFrTreeVChange();
    void inUnitListViewFrListVChange();
    void CurrentChartZoom();
    void CurrentChartUndoZoom();
    void Splitter1Moved();
    void GenTableClick();
    void PrevBeginDateChange();
    void PrevBeginTimeChange();
    void GenErrorsClick();
    void ConfirmAlarmBTClick();
    void PrevOndoZoomClick();

    TMainDBParamsV4* MainDB() const { return mainDB_; }
    TCurrChartThr* ChartThread() const { return chartThr_; }
    TcurrMeasList* Rows() const { return rows_; }
    int SelectionKind() const { return selectionKind_; }
    TCurrTableModel* TableModel() const { return tableModel_; }
    TErrorListModel* ErrorModel() const { return errorModel_; }

    // The page's components.
    QTabWidget* CurrPageControl;
    QWidget* TabSheet1;  // "Table"
    QWidget* TabSheet2;  // "Graph"
    QWidget* TabSheet4;  // "VizMesh"
    QWidget* TabSheet3;  // "Device Info"

    QGroupBox* FromBox;
    QDateEdit* PrevBeginDate;
    QTimeEdit* PrevBeginTime;
    QPushButton* GenTable;
    QGroupBox* ToBox;
    QDateEdit* PrevEndDate;
    QTimeEdit* PrevEndTime;
    QGroupBox* grpMeasure;
    QPushButton* MeasureButton;
    QCheckBox* chbSaveToDB;
    QTableView* VST;

    QSplitter* Splitter1;
    QWidget* ChartPanel;
    TChartView* CurrentChart;
    QPushButton* PrevOndoZoom;
    QWidget* Panel2;
    QTabWidget* CurrentPageControl;
    QWidget* GroupsTabSheet;
    QWidget* InUnitsTabSheet;
    TgroupTreeFr* groupTreeFr;
    TinUnitListViewFr* inUnitListViewFr;
    QLabel* PeriodLabel;
    TperiodCB* periodCB;
    QPushButton* GenChart;

    QGroupBox* FromBox3;
    QDateEdit* PrevBeginDate3;
    QTimeEdit* PrevBeginTime3;
    QGroupBox* ToBox3;
    QDateEdit* PrevEndDate3;
    QTimeEdit* PrevEndTime3;
    QPushButton* GenErrors;
    QCheckBox* DontShowErrorsCB;
    QPushButton* ConfirmAlarmBT;
    QTableView* errorVST;

  signals:
    // The hidden "Measure" button was pressed (the main window's handler
    // calls MeasureButtonClick).
    void MeasureButtonClicked();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    // Column 0 at its designed width, the value columns sharing the rest.
    void ApplyTableColumns();
    void BuildTableTab();
    void BuildGraphTab();
    void BuildErrorsTab();
    void SetPickersToNow();
    void SetEndPickers(QDateEdit* date, QTimeEdit* time, std::intptr_t secondsOfDay);
    void ApplyChangedRows();
    void FrameResize();

    TMainDBParamsV4* mainDB_ = nullptr;   // not owned
    TCurrChartThr* chartThr_ = nullptr;   // not owned
    TcurrMeasList* rows_ = nullptr;       // not owned: the worker's
    TCurrentPanelLink* panel_ = nullptr;  // not owned
    int selectionKind_ = 0;
    TCurrTableModel* tableModel_;
    TErrorListModel* errorModel_;
    QTimer errorPoll_;
    std::function<void(bool)> measureAction_;
    std::function<void()> confirmAlarms_;
};

}  // namespace tervane

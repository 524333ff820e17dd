#pragma once

#include <QAbstractTableModel>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <vector>

#include <qcustomplot.h>

class QCheckBox;
class QDateEdit;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QTabWidget;
class QTableView;
class QTimeEdit;
class QToolButton;

namespace tervane {

class TChartView;
class TMainDBParamsV4;
class TPrintRep;
class TReportThr;
class TgroupTreeFr;
class TinUnitListViewFr;

// The report table: rows are the records of the table's spool file, read
// only when a cell is asked for. The row count changes only on the GUI
// thread, and only when the report thread announces the table as ready.
class TReportTableModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Takes the columns and rows the thread laid out (thread may be null).
    void Load(TReportThr* thread);
    // No rows: the view is being rebuilt.
    void Unload();

  private:
    TReportThr* thread_ = nullptr;  // not owned
    QStringList titles_;
    int rows_ = 0;
};

// The reports page: a period and a group or channel in, a table or a graph out.
class TReportFrame : public QWidget {
    Q_OBJECT
  public:
    explicit TReportFrame(QWidget* parent = nullptr);
    ~TReportFrame() override;

    virtual void Localize();
    virtual void SetMainDB(TMainDBParamsV4* mainDB);
    virtual void SetReportThread(TReportThr* reportThread);
    virtual void RefreshChannelList();
    virtual void RefreshGroupTree();
    virtual void HandleReportProgress(std::intptr_t wParam, std::intptr_t lParam);

    // 1 on the channels tab, 0 on the groups tab.
    int GetReportMode() const;
    double GetStartDateTime() const;
    double GetEndDateTime() const;
    void MakeTable();
    void MakeGraph();

    TReportThr* ReportThread() const { return reportThread_; }
    TMainDBParamsV4* MainDB() const { return mainDB_; }
    TPrintRep* Printer() const { return printRep_.get(); }
    TReportTableModel* TableModel() const { return tableModel_; }
    int CursorSeriesIndex() const { return cursorSeries_; }

    // The index of the point of a series nearest to x (ties: the later
    // one); -1 without one. xs ascending.
    static int FindNearestPoint(const std::vector<double>& xs, double x);

    QTabWidget* ShowDataPageControl;
    QWidget* ShowTableSheet;  // "Table"
    QWidget* ShowGraphSheet;  // "Graph"
    QTabWidget* RepPageControl;
    QWidget* RepGroupTabSheet;
    QWidget* RepInUnitsTabSheet;
    TgroupTreeFr* groupTreeFr;
    TinUnitListViewFr* inUnitListViewFr;
    QLabel* TabPanel;  // the table tab's caption behind the table
    QLabel* TableLabel;
    QTableView* VST;
    QLabel* ChartPanel;  // the graph tab's caption behind the chart
    QLabel* ChartLabel;
    TChartView* ShowDataChart;
    QToolButton* DisplayOptionsBtn;  // opens and closes the "Display options" panel
    QWidget* DisplayOptionsPanel;
    QGroupBox* grpCustomBounds;
    QDoubleSpinBox* edtMinBound;
    QDoubleSpinBox* edtMaxBound;
    QPushButton* PrintRepBtn;
    QPushButton* ToFileBtn;
    QCheckBox* ShowCursorCB;
    QDateEdit* RepStartDate;
    QTimeEdit* RepStartTime;
    QDateEdit* RepEndDate;
    QTimeEdit* RepEndTime;
    QPushButton* RefreshRepBnt;

    // Handlers.
    void RefreshRepBntClick();
    void DisplayOptionsClick(bool open);
    void PrintRepBtnClick();
    void ToFileBtnClick();
    void ShowDataPageControlChange();
    void RepPageControlChange();
    void ShowDataChartZoom();
    void ShowDataChartUndoZoom();
    void ShowDataChartClick();
    // The value cursor: a cross at the nearest point of the cursor series
    // and a hint with its time and value. Returns the hint text (empty when
    // no cursor is shown).
    QString ShowDataChartMouseMove(const QPoint& position);
    void ClearCursor();
    void ShowDataChartMouseDown();
    void ShowDataChartMouseUp();
    void ShowDataChartAfterDraw();
    bool CursorDrawn() const { return crossV_ != nullptr && crossV_->visible(); }
    QColor CrossColour() const { return crossV_ ? crossV_->pen().color() : QColor(); }
    QLabel* HintWindow() const { return hint_; }
    void CustomBoundsClick(bool checked);
    void edtSetBoundChange(QDoubleSpinBox* edit);
    void edtMinBoundExit();
    void edtMaxBoundExit();

    // While a print runs: no new report, and Refresh, Print and Export are
    // disabled; afterwards they are as before.
    class PrintGuard {
      public:
        explicit PrintGuard(TReportFrame& page);
        ~PrintGuard();
        PrintGuard(const PrintGuard&) = delete;
        PrintGuard& operator=(const PrintGuard&) = delete;

      private:
        TReportFrame& page_;
        bool refresh_, print_, toFile_;
    };
    bool Printing() const { return printing_ > 0; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void SetPickersNow();
    // Columns as wide as their titles and texts need, sharing what is left
    // of the table's width.
    void FitTableColumns();
    void SpreadTableColumns();
    void RedrawCursorLayer();
    void UpdateButtons();
    void SetBoundsToAxis(double minimum, double maximum);
    QString SelectionLabel(double start, double end, bool& selected);

    TMainDBParamsV4* mainDB_ = nullptr;   // not owned
    TReportThr* reportThread_ = nullptr;  // not owned
    std::unique_ptr<TPrintRep> printRep_;
    TReportTableModel* tableModel_;
    int cursorSeries_ = 0;
    bool buttonDown_ = false;
    QLabel* fromLabel_ = nullptr;
    QLabel* toLabel_ = nullptr;
    QCPItemStraightLine* crossV_ = nullptr;  // owned by the chart
    QCPItemStraightLine* crossH_ = nullptr;  // owned by the chart
    QLabel* hint_ = nullptr;                 // owned by the chart
    int lastCrossX_ = -1;
    int lastCrossY_ = -1;
    bool drawingCursor_ = false;
    bool suppressBounds_ = false;
    int printing_ = 0;
    std::vector<int> neededWidths_;  // of the table's columns
};

}  // namespace tervane

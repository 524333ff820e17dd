#pragma once

#include <QString>
#include <QStringList>
#include <QVector>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "core/common/DateTimeCodec.h"
#include "core/model/DevListV4.h"
#include "platform/Events.h"
#include "platform/GuiDispatcher.h"
#include "platform/Thread.h"
#include "views/ChartFiller.h"
#include "views/ReportGen.h"
#include "views/measMemReader.h"

namespace tervane {

class ITcpClient;
class TGroup;
class TInUnitV4;
struct alarmRec;

// Report export and cell options (the settings' RepOptions bits).
enum : std::int32_t {
    RO_NO_RANGE_MARKS = 1,   // out-of-range values plain
    RO_NAN_FOR_ERRORS = 2,   // error and unknown cells as "NaN"
    RO_SPLIT_DATE_TIME = 4,  // date and time in two columns
};

// What one view (table or graph) was built from. Written by the report
// thread while the view is busy; read by the GUI while it is shown ready.
struct TReportView {
    std::uint8_t kind = 0;  // 0 group, 1 channel
    QString groupName;      // empty without a group
    QString channelName;    // empty without a channel
    bool hasGroup = false;
    bool hasChannel = false;
    std::atomic<bool> ready{false};
    QString fileName;
    TDateTime builtStart = 0;
    TDateTime builtEnd = 0;
};

// The worker behind the report page: asks its generator for the spool file
// of the requested table or graph, opens it, and lays out the table columns
// or fills the report chart model. It tells the main window of each view's
// state (UM_VIEW_STATE, page VIEW_PAGE_REPORT) synchronously, so the
// page hides a view before its file is replaced and shows it only once it
// is whole. It also gives the cell texts that the page, the printout and the
// export show.
//
// Threads: the page (GUI thread) writes the selection, periods and bounds
// (atomics, or under requestMutex_) and then sets a request flag; the thread
// copies them when it takes the request up. The table and graph files
// belong to the thread while their view is busy and are only read by the
// GUI while it is shown ready. Table columns and row count are written on
// the GUI thread only.
class TReportThr final : public TThread {
  public:
    // Status codes of the builds.
    enum : std::int32_t {
        SC_TABLE_STARTED = 0x1001,
        SC_TABLE_LOADED = 0x1003,
        SC_TABLE_STOPPED = 0x1004,
        SC_TABLE_DONE = 0x1005,
        SC_GRAPH_STARTED = 1,
        SC_GRAPH_ADDED = 3,
        SC_GRAPH_STOPPED = 4,
        SC_GRAPH_DONE = 5,
    };
    // How long one wait for the generator lasts before the stop flag is read.
    static constexpr int kWaitStepMs = 200;

    // mainWindow receives the view states and page notices (may be null);
    // client gives the server connection of the moment (see TReportGenTCP).
    // Start() runs the thread.
    TReportThr(TMainDBParamsV4* root, TMessageTarget* mainWindow,
               std::function<ITcpClient*()> client);
    // Stops the generator and the thread, waits for both, tells the main
    // window the thread is gone (UM_ATTACH_OBJECT AO_REPORT_THREAD, 0) and
    // deletes both spool files.
    ~TReportThr() override;

    // Page side (GUI thread).
    void SetTablePeriod(TDateTime start, TDateTime end);
    void SetGraphPeriod(TDateTime start, TDateTime end);
    // NaN: automatic.
    void SetCustomBounds(double minimum, double maximum);
    // Rescales the report chart automatically; the stored bounds stay.
    void ClearCustomBounds();
    void SetTableKind(std::uint8_t kind) { tableKind_ = kind; }
    void SetGraphKind(std::uint8_t kind) { graphKind_ = kind; }
    std::uint8_t TableKind() const { return tableKind_; }
    std::uint8_t GraphKind() const { return graphKind_; }
    // Kept by number and id, looked up again when the build starts.
    void SetSelectedChannel(const TInUnitV4* channel);
    void SetSelectedGroup(const TGroup* group);
    int RequestTable();
    int RequestGraph();
    // Ends the loop after the current build (a build waiting for data ends
    // within one wait step); the owner then waits for the thread.
    void Stop() { Terminate(); }
    void Terminate() override;

    // Cell texts.
    static std::int32_t StatusClass(std::int32_t status);
    // True when the cell is marked (out of range, error, unknown).
    static bool FormatValueCell(QString& text, const TInUnitV4* channel, double value,
                                std::int32_t status, bool quoted, std::int32_t options);
    // The same cell formatted once: `text` without the quotes the design
    // puts around marked texts, `designQuoted` whether it puts them there.
    // `decimals` as CellDecimals gives them, `point` the locale's separator.
    static bool FormatValueCellParts(QString& text, bool& designQuoted, const TInUnitV4* channel,
                                     int decimals, const QString& point, double value,
                                     std::int32_t status, std::int32_t options);
    static int CellDecimals(const TInUnitV4* channel);
    // A number with fixed decimals ("%.*f" as QString::asprintf writes it),
    // appended with the decimal separator given.
    static void AppendFixed(QString& text, double value, int decimals, const QString& point);
    static void ErrorCellText(const TInUnitV4* channel, std::int32_t status, QString& text);
    // -1 flagged or no sample, 0 plain.
    int FormatDataCell(QString& text, std::int32_t record, std::int32_t options, bool quoted,
                       std::int32_t column);
    int FormatDateCell(QString& text, std::int32_t record, QString separator);
    int HeaderCellText(QString& text, std::int32_t column);

    TmeasMemReader& TableFile() { return tableFile_; }
    TmeasMemReader& GraphFile() { return graphFile_; }
    const TReportView& Table() const { return table_; }
    const TReportView& Graph() const { return graph_; }
    TChartGen& Chart() { return chart_; }
    std::int32_t StatusCode() const { return statusCode_; }
    TReportGenTCP& Generator() { return *generator_; }
    double CustomMinimum() const;
    double CustomMaximum() const;

    // GUI thread: the table's column titles and widths and its row count, as
    // the last table build laid them out.
    const QStringList& TableColumnTitles() const { return columnTitles_; }
    const QVector<int>& TableColumnWidths() const { return columnWidths_; }
    int TableRowCount() const { return tableRows_; }

  protected:
    void Execute() override;

  private:
    void TakeUp(TReportView& view, std::uint8_t kind);
    void BuildTable();
    void BuildGraph();
    // Waits for the generator; false when the thread was stopped meanwhile.
    bool WaitForResult(const char* textId);
    void Send(unsigned msg, std::intptr_t wParam);

    TMainDBParamsV4* root_;       // not owned
    TMessageTarget* mainWindow_;  // not owned
    std::unique_ptr<TReportGenTCP> generator_;
    TEvent wake_{TEvent::Mode::ManualReset};
    TEvent result_{TEvent::Mode::ManualReset};
    TChartGen chart_;
    TmeasMemReader tableFile_;
    TmeasMemReader graphFile_;
    TReportView table_;
    TReportView graph_;
    // The snapshots the selections of the two views were found in.
    TModelSnapshot tableModel_;
    TModelSnapshot graphModel_;
    TModelSnapshot takenModel_;                // thread only, during TakeUp
    const TGroup* takenGroup_ = nullptr;       // thread only, during TakeUp
    const TInUnitV4* takenChannel_ = nullptr;  // thread only, during TakeUp

    std::atomic<bool> makeTable_{false};
    std::atomic<bool> makeGraph_{false};
    std::atomic<std::uint8_t> tableKind_{0};
    std::atomic<std::uint8_t> graphKind_{0};
    std::atomic<std::int32_t> selectedGroupId_{-1};
    std::atomic<std::int32_t> selectedChannel_{-1};
    std::atomic<bool> haveGroup_{false};
    std::atomic<bool> haveChannel_{false};
    mutable std::mutex requestMutex_;  // guards the periods and the bounds
    TDateTime tableStart_ = 0, tableEnd_ = 0;
    TDateTime graphStart_ = 0, graphEnd_ = 0;
    double customMin_;
    double customMax_;
    std::atomic<std::int32_t> statusCode_{0};
    alarmRec* statusItem_ = nullptr;  // thread only

    // GUI thread only.
    QStringList columnTitles_;
    QVector<int> columnWidths_;
    int tableRows_ = 0;
};

}  // namespace tervane

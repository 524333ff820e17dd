#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

class QPainter;
class QPrinter;

namespace tervane {

class TMainDBParamsV4;
class TReportFrame;
class TReportThr;

// Prints the report table or graph of the report page and exports the table
// to a CSV or text file. Works on what the report thread built, on the GUI
// thread, while the view is shown ready (the page keeps Print and Export
// disabled otherwise).
class TPrintRep {
  public:
    // Export file types, as the save dialog offers them.
    enum : int { FT_CSV = 1, FT_TEXT = 2 };

    TPrintRep(TReportFrame* page, TMainDBParamsV4* root);

    // Asks for a file and writes the built table; a write error is shown
    // in an error box (the partial file stays).
    void ExportTable();
    // The print dialog, then the table in portrait.
    void PrintTable();
    // The print dialog, then the chart in landscape.
    void PrintGraph();

    // The export itself; throws std::runtime_error when the file cannot be
    // written.
    void WriteTable(const QString& fileName, int fileType, std::int32_t options);
    // The proposed export name (without folder), with its extension.
    QString DefaultExportName() const;
    static QString ColumnSeparator(int fileType);
    // The text in a character set (a name iconv knows); characters the set
    // lacks become '?'.
    static QByteArray EncodeText(const QString& text, const char* charset);
    // A field as written to the file: quoted, inner quotes doubled, when the
    // design quotes it or when it holds the separator, a quote or a line
    // break; otherwise as it is.
    static QString ExportField(const QString& text, bool designQuoted, const QString& separator);
    static void AppendExportField(QString& out, const QString& text, bool designQuoted,
                                  const QString& separator);

    // Prints the table onto a printer already set up (no dialog).
    void RenderTable(QPrinter& printer);
    void RenderGraph(QPrinter& printer);

    // The seam of the print dialog: sets the printer up and says whether to
    // print. Tests point the printer at a PDF file here.
    std::function<bool(QPrinter&)> printDialog;

  private:
    struct PrintState;
    void PrintPageHeader(QPainter& painter, PrintState& st);
    void PrintRow(QPainter& painter, PrintState& st, const QStringList& cells,
                  const std::vector<bool>& marked, bool header);

    TReportFrame* page_;     // not owned
    TMainDBParamsV4* root_;  // not owned
};

}  // namespace tervane

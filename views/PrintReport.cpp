/*
 * Exports the report table to a file and prints the table or the graph, working on what the report
 * page and its thread have already built. Export asks for a file name, picks the separator from
 * the file type and leaves the writing to the table exporter; the text helpers do quoting and
 * charset conversion. Both prints run the replaceable print dialog first, then render under the
 * page's print guard, because rendering serves events. The table is drawn row by row with one
 * state record carrying the position down the page, while the graph borrows the on-screen chart
 * and puts it back afterwards.
 */
#include "views/PrintReport.h"

#include <iconv.h>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTableView>

#include <cerrno>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "core/common/commonClass.h"
#include "core/model/DevListV4.h"
#include "platform/Dialogs.h"
#include "platform/Translate.h"
#include "views/ChartView.h"
#include "views/ReportThr.h"
#include "views/TableExport.h"
#include "views/repFrame.h"

namespace tervane {
namespace {

QString Stamp(double time, const char* format) {
    return FromDateTime(time).toString(QLatin1String(format));
}

bool ShowPrintDialog(QPrinter& printer) {
    QPrintDialog dialog(&printer);
    return dialog.exec() == QDialog::Accepted;
}

}  // namespace

// Carried through one table print. Positions and page sizes are in printer dots; y is the top of
// the next line and moves on with each header line and row drawn.
struct TPrintRep::PrintState {
    int hres = 96;
    int vres = 96;
    int lineGap = 9;
    int lineHeight = 20;
    int y = 0;
    int page = 0;
    int pageWidth = 0;
    int pageHeight = 0;
    bool monochrome = false;
    std::vector<int> widths;  // thousandths of an inch
    QFont font;
};

TPrintRep::TPrintRep(TReportFrame* page, TMainDBParamsV4* root)
    : printDialog(ShowPrintDialog), page_(page), root_(root) {}

// The decimal sign is the one of the application's default locale. Where 3.5 is written as 3,5, a
// comma between columns would split the number into two fields.
QString TPrintRep::ColumnSeparator(int fileType) {
    if (fileType == FT_CSV) {
        // The platform has no list separator of its own: ";" goes with a
        // decimal comma, as the usual spreadsheet locales have it.
        return QLocale().decimalPoint() == QLatin1String(",") ? QStringLiteral(";")
                                                              : QStringLiteral(",");
    }
    if (fileType == FT_TEXT) return QStringLiteral("\t");
    return QStringLiteral("|");
}

// Converts by way of UTF-8, block by block. No charset, or one that iconv doesn't know, gives the
// UTF-8 bytes, so the caller gets no sign that the conversion didn't take place.
QByteArray TPrintRep::EncodeText(const QString& text, const char* charset) {
    const QByteArray utf8 = text.toUtf8();
    if (charset == nullptr || qstricmp(charset, "UTF-8") == 0 || qstricmp(charset, "UTF8") == 0)
        return utf8;
    iconv_t cd = iconv_open(charset, "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return utf8;
    QByteArray out;
    out.reserve(utf8.size());
    char* in = const_cast<char*>(utf8.constData());
    std::size_t inLeft = std::size_t(utf8.size());
    char buffer[4096];
    while (inLeft > 0) {
        char* to = buffer;
        std::size_t toLeft = sizeof buffer;
        // iconv moves in and inLeft past what it converted, even when it stops early. The output
        // of each pass is therefore appended before the result is looked at, and E2BIG, a full
        // buffer, just means another pass.
        const std::size_t done = iconv(cd, &in, &inLeft, &to, &toLeft);
        out.append(buffer, qsizetype(sizeof buffer - toLeft));
        if (done != std::size_t(-1) || errno == E2BIG) continue;
        // A character the set lacks (or broken input): one '?' for the whole
        // UTF-8 sequence.
        out.append('?');
        // The first byte always goes, so the loop advances on broken input too. A euro sign, E2 82
        // AC, has two continuation bytes: skip ends at 3 and one '?' replaces all three.
        std::size_t skip = 1;
        while (skip < inLeft && (static_cast<unsigned char>(in[skip]) & 0xC0) == 0x80) ++skip;
        in += skip;
        inLeft -= skip;
    }
    // A call without input makes iconv write the closing bytes of charsets that switch between
    // shift states; without it such a text could end in a shifted state.
    char* to = buffer;
    std::size_t toLeft = sizeof buffer;
    iconv(cd, nullptr, nullptr, &to, &toLeft);
    out.append(buffer, qsizetype(sizeof buffer - toLeft));
    iconv_close(cd);
    return out;
}

QString TPrintRep::ExportField(const QString& text, bool designQuoted, const QString& separator) {
    QString out;
    AppendExportField(out, text, designQuoted, separator);
    return out;
}

// Appends in place, so a caller can build a whole line in one string. Quotes are added on request,
// or when the text holds the separator, a quote or a line break, which would otherwise end the
// field early. Inner quotes are doubled: a"b becomes "a""b".
void TPrintRep::AppendExportField(QString& out, const QString& text, bool designQuoted,
                                  const QString& separator) {
    const bool needs = (!separator.isEmpty() && text.contains(separator)) ||
                       text.contains(QLatin1Char('"')) || text.contains(QLatin1Char('\n')) ||
                       text.contains(QLatin1Char('\r'));
    if (!designQuoted && !needs) {
        out += text;
        return;
    }
    out += QLatin1Char('"');
    if (text.contains(QLatin1Char('"')))
        out += QString(text).replace(QLatin1String("\""), QLatin1String("\"\""));
    else
        out += text;
    out += QLatin1Char('"');
}

// Stamps the period that the table was built for, down to the minute, as in
// 240301_0000-240331_2359. Without a report thread both times are 0.
QString TPrintRep::DefaultExportName() const {
    TReportThr* thr = page_ ? page_->ReportThread() : nullptr;
    const double start = thr ? thr->Table().builtStart : 0;
    const double end = thr ? thr->Table().builtEnd : 0;
    // The three-argument form of arg fills all places in one pass, so a percent sign with a digit
    // in the title isn't taken for a place marker.
    return QStringLiteral("%1 %2-%3.csv")
        .arg(AppTitleFirstWord(), Stamp(start, "yyMMdd_hhmm"), Stamp(end, "yyMMdd_hhmm"));
}

void TPrintRep::ExportTable() {
    TReportThr* thr = page_ ? page_->ReportThread() : nullptr;
    if (thr == nullptr) return;
    FileDialogRequest request;
    request.kind = FileDialogKind::Save;
    request.caption = Tr("Exporting table data to file");
    request.fileName = DefaultExportName();
    const QString csvFilter = Tr("CSV File") + QStringLiteral(" (*.csv)");
    // The translated text holds label and pattern parted by a bar; the dialog's filter needs just
    // the part before it.
    const QString textFilter = Tr("Text report file (*.txt)|*.txt").section(QLatin1Char('|'), 0, 0);
    request.filter = csvFilter + QStringLiteral(";;") + textFilter;
    QString chosenFilter = csvFilter;
    // Points to a local variable that the comparisons below read, so it has to start as a filter
    // of the list and outlive the dialog call.
    request.selectedFilter = &chosenFilter;
    QString name = ShowFileDialog(request);
    if (name.isEmpty()) return;
    // The type the user chose decides the separator; the name's suffix only
    // where no filter was reported.
    const QString suffix = QFileInfo(name).suffix().toLower();
    int type = FT_CSV;
    if (chosenFilter == textFilter)
        type = FT_TEXT;
    else if (chosenFilter != csvFilter && suffix == QLatin1String("txt"))
        type = FT_TEXT;
    // Only a name without any suffix gets one. A typed suffix stays even when it doesn't match the
    // type: data.txt chosen under the CSV filter is written as CSV.
    if (suffix.isEmpty()) name += type == FT_TEXT ? QStringLiteral(".txt") : QStringLiteral(".csv");
    const std::int32_t options = root_ ? root_->ParamsCopy().RepOptions : 0;
    // WriteTable lets exceptions through; they end here as a message, so a failed export doesn't
    // leave the button handler.
    try {
        WriteTable(name, type, options);
    } catch (const std::exception& e) {
        ShowError(QString::fromLocal8Bit(e.what()), Tr("Error"));
    }
}

// Works without a page too, handing the exporter a null thread.
void TPrintRep::WriteTable(const QString& fileName, int fileType, std::int32_t options) {
    TTableExport(page_ ? page_->ReportThread() : nullptr, ColumnSeparator(fileType), options)
        .Write(fileName);
}

void TPrintRep::PrintTable() {
    if (page_ == nullptr || page_->ReportThread() == nullptr) return;
    QPrinter printer(QPrinter::HighResolution);
    if (!printDialog || !printDialog(printer)) return;
    // Read after the dialog, so it holds the user's choice; the table itself is laid out in
    // portrait.
    const QPageLayout::Orientation saved = printer.pageLayout().orientation();
    printer.setPageOrientation(QPageLayout::Portrait);
    RenderTable(printer);
    printer.setPageOrientation(saved);
}

// Counts the page even when it draws nothing. Without a title, y stays where it is and the column
// titles start at the top; otherwise y moves down by two lines.
void TPrintRep::PrintPageHeader(QPainter& painter, PrintState& st) {
    TReportThr* thr = page_->ReportThread();
    const TReportView& view = thr->Table();
    ++st.page;
    QString title;
    if (view.kind == 0 && view.hasGroup)
        title = TrFormat("Group report table: \"%s\"    (page %d)", view.groupName, st.page);
    else if (view.kind == 1 && view.hasChannel)
        title = TrFormat("Channel report table: \"%s\"    (page %d)", view.channelName, st.page);
    if (title.isEmpty()) return;
    const QString period = QStringLiteral("%1: %2  %3: %4")
                               .arg(Tr("From"), Stamp(view.builtStart, "yyyy-MM-dd hh:mm:ss"),
                                    Tr("To"), Stamp(view.builtEnd, "yyyy-MM-dd hh:mm:ss"));
    painter.save();
    QFont font = st.font;
    font.setBold(true);
    font.setPointSizeF(std::round(st.font.pointSizeF() * 1.5));
    painter.setFont(font);
    painter.setPen(Qt::black);
    const QFontMetrics fm(font, painter.device());
    for (const QString& line : {title, period}) {
        // Centres the line on the page width. The extra dot in the rectangle below keeps the last
        // glyph from being cut by rounding.
        const int x = st.pageWidth / 2 - fm.horizontalAdvance(line) / 2;
        painter.drawText(QRect(x, st.y, fm.horizontalAdvance(line) + 1, fm.height()),
                         Qt::AlignLeft | Qt::AlignTop, line);
        st.y += st.lineHeight + st.lineGap;
    }
    painter.restore();
}

// Draws one row from the left edge and moves y down. Cells without a width are left out, and a
// short marked list counts as unmarked, which is why the title row can pass an empty one.
void TPrintRep::PrintRow(QPainter& painter, PrintState& st, const QStringList& cells,
                         const std::vector<bool>& marked, bool header) {
    int x = 0;
    for (qsizetype i = 0; i < cells.size() && std::size_t(i) < st.widths.size(); ++i) {
        // From thousandths of an inch to dots: 1000 at 600 dots per inch gives 600.
        const int w = int(std::lround(double(st.hres) * st.widths[std::size_t(i)] / 1000.0));
        const bool mark = !header && std::size_t(i) < marked.size() && marked[std::size_t(i)];
        QFont font = st.font;
        font.setBold(header || mark);
        painter.setFont(font);
        // On a greyscale printer the bold type alone shows the mark.
        painter.setPen(mark && !st.monochrome ? Qt::red : Qt::black);
        const QRect cell(x, st.y, w, st.lineHeight);
        // Cut to its own column, so a long title never runs into the next.
        const QString text =
            QFontMetrics(font, painter.device()).elidedText(cells[i], Qt::ElideRight, w);
        painter.save();
        painter.setClipRect(cell);
        painter.drawText(cell, Qt::AlignLeft | Qt::AlignVCenter, text);
        painter.restore();
        x += w;
    }
    // The step is two gaps, a fifth of an inch, and doesn't depend on the font: 120 dots at 600
    // per inch.
    st.y += 2 * st.lineGap;
}

// Needs a page with a report thread, which PrintTable checks. The layout is measured first, then
// the rows follow, with header and column titles repeated on each new page.
void TPrintRep::RenderTable(QPrinter& printer) {
    // The print reads the table file and the built view while it serves
    // events; nothing may rebuild them meanwhile.
    const TReportFrame::PrintGuard guard(*page_);
    TReportThr* thr = page_->ReportThread();
    PrintState st;
    st.hres = printer.resolution();
    st.vres = printer.resolution();
    st.lineGap = st.vres / 10;
    st.monochrome = printer.colorMode() == QPrinter::GrayScale;
    const QRect pageRect = printer.pageLayout().paintRectPixels(printer.resolution());
    st.pageWidth = pageRect.width();
    st.pageHeight = pageRect.height();
    QHeaderView* header = page_->VST->horizontalHeader();
    const int columns = page_->TableModel()->columnCount();
    double screenSum = 0;
    // The columns share the page in the proportions they have on screen. With 4800 dots at 600 per
    // inch and sections adding up to 800, a section of 100 becomes 4800 / 800 * 100000 / 600 =
    // 1000, one inch.
    for (int i = 0; i < columns; ++i) screenSum += header->sectionSize(i);
    for (int i = 0; i < columns; ++i) {
        const double w =
            screenSum > 0 ? st.pageWidth / screenSum * (header->sectionSize(i) * 1000.0) / st.hres
                          : 0;
        st.widths.push_back(int(std::floor(w)));
    }
    QPainter painter;
    if (!painter.begin(&printer)) return;
    st.font = painter.font();
    st.font.setBold(true);
    // Four fifths of the printer's default size, 10 points becoming 8, and never below 1. The font
    // is bold while the line height is measured, so marked cells fit as well.
    st.font.setPointSizeF(std::max(1.0, std::round(st.font.pointSizeF() * 0.8)));
    painter.setFont(st.font);
    st.lineHeight = QFontMetrics(st.font, &printer).height() + st.lineGap;

    QStringList titles;
    for (int i = 0; i < columns; ++i)
        titles << page_->TableModel()->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString();
    PrintPageHeader(painter, st);
    PrintRow(painter, st, titles, {}, true);
    const int records = page_->TableModel()->rowCount();
    QCoreApplication::processEvents();
    for (int r = 0; r < records; ++r) {
        // Keeps the window alive during a long print.
        QCoreApplication::processEvents();
        QStringList cells;
        // The date column is never marked; its entry keeps the list in step with the cells.
        std::vector<bool> marked{false};
        QString text;
        thr->FormatDateCell(text, r, QStringLiteral("  "));
        cells << text;
        for (int c = 1; c < columns; ++c) {
            // Data columns count from 0 behind the date, hence c - 1. A result of -1 marks the
            // cell.
            marked.push_back(thr->FormatDataCell(text, r, 0, false, c - 1) == -1);
            cells << text;
        }
        PrintRow(painter, st, cells, marked, false);
        // Breaks the page when the next row wouldn't fit, and only if there is one, so no page
        // ends up with titles alone. With a height of 6000 and a line height of 140, that is once
        // y passes 5860.
        if (r + 1 < records && st.pageHeight < st.y + st.lineHeight) {
            st.y = 0;
            if (!printer.newPage()) break;
            PrintPageHeader(painter, st);
            PrintRow(painter, st, titles, {}, true);
        }
    }
    painter.end();
}

void TPrintRep::PrintGraph() {
    if (page_ == nullptr || page_->ReportThread() == nullptr) return;
    QPrinter printer(QPrinter::HighResolution);
    if (!printDialog || !printDialog(printer)) return;
    // Taken after the dialog, so a cancelled print never touches the page.
    const TReportFrame::PrintGuard guard(*page_);
    page_->PrintRepBtn->setEnabled(false);
    page_->ChartPanel->setText(Tr("Graph is being printed. Please wait..."));
    // Hidden while title and legend are added for the print; the panel's text shows instead.
    page_->ShowDataChart->hide();
    const QPageLayout::Orientation saved = printer.pageLayout().orientation();
    printer.setPageOrientation(QPageLayout::Landscape);
    RenderGraph(printer);
    printer.setPageOrientation(saved);
    page_->ChartPanel->clear();
    page_->ShowDataChart->show();
}

// Adds title and legend to the chart on the page, paints it to the printer and takes them off
// again.
void TPrintRep::RenderGraph(QPrinter& printer) {
    // Lets the waiting text appear before the painting blocks the window.
    QCoreApplication::processEvents();
    const TReportView& view = page_->ReportThread()->Graph();
    QString title;
    if (view.kind == 0 && view.hasGroup)
        title = TrFormat("Group report graph: \"%s\"", view.groupName);
    else if (view.kind == 1 && view.hasChannel)
        title = TrFormat("Channel report graph: \"%s\"", view.channelName);
    // Has to come before the first change to the chart, as nothing below would undo it.
    if (title.isEmpty()) return;
    const QString period = QStringLiteral("%1: %2  %3: %4")
                               .arg(Tr("From"), Stamp(view.builtStart, "yyyy-MM-dd hh:mm:ss"),
                                    Tr("To"), Stamp(view.builtEnd, "yyyy-MM-dd hh:mm:ss"));
    TChartView* chart = page_->ShowDataChart;
    chart->ApplyNow();
    // Opens an empty row above the plot for the title. The layout owns the element from here on.
    chart->plotLayout()->insertRow(0);
    auto* titleElement = new QCPTextElement(chart, title + QLatin1Char('\n') + period);
    chart->plotLayout()->addElement(0, 0, titleElement);
    chart->SetLegendShown(true);
    {
        // At a screen-like resolution the chart's fonts and pens keep their
        // proportions; at the printer's own it comes out tiny.
        printer.setResolution(96);
        QCPPainter painter;
        if (painter.begin(&printer)) {
            // Read after the change of resolution, so the size is in dots at 96 per inch, the
            // scale that the painter works in.
            const QRect pageRect = printer.pageLayout().paintRectPixels(printer.resolution());
            chart->toPainter(&painter, pageRect.width() - 1, pageRect.height() - 1);
            painter.end();
        }
    }
    // Runs also when the painter couldn't start. Removing deletes the title element, and simplify
    // then drops the emptied row; without it, each print would leave another one above the plot.
    chart->plotLayout()->remove(titleElement);
    chart->plotLayout()->simplify();
    chart->SetLegendShown(false);
    chart->replot();
}

}  // namespace tervane

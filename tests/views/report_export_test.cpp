/*
 * Tests what the report page puts out: files written through WriteTable or the file button, and
 * PDFs made through the print button. A test fills the page's table or graph from a fake query
 * source, then compares the bytes of the file or the words that pdftotext finds in the PDF. Nobody
 * answers a dialog by hand: the tests install a file dialog handler or replace the printer's
 * printDialog, and must do so before they call the button handler. The default QLocale, the C
 * locale and TZ belong to the whole process, so they are put back after use.
 */
#include <gtest/gtest.h>

#include <QLocale>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <clocale>
#include <cmath>
#include <ctime>
#include <string>

#include "core/common/commonClass.h"
#include "tests/views/report_page_fixture.h"
#include "views/PrintReport.h"
#include "views/groupTreeFrame.h"

using namespace tervane;
using namespace tervane::test;

namespace {

QByteArray ReadAll(const QString& name) {
    QFile f(name);
    // A failed open is recorded but does not end the test; readAll then gives an empty array and
    // the caller goes on with no bytes.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
    return f.readAll();
}

QString PdfText(const QString& pdf) {
    QProcess p;
    // The last "-" sends the text to standard output, and -layout keeps the cells of a table row
    // on one line. The program must be on the search path; if it cannot start, waitForFinished
    // returns false and the text is empty.
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    EXPECT_TRUE(p.waitForFinished(20000));
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The words of a PDF page by page, with their boxes in points.
struct PdfWord {
    QString text;
    double xMin, yMin, xMax, yMax;
};
// Picks two kinds of tags from the box listing of pdftotext, in document order: a page tag opens a
// new inner vector, a word tag adds to the last one. A page without words still gets its vector,
// so the outer size is the number of pages.
std::vector<std::vector<PdfWord>> PdfWords(const QString& pdf) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    EXPECT_TRUE(p.waitForFinished(20000));
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    std::vector<std::vector<PdfWord>> pages;
    // Captures 1 to 4 are the box and 5 is the text. A page tag matches the first alternative,
    // which captures nothing, so the loop tells the two apart by how the whole match starts.
    // Character entities in the text stay as they are in the listing.
    static const QRegularExpression tag(
        QStringLiteral("<page |<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" "
                       "yMax=\"([0-9.]+)\">([^<]*)</word>"));
    for (auto it = tag.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.captured(0).startsWith(QStringLiteral("<page"))) {
            pages.emplace_back();
            continue;
        }
        // back() must not be called on an empty vector, so a word ahead of the first page tag
        // opens a page itself.
        if (pages.empty()) pages.emplace_back();
        pages.back().push_back({m.captured(5), m.captured(1).toDouble(), m.captured(2).toDouble(),
                                m.captured(3).toDouble(), m.captured(4).toDouble()});
    }
    return pages;
}

struct ReportExport : ReportPageFixture {
    QTemporaryDir dir;
    // The default locale and the dialog handler outlive the test, and a handler may hold
    // references to locals of the test body. Both are reset before the base class takes the report
    // thread down.
    void TearDown() override {
        QLocale::setDefault(QLocale::c());
        SetFileDialogHandler(nullptr);
        ReportPageFixture::TearDown();
    }
    // Prints the table to an A4 PDF at 1200 dpi.
    QString PrintToPdf(const QString& base) {
        const QString pdf = dir.filePath(base);
        // This only installs the answer to the print dialog; the PDF is made when the test calls
        // PrintRepBtnClick afterwards. The path is captured by value because the callback runs
        // after this method has returned. Returning true stands for OK, false for Cancel.
        page.Printer()->printDialog = [pdf](QPrinter& printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            printer.setPageSize(QPageSize(QPageSize::A4));
            printer.setResolution(1200);
            return true;
        };
        return pdf;
    }
    // Each call writes to the same file "out", so a later export in the same test has to replace
    // the earlier contents completely to compare equal.
    QByteArray Export(int type, std::int32_t options) {
        const QString name = dir.filePath(QStringLiteral("out"));
        page.Printer()->WriteTable(name, type, options);
        return ReadAll(name);
    }
};

TEST_F(ReportExport, FilesAreByteExactForEachTypeLocaleAndOption) {
    BuildTable(SmallTable());
    // A field with the separator or a quote in it is quoted, with inner quotes doubled. The value
    // with a range mark is quoted as well, though it holds neither. The last field is empty
    // because its cell has no sample.
    EXPECT_EQ(Export(TPrintRep::FT_CSV, 0),
              QByteArray("Date and time,Temp [C],\"Flow, main [C]\"\r\n"
                         "2025-12-09 12:00:00,21.50,\"Sensor \"\"B\"\", open\"\r\n"
                         "2025-12-09 12:01:00,\"150.00 [>!]\",\r\n"));
    // The two options change different cells: one drops " [>!]" from 150.00, the other puts NaN in
    // place of the error text. The cell without a sample stays empty, so NaN means an error and
    // not a gap.
    EXPECT_EQ(Export(TPrintRep::FT_TEXT, RO_NO_RANGE_MARKS | RO_NAN_FOR_ERRORS),
              QByteArray("Date and time\tTemp [C]\tFlow, main [C]\r\n"
                         "2025-12-09 12:00:00\t21.50\tNaN\r\n"
                         "2025-12-09 12:01:00\t150.00\t\r\n"));
    // With a decimal comma the separator becomes a semicolon. "Flow, main [C]" then needs no
    // quotes, as its comma no longer separates anything, while the sensor text keeps them for its
    // inner quotes. The date keeps its form in this locale.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(Export(TPrintRep::FT_CSV, RO_SPLIT_DATE_TIME),
              QByteArray("Date;Time;Temp [C];Flow, main [C]\r\n"
                         "2025-12-09;12:00:00;21,50;\"Sensor \"\"B\"\", open\"\r\n"
                         "2025-12-09;12:01:00;\"150,00 [>!]\";\r\n"));
}

TEST_F(ReportExport, DialogProposesTheNameAndTheChosenTypeSetsTheSeparator) {
    BuildTable(SmallTable(), At(0), At(3600));
    // The button handler has no options argument, unlike WriteTable; it takes them from the
    // model's parameters, which is why NaN is expected in the file below.
    plant.root->Params()->RepOptions = RO_NAN_FOR_ERRORS;
    FileDialogRequest asked;
    const QString chosen = dir.filePath(QStringLiteral("day.txt"));
    SetFileDialogHandler([&](const FileDialogRequest& r) {
        // The request is kept so that it can be checked after the click. Filters are joined by
        // ";;", and section 1 is the second of them, the text type.
        asked = r;
        // The user switches the type to text.
        if (r.selectedFilter != nullptr)
            *r.selectedFilter = r.filter.section(QStringLiteral(";;"), 1, 1);
        return chosen;
    });
    ASSERT_TRUE(page.ToFileBtn->isEnabled());
    page.ToFileBtnClick();
    EXPECT_EQ(asked.kind, FileDialogKind::Save);
    // The proposed name is built from the table's period: 2025-12-09 12:00 to 13:00 gives
    // 251209_1200-251209_1300. It ends in .csv because the type is switched only inside the
    // dialog.
    EXPECT_EQ(asked.fileName, AppTitleFirstWord() + QStringLiteral(" 251209_1200-251209_1300.csv"));
    EXPECT_TRUE(asked.filter.contains(QStringLiteral("*.txt")));
    // Splitting at the line feed leaves the carriage return on the line, so it is part of the
    // expected bytes. Entry 1 is the first data row, after the titles.
    EXPECT_EQ(ReadAll(chosen).split('\n').value(1),
              QByteArray("2025-12-09 12:00:00\t21.50\tNaN\r"));

    // Cancelled: nothing written. An empty table: an empty file.
    SetFileDialogHandler([](const FileDialogRequest&) { return QString(); });
    // The file of the first click has to go first, or its presence would say nothing about the
    // cancelled one.
    QFile::remove(chosen);
    page.ToFileBtnClick();
    EXPECT_FALSE(QFile::exists(chosen));
    // With no rows even the line of column titles is left out, so the file has no bytes at all.
    BuildTable({});
    EXPECT_EQ(Export(TPrintRep::FT_CSV, 0), QByteArray());
}

TEST_F(ReportExport, AWriteErrorIsShownAndNotTakenForSuccess) {
    BuildTable(SmallTable());
    MessageBoxAnswers boxes;
    boxes.Answer(MsgResult::Ok);
    // The directories in this path do not exist below the temporary one, so the file cannot be
    // created. Exactly one message box has to report it.
    SetFileDialogHandler([&](const FileDialogRequest&) {
        return dir.filePath(QStringLiteral("no/such/dir/x.csv"));
    });
    page.ToFileBtnClick();
    EXPECT_EQ(boxes.Count(), 1);
}

TEST_F(ReportExport, PrintedTableHoldsItsCellsAndRepeatsHeadersOnEveryPage) {
    std::vector<SpoolRecord> records = SmallTable();
    // Rows 2 to 159 follow the two of the small table, 160 in all, which is more than one page
    // holds. Row i has the value 1 + i, so the last one prints as 160.00 and its presence shows
    // that the table was printed to its end.
    for (int i = 2; i < 160; ++i) records.push_back({At(60.0 * i), {{1, 1.0 + i, 0}, {1, 2, 0}}});
    BuildTable(records);
    const QString pdf = dir.filePath(QStringLiteral("table.pdf"));
    page.Printer()->printDialog = [&](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    };
    page.PrintRepBtnClick();
    const QString text = PdfText(pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("Group report table: \"Hall\"")))
        << text.left(400).toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("(page 1)")));
    EXPECT_TRUE(text.contains(QStringLiteral("(page 2)")));
    // The column title has to appear at least twice, once for each of the two pages asked for
    // above.
    EXPECT_GE(text.count(QStringLiteral("Measure Date")), 2);
    // The layout mode may put several spaces between date and time, hence the pattern instead of a
    // fixed string.
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("2025-12-09\\s+12:01:00"))));
    for (const char* cell : {"21.50", "Sensor \"B\", open", "150.00", "160.00", "Flow, main [C]"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(cell))) << cell;
    EXPECT_TRUE(text.contains(QStringLiteral("150.00 [>!]")));

    // Cancel in the dialog: nothing printed.
    QFile::remove(pdf);
    // The PDF was removed just before, so a file that exists after this click can only come from a
    // print that ignored the cancelled dialog.
    page.Printer()->printDialog = [](QPrinter&) { return false; };
    page.PrintRepBtnClick();
    EXPECT_FALSE(QFile::exists(pdf));
}

TEST_F(ReportExport, PrintedGraphCarriesItsTitleAndPeriod) {
    // The answer is set before RequestGraph, because the report thread asks the source on its own
    // and may do so at once.
    source.answer = [](const QVector<std::int32_t>& channels) {
        return MakeSpool(channels,
                         {{At(0), {{1, 1, 0}, {1, 2, 0}}}, {At(60), {{1, 3, 0}, {1, 1, 0}}}});
    };
    thr->SetSelectedGroup(group);
    thr->SetGraphKind(0);
    thr->SetGraphPeriod(At(0), At(600));
    thr->RequestGraph();
    ASSERT_TRUE(WaitUntil([&] { return thr->Graph().ready.load(); }));
    // The print button prints the view whose sheet is current, so the graph sheet is selected
    // before the click. The title expected below says "graph" where the table's says "table".
    page.ShowDataPageControl->setCurrentWidget(page.ShowGraphSheet);
    page.resize(900, 600);
    page.show();
    const QString pdf = dir.filePath(QStringLiteral("graph.pdf"));
    page.Printer()->printDialog = [&](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    };
    page.PrintRepBtnClick();
    const QString text = PdfText(pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("Group report graph: \"Hall\"")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("From: 2025-12-09 12:00:00")));
    // Printing may disable the button and hide the chart while it runs; after it both have to be
    // usable again.
    EXPECT_TRUE(page.PrintRepBtn->isEnabled());
    EXPECT_FALSE(page.ShowDataChart->isHidden());
}

TEST_F(ReportExport, PrintedRowsAreTwoLineGapsApartAndHeadersKeepToTheirColumns) {
    // Many columns with long titles, as a real group has them.
    plant.channels[0]->Name = QStringLiteral("Mains pressure");
    plant.channels[1]->Name = QStringLiteral("Water flow");
    // The group already has its two channels; ten more make twelve, which with the date column
    // gives thirteen columns. The same channel may be a member more than once, and each membership
    // gets a column of its own.
    for (int i = 0; i < 5; ++i) {
        group->AddMember(plant.channels[0]);
        group->AddMember(plant.channels[1]);
    }
    std::vector<SpoolRecord> records;
    for (int i = 0; i < 300; ++i) {
        SpoolRecord r{At(60.0 * i), {}};
        for (int c = 0; c < 12; ++c) r.cells.push_back({1, 1.0 + c, 0});
        records.push_back(r);
    }
    BuildTable(records);
    const QString pdf = PrintToPdf(QStringLiteral("rows.pdf"));
    page.PrintRepBtnClick();
    const auto pages = PdfWords(pdf);
    KeepFile(pdf, QStringLiteral("report-rows.pdf"));
    // Three hundred rows at 14.4 points take 4320 points, more than the 4210 or so that five A4
    // pages of 842 points offer, so six is the least that can hold them.
    ASSERT_EQ(pages.size(), 6u);

    std::vector<double> rowTops;
    for (const PdfWord& w : pages[0])  // the date column, not the centred period
        if (w.text == QStringLiteral("2025-12-09") && w.xMin < 72) rowTops.push_back(w.yMin);
    ASSERT_GE(rowTops.size(), 40u);
    // The distance is measured between neighbours and not from the first row, so an error in one
    // row is reported at that row. 14.4 points are a fifth of an inch.
    for (std::size_t i = 1; i < rowTops.size(); ++i)
        EXPECT_NEAR(rowTops[i] - rowTops[i - 1], 14.4, 0.05) << "row " << i;

    // The column header line: no word runs into the next one.
    double headerTop = -1;
    for (const PdfWord& w : pages[0])
        if (w.text == QStringLiteral("Measure")) headerTop = w.yMin;
    ASSERT_GE(headerTop, 0);
    // Words whose tops differ by less than half a point count as one line. They are then sorted by
    // their left edge, since the listing need not give them from left to right and the check below
    // compares neighbours.
    std::vector<PdfWord> header;
    for (const PdfWord& w : pages[0])
        if (std::abs(w.yMin - headerTop) < 0.5) header.push_back(w);
    std::sort(header.begin(), header.end(),
              [](const PdfWord& a, const PdfWord& b) { return a.xMin < b.xMin; });
    // Each of the thirteen columns contributes at least one word; fewer would mean that titles are
    // missing, and the overlap check would then pass for too little.
    ASSERT_GE(header.size(), 13u);
    for (std::size_t i = 1; i < header.size(); ++i)
        EXPECT_LE(header[i - 1].xMax, header[i].xMin + 0.01)
            << header[i - 1].text.toStdString() << " runs into " << header[i].text.toStdString();
}

TEST_F(ReportExport, RefreshPressedWhilePrintingChangesNothingThePrintReads) {
    std::vector<SpoolRecord> records;
    for (int i = 0; i < 160; ++i) records.push_back({At(60.0 * i), {{1, 1.0 + i, 0}, {1, 2, 0}}});
    BuildTable(records);
    // A refresh without a selected group asks the server nothing. The group is selected so that a
    // refresh that got through would really send a query and be noticed in the count.
    page.RefreshGroupTree();
    page.groupTreeFr->SelectGroup(group, false);
    // The pickers now name another period, and the server has other rows.
    page.RepStartDate->setDate(QDate(2025, 12, 10));
    page.RepEndDate->setDate(QDate(2025, 12, 11));
    source.answer = [](const QVector<std::int32_t>& channels) {
        return MakeSpool(channels, {{At(86400), {{1, 7, 0}, {1, 7, 0}}}});
    };
    // Taken after the table is built, so any query sent while printing makes the count differ.
    const int queries = source.Queries();
    const QString pdf = PrintToPdf(QStringLiteral("busy.pdf"));
    // Starts true and is combined with each tick's reading, so one tick that sees the button
    // disabled makes it false for good. If the timer never fired during the print it would stay
    // true and the check below would fail.
    bool refreshEnabledDuringPrint = true;
    QTimer press;
    press.setInterval(1);
    // click() does nothing on a disabled button, so it tests the button's state alone. The direct
    // call goes past that state and tests that the handler itself refuses while a print is
    // running.
    QObject::connect(&press, &QTimer::timeout, [&] {
        refreshEnabledDuringPrint = refreshEnabledDuringPrint && page.RefreshRepBnt->isEnabled();
        page.RefreshRepBnt->click();
        page.RefreshRepBntClick();  // as Enter on the default button would
    });
    // Keeps the callback that PrintToPdf installed and wraps it. The timer starts only once the
    // dialog is asked for, so its ticks fall into the print and not before it.
    auto dialog = page.Printer()->printDialog;
    page.Printer()->printDialog = [&](QPrinter& printer) {
        press.start();
        return dialog(printer);
    };
    page.PrintRepBtnClick();
    press.stop();
    EXPECT_FALSE(refreshEnabledDuringPrint);
    EXPECT_TRUE(page.RefreshRepBnt->isEnabled());
    EXPECT_TRUE(page.PrintRepBtn->isEnabled());
    EXPECT_EQ(source.Queries(), queries);

    const auto pages = PdfWords(pdf);
    ASSERT_GE(pages.size(), 3u);
    // Each page is checked, because a refresh that got through midway would show only on the pages
    // printed after it. The count of the old date is not limited to the date column, so dates in
    // the period heading add to it.
    for (std::size_t p = 0; p < pages.size(); ++p) {
        int rows = 0, periodStart = 0;
        for (const PdfWord& w : pages[p]) {
            if (w.text == QStringLiteral("2025-12-09")) ++rows;
            if (w.text == QStringLiteral("2025-12-10")) ADD_FAILURE() << "new period on page " << p;
            if (w.text == QStringLiteral("From:")) ++periodStart;
        }
        EXPECT_EQ(periodStart, 1) << "page " << p;
        EXPECT_GT(rows, 1) << "page " << p;
    }
}

TEST_F(ReportExport, TheChosenFilterDecidesTheFileType) {
    BuildTable(SmallTable());
    struct Case {
        const char* name;
        bool textFilter;
        const char* written;
        char separator;
    } cases[] = {
        {"a.csv", true, "a.csv", '\t'},  // the filter holds, not the suffix
        {"b.txt", false, "b.txt", ','},
        {"c", true, "c.txt", '\t'},
        {"d", false, "d.csv", ','},
    };
    for (const Case& c : cases) {
        SetFileDialogHandler([&](const FileDialogRequest& r) {
            EXPECT_NE(r.selectedFilter, nullptr);
            const QStringList filters = r.filter.split(QStringLiteral(";;"));
            // Filter 0 is the comma type and filter 1 the text type. The size is checked first so
            // that a change in the list fails the test instead of reading past its end.
            if (r.selectedFilter != nullptr && filters.size() == 2)
                *r.selectedFilter = filters[c.textFilter ? 1 : 0];
            return dir.filePath(QString::fromLatin1(c.name));
        });
        page.ToFileBtnClick();
        const QByteArray bytes = ReadAll(dir.filePath(QString::fromLatin1(c.written)));
        // The separator between the first two titles is enough to tell which type was written.
        EXPECT_TRUE(bytes.startsWith(QByteArray("Date and time") + c.separator + "Temp"))
            << c.name << ": " << bytes.left(40).toStdString();
    }
}

TEST_F(ReportExport, TheFileIsWrittenInTheCharacterSetOfTheLocale) {
    plant.channels[0]->Name = QString::fromUtf8("Ciśnienie");
    BuildTable(SmallTable());
    // Copied to a string because the returned pointer may refer to storage that a later setlocale
    // call overwrites.
    const std::string saved = std::setlocale(LC_CTYPE, nullptr);
    struct Case {
        const char* locale;
        QByteArray header;
    } cases[] = {
        {"C.UTF-8", QByteArray("Date and time,Ci\xc5\x9bnienie [C]")},
        {"C", QByteArray("Date and time,Ci?nienie [C]")},
    };
    for (const Case& c : cases) {
        ASSERT_NE(std::setlocale(LC_CTYPE, c.locale), nullptr) << c.locale;
        EXPECT_TRUE(Export(TPrintRep::FT_CSV, 0).startsWith(c.header)) << c.locale;
    }
    std::setlocale(LC_CTYPE, saved.c_str());
    // ISO-8859-2 has the letter as the single byte B6 but lacks the plus-minus sign, which becomes
    // a question mark. The character set is passed by name here, so the result does not depend on
    // the locale just restored.
    EXPECT_EQ(TPrintRep::EncodeText(QString::fromUtf8("Ciśnienie ±"), "ISO-8859-2"),
              QByteArray("Ci\xb6nienie ?"));
    EXPECT_EQ(TPrintRep::EncodeText(QString::fromUtf8("Ciśnienie"), "UTF-8"),
              QByteArray("Ci\xc5\x9bnienie"));
}

}  // namespace

// Days since 1899-12-30 of a wall-clock time, whatever the zone makes of it.
TDateTime Wall(int y, int m, int d, int h, int min, double s) {
    // Only calendar arithmetic, so a time that the zone skips still gets its number: 2026-03-29
    // 02:30 is 46110 days plus 9000 / 86400, about 46110.1042.
    return double(QDate(1899, 12, 30).daysTo(QDate(y, m, d))) + (h * 3600 + min * 60 + s) / 86400.0;
}

// Adds a saved time zone and a table with a foreign column to the export fixture. TZ is read when
// the fixture is built, before a test can change it; a null value stands for a variable that was
// not set, which TearDown removes instead of setting it to empty. tzset is called after either, so
// that the C library takes the change over.
struct ExportGolden : ReportExport {
    void TearDown() override {
        if (savedTz.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", savedTz);
        tzset();
        ReportExport::TearDown();
    }
    // The group's table over these records, with a column the model does
    // not know after the group's own.
    void BuildWithUnknown(const std::vector<SpoolRecord>& records) {
        // The reply names one channel more than was asked for, so each record passed in needs
        // three cells: two for the group's channels and one for 999.
        source.answer = [records](const QVector<std::int32_t>& channels) {
            return MakeSpool(channels + QVector<std::int32_t>{999}, records);
        };
        thr->SetSelectedGroup(group);
        thr->SetTableKind(0);
        thr->SetTablePeriod(At(0), At(86400));
        // The test builds two tables in a row, and the first one's ready flag could still be seen.
        // Waiting for the query count to rise as well ties the wait to the new request.
        const int before = source.Queries();
        thr->RequestTable();
        ASSERT_TRUE(WaitUntil([&] { return source.Queries() > before && thr->Table().ready; }));
        ASSERT_TRUE(
            WaitUntil([&] { return page.TableModel()->rowCount() == int(records.size()); }));
    }
    QByteArray savedTz = qgetenv("TZ");
};

// The bytes the export wrote when it still read cell by cell, for a table
// that crosses midnight, holds a record without a time, cells without a
// sample, every cell class and a column of an unknown channel; also in a zone
// whose clocks change (a time inside the skipped hour and one in the
// repeated hour).
TEST_F(ExportGolden, ExportedBytesAreThoseOfTheFormerWriter) {
    plant.channels[1]->PointValue = 1000;
    const double nan = std::nan("");
    // The times sit at edges: 59.9996 and 86399.999 lie just below a full second and show how
    // times are rounded or cut, while 43199 and 43200 are 23:59:59 and midnight, counted from
    // noon. Negative zero and values such as 1.005 do the same for the number format.
    const std::vector<SpoolRecord> records = {
        {At(0), {{1, 21.5, 0}, {1, 3, 5}, {1, 7.125, 0}}},
        {At(59.9996), {{1, 150, 0x20000000}, {0, 9, 0}, {1, -0.004, 0}}},
        {nan, {{1, 1, 0}, {1, 2, 0}, {1, 3, 0}}},
        {At(43199), {{1, -5, 0x10000000}, {1, 2.0005, 0x30000000}, {1, 1e6, 255}}},
        {At(43200), {{1, 0, -1}, {1, 12.3456, 77}, {1, 0.125, -4}}},
        {At(43200.25), {{1, 1, 0x10000005}, {1, 2, 0x20000000}, {1, 3, -2}}},
        {At(86399.999), {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
        {At(86400), {{1, -0.0, 0}, {1, 99999.9999, 0}, {1, 1.005, 0}}},
    };
    BuildWithUnknown(records);
    QByteArray all;
    // A heading goes before each export so that a difference can be traced to its case. The order
    // of the calls is part of the expected file.
    const auto add = [&](const char* name, int type, std::int32_t options) {
        all += QByteArray("== ") + name + "\n" + Export(type, options);
    };
    add("csv", TPrintRep::FT_CSV, 0);
    add("text nan no-range", TPrintRep::FT_TEXT, RO_NAN_FOR_ERRORS | RO_NO_RANGE_MARKS);
    add("csv split", TPrintRep::FT_CSV, RO_SPLIT_DATE_TIME);
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    add("csv german split nan", TPrintRep::FT_CSV, RO_SPLIT_DATE_TIME | RO_NAN_FOR_ERRORS);
    // Back to the C locale so that the last block, for the Berlin zone, differs from the first
    // only in its zone and records.
    QLocale::setDefault(QLocale::c());

    // On 2026-03-29 Berlin goes from 02:00 straight to 03:00, so 02:30 does not exist; on
    // 2026-10-25 it goes from 03:00 back to 02:00, so 02:30 comes twice. The zone is set before
    // the table is built, so that building and export both run under it.
    qputenv("TZ", "Europe/Berlin");
    tzset();
    BuildWithUnknown({
        {Wall(2026, 3, 29, 1, 59, 59), {{1, 1, 0}, {1, 1, 0}, {1, 1, 0}}},
        {Wall(2026, 3, 29, 2, 30, 0), {{1, 2, 0}, {1, 2, 0}, {1, 2, 0}}},
        {Wall(2026, 3, 29, 3, 0, 0), {{1, 3, 0}, {1, 3, 0}, {1, 3, 0}}},
        {Wall(2026, 10, 25, 2, 30, 0), {{1, 4, 0}, {1, 4, 0}, {1, 4, 0}}},
        {Wall(2026, 10, 25, 3, 0, 0), {{1, 5, 0}, {1, 5, 0}, {1, 5, 0}}},
    });
    add("csv berlin", TPrintRep::FT_CSV, 0);

    // Opened without text mode, so the carriage returns in the file are compared too. On a
    // mismatch the whole output is printed.
    QFile golden(QStringLiteral(TERVANE_SOURCE_DIR "/tests/views/data/report_export_golden.txt"));
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly));
    const QByteArray expected = golden.readAll();
    EXPECT_EQ(all, expected) << all.toStdString();
}

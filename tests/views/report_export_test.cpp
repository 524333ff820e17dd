#include <gtest/gtest.h>

#include <QLocale>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "core/common/commonClass.h"
#include "tests/views/report_page_fixture.h"
#include "views/PrintReport.h"

using namespace tervane;
using namespace tervane::test;

namespace {

QByteArray ReadAll(const QString& name) {
    QFile f(name);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
    return f.readAll();
}

QString PdfText(const QString& pdf) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    EXPECT_TRUE(p.waitForFinished(20000));
    return QString::fromUtf8(p.readAllStandardOutput());
}

struct ReportExport : ReportPageFixture {
    QTemporaryDir dir;
    void TearDown() override {
        QLocale::setDefault(QLocale::c());
        SetFileDialogHandler(nullptr);
        ReportPageFixture::TearDown();
    }
    QByteArray Export(int type, std::int32_t options) {
        const QString name = dir.filePath(QStringLiteral("out"));
        page.Printer()->WriteTable(name, type, options);
        return ReadAll(name);
    }
};

TEST_F(ReportExport, FilesAreByteExactForEachTypeLocaleAndOption) {
    BuildTable(SmallTable());
    EXPECT_EQ(Export(TPrintRep::FT_CSV, 0),
              QByteArray("Date and time,Temp [C],\"Flow, main [C]\"\r\n"
                         "2025-12-09 12:00:00,21.50,\"Sensor \"\"B\"\", open\"\r\n"
                         "2025-12-09 12:01:00,\"150.00 [>!]\",\r\n"));
    EXPECT_EQ(Export(TPrintRep::FT_TEXT, RO_NO_RANGE_MARKS | RO_NAN_FOR_ERRORS),
              QByteArray("Date and time\tTemp [C]\tFlow, main [C]\r\n"
                         "2025-12-09 12:00:00\t21.50\tNaN\r\n"
                         "2025-12-09 12:01:00\t150.00\t\r\n"));
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(Export(TPrintRep::FT_CSV, RO_SPLIT_DATE_TIME),
              QByteArray("Date;Time;Temp [C];Flow, main [C]\r\n"
                         "2025-12-09;12:00:00;21,50;\"Sensor \"\"B\"\", open\"\r\n"
                         "2025-12-09;12:01:00;\"150,00 [>!]\";\r\n"));
}

TEST_F(ReportExport, DialogProposesTheNameAndTheChosenTypeSetsTheSeparator) {
    BuildTable(SmallTable(), At(0), At(3600));
    plant.root->Params()->RepOptions = RO_NAN_FOR_ERRORS;
    FileDialogRequest asked;
    const QString chosen = dir.filePath(QStringLiteral("day.txt"));
    SetFileDialogHandler([&](const FileDialogRequest& r) {
        asked = r;
        return chosen;
    });
    ASSERT_TRUE(page.ToFileBtn->isEnabled());
    page.ToFileBtnClick();
    EXPECT_EQ(asked.kind, FileDialogKind::Save);
    EXPECT_EQ(asked.fileName, AppTitleFirstWord() + QStringLiteral(" 251209_1200-251209_1300.csv"));
    EXPECT_TRUE(asked.filter.contains(QStringLiteral("*.txt")));
    EXPECT_EQ(ReadAll(chosen).split('\n').value(1),
              QByteArray("2025-12-09 12:00:00\t21.50\tNaN\r"));

    // Cancelled: nothing written. An empty table: an empty file.
    SetFileDialogHandler([](const FileDialogRequest&) { return QString(); });
    QFile::remove(chosen);
    page.ToFileBtnClick();
    EXPECT_FALSE(QFile::exists(chosen));
    BuildTable({});
    EXPECT_EQ(Export(TPrintRep::FT_CSV, 0), QByteArray());
}

TEST_F(ReportExport, AWriteErrorIsShownAndNotTakenForSuccess) {
    BuildTable(SmallTable());
    MessageBoxAnswers boxes;
    boxes.Answer(MsgResult::Ok);
    SetFileDialogHandler([&](const FileDialogRequest&) {
        return dir.filePath(QStringLiteral("no/such/dir/x.csv"));
    });
    page.ToFileBtnClick();
    EXPECT_EQ(boxes.Count(), 1);
}

TEST_F(ReportExport, PrintedTableHoldsItsCellsAndRepeatsHeadersOnEveryPage) {
    std::vector<SpoolRecord> records = SmallTable();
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
    EXPECT_GE(text.count(QStringLiteral("Measure Date")), 2);
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("2025-12-09\\s+12:01:00"))));
    for (const char* cell : {"21.50", "Sensor \"B\", open", "150.00", "160.00", "Flow, main [C]"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(cell))) << cell;
    EXPECT_TRUE(text.contains(QStringLiteral("150.00 [>!]")));

    // Cancel in the dialog: nothing printed.
    QFile::remove(pdf);
    page.Printer()->printDialog = [](QPrinter&) { return false; };
    page.PrintRepBtnClick();
    EXPECT_FALSE(QFile::exists(pdf));
}

TEST_F(ReportExport, PrintedGraphCarriesItsTitleAndPeriod) {
    source.answer = [](const QVector<std::int32_t>& channels) {
        return MakeSpool(channels,
                         {{At(0), {{1, 1, 0}, {1, 2, 0}}}, {At(60), {{1, 3, 0}, {1, 1, 0}}}});
    };
    thr->SetSelectedGroup(group);
    thr->SetGraphKind(0);
    thr->SetGraphPeriod(At(0), At(600));
    thr->RequestGraph();
    ASSERT_TRUE(WaitUntil([&] { return thr->Graph().ready.load(); }));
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
    EXPECT_TRUE(page.PrintRepBtn->isEnabled());
    EXPECT_FALSE(page.ShowDataChart->isHidden());
}

}  // namespace

/*
 * Tests the report worker from the text of a single cell up to whole table and graph builds. The
 * cell tests call static functions and need no thread. The worker tests run a real thread against
 * FakeQuerySource and follow it through its ready flags and the messages it posts to a recording
 * window. Selection and periods are set first, then a build is requested, and the results are read
 * once the ready flag is up.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QLocale>
#include <cmath>

#include "core/common/WindowMessages.h"
#include "tests/support/TestSupport.h"
#include "tests/views/LiveTestUtil.h"
#include "tests/views/report_testutil.h"
#include "views/ReportThr.h"

using namespace tervane;
using namespace tervane::test;

namespace {

TEST(ReportCells, StatusClassesAndCellTexts) {
    TestInstallation plant{1, 1};
    // Registers code 5 with the channel's type, so that the cases below have one code with a
    // description and others, such as 77, without.
    auto error = std::make_unique<TErrorV4>();
    error->ErrCode = 5;
    error->Desc = QStringLiteral("Sensor, open");
    plant.type->AddError(std::move(error));
    const TInUnitV4* ch = plant.channels[0];  // two decimals

    // A negative status comes out as the sign bit alone. Otherwise a code in the low word is
    // returned without the high bits, and with an empty low word the range bits stay as they are.
    EXPECT_EQ(TReportThr::StatusClass(-5), std::int32_t(0x80000000u));
    EXPECT_EQ(TReportThr::StatusClass(0x10000005), 5);
    EXPECT_EQ(TReportThr::StatusClass(0x30000000), 0x30000000);

    // Option 1 drops the range mark but the cell still counts as flagged. Option 2 turns error
    // texts into NaN, which is not quoted even when quotes are asked for. A plain number is not
    // quoted either; only text with a mark or an error gets quotes.
    struct Case {
        double value;
        std::int32_t status;
        bool quoted;
        std::int32_t options;
        const char* text;
        bool flagged;
    } cases[] = {
        {12.5, 0, true, 0, "12.50", false},
        {12.5, 0x20000000, true, 0, "\"12.50 [>!]\"", true},
        {12.5, 0x20000000, true, 1, "12.50", true},
        {-1.0, 0x10000000, false, 0, "-1.00 [<!]", true},
        {-1.0, 0x10000000, true, 0, "\"-1.00 [<!]\"", true},
        // A code in the low word wins over the range bits.
        {3.0, 0x10000005, true, 0, "\"Sensor, open\"", true},
        {3.0, 0x10000005, true, 2, "NaN", true},
        {3.0, 255, true, 0, "\"???\"", true},
        {3.0, 255, false, 2, "NaN", true},
        {3.0, -9, true, 0, "\"???\"", true},
        {3.0, -9, false, 0, "???", true},
        {3.0, -9, true, 2, "NaN", true},
        {3.0, 77, false, 0, "[Unknown error]", true},
    };
    for (const Case& c : cases) {
        QString text;
        const bool flagged =
            TReportThr::FormatValueCell(text, ch, c.value, c.status, c.quoted, c.options);
        EXPECT_EQ(text, QString::fromUtf8(c.text)) << c.status << " " << c.options;
        EXPECT_EQ(flagged, c.flagged) << c.status;
    }
    // These negative codes have fixed texts that need no channel, hence the null.
    for (auto [status, expected] : {std::pair{-4, "! > MAX"}, {-3, "! < MIN"}, {-2, "ERROR"}}) {
        QString text;
        TReportThr::ErrorCellText(nullptr, status, text);
        EXPECT_EQ(text, QLatin1String(expected));
    }
    // The locale's decimal separator.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QString text;
    TReportThr::FormatValueCell(text, ch, 12.5, 0, false, 0);
    // The default locale belongs to the whole process, so it goes back to C before other tests
    // format numbers.
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(text, QStringLiteral("12,50"));
}

// Numbers the fast way and the Qt way come out alike: on exact ties (which
// the two round differently), zeros of either sign, fractions, large and
// non-finite values, for every number of decimals a channel can have.
TEST(ReportCells, FixedNumbersAreWrittenAsQtWritesThem) {
    std::vector<double> values = {
        0.0,  -0.0,  7.125, -7.125, 0.5,  1.5,        2.5,          -0.004,   0.005,    1.005,
        1e15, -1e15, 1e300, 5e-324, 1e-7, 123456.789, std::nan(""), INFINITY, -INFINITY};
    // A fixed seed gives the same numbers on each run, so a mismatch can be reproduced.
    std::uint64_t seed = 88172645463325252ull;
    const auto next = [&] {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        return seed;
    };
    for (int i = 0; i < 20000; ++i) {
        const double mantissa = double(next() % 2000001) - 1000000.0;
        // Dividing a whole number by a power of two is exact in binary, so real ties occur: 5 / 2
        // is exactly 2.5, halfway between 2 and 3 at no decimals.
        values.push_back(mantissa / double(1ull << (next() % 24)));          // often ties
        values.push_back(mantissa * std::pow(10.0, int(next() % 21) - 10));  // anything
    }
    int mismatches = 0;
    for (int decimals = 0; decimals <= 9; ++decimals) {
        for (const double v : values) {
            // The text already holds a letter, which shows that the number is appended and nothing
            // is overwritten.
            QString fast = QStringLiteral("x");
            TReportThr::AppendFixed(fast, v, decimals, QStringLiteral(","));
            QString qt =
                QString::asprintf("%.*f", decimals, v).replace(QLatin1Char('.'), QLatin1Char(','));
            // The count goes up only when the texts differ, and only the first nine differences
            // are printed, so a broken formatter does not flood the output with hundreds of
            // thousands of lines.
            if (fast != QLatin1Char('x') + qt && ++mismatches < 10)
                ADD_FAILURE() << decimals << " " << v << ": " << fast.toStdString() << " vs "
                              << qt.toStdString();
        }
    }
    EXPECT_EQ(mismatches, 0);
}

// The worker is declared last because it uses the plant, the window and the source. TearDown
// destroys it even earlier, before the check that no reply file is left, since the current files
// may still exist while it lives.
struct WorkerFixture : ::testing::Test {
    TestInstallation plant{1, 2};
    FakeQuerySource source;
    RecordingWindow window;
    std::unique_ptr<TReportThr> thr;

    void SetUp() override {
        thr = std::make_unique<TReportThr>(plant.root.get(), &window,
                                           [this]() -> ITcpClient* { return &source; });
    }
    void TearDown() override {
        thr.reset();
        for (const QString& f : source.files) EXPECT_FALSE(QFile::exists(f)) << f.toStdString();
    }
    // The view state codes in the order they were posted; other messages are left out.
    std::vector<std::intptr_t> ViewStates() const {
        std::vector<std::intptr_t> out;
        for (const auto& m : window.Messages())
            if (m.msg == UM_VIEW_STATE) out.push_back(m.wParam);
        return out;
    }
};

TEST_F(WorkerFixture, BuildsTheGraphFirstThenTheTableWithItsColumns) {
    const std::int32_t id = plant.channels[1]->ID;
    source.answer = [&](const QVector<std::int32_t>&) {
        return MakeSpool({id, 999}, {{At(0), {{1, 1.5, 0}, {1, 2, 0}}},
                                     {At(60), {{1, 150, 0x20000000}, {0, 0, 0}}},
                                     {At(120), {{1, 0, 5}, {1, 3, -1}}}});
    };
    TGroup* group = plant.root->Groups()->AddGroup(QStringLiteral("Hall"));
    group->AddMember(plant.channels[1]);
    thr->SetSelectedGroup(group);
    thr->SetTablePeriod(At(0), At(3600));
    thr->SetGraphPeriod(At(0), At(7200));
    // Both requests are made before the thread starts, so the order of the builds does not depend
    // on timing. The table is asked for first and still comes second.
    thr->RequestTable();
    thr->RequestGraph();
    thr->Start();
    ASSERT_TRUE(WaitUntil([&] { return thr->Table().ready && thr->Graph().ready; }));
    // The table is reset before any build begins, then each view goes from busy to ready, the
    // graph completely before the table.
    EXPECT_EQ(ViewStates(),
              (std::vector<std::intptr_t>{ViewStateCode(VIEW_PAGE_REPORT, VIEW_TABLE, VS_RESET),
                                          ViewStateCode(VIEW_PAGE_REPORT, VIEW_CHART, VS_BUSY),
                                          ViewStateCode(VIEW_PAGE_REPORT, VIEW_CHART, VS_READY),
                                          ViewStateCode(VIEW_PAGE_REPORT, VIEW_TABLE, VS_BUSY),
                                          ViewStateCode(VIEW_PAGE_REPORT, VIEW_TABLE, VS_READY)}));
    EXPECT_EQ(window.Count(UM_ATTACH_OBJECT, AO_REPORT_THREAD), 1);
    EXPECT_EQ(thr->StatusCode(), TReportThr::SC_TABLE_DONE);
    EXPECT_EQ(thr->Table().groupName, QStringLiteral("Hall"));
    EXPECT_EQ(thr->Table().builtEnd, At(3600));
    EXPECT_EQ(thr->Graph().builtEnd, At(7200));

    EXPECT_EQ(thr->TableColumnTitles(),
              (QStringList{QStringLiteral("Measure Date"),
                           plant.channels[1]->Name + QStringLiteral(" [C]"),
                           QStringLiteral("[unknown]")}));
    EXPECT_EQ(thr->TableRowCount(), 3);
    QString text;
    // The result -1 marks a flagged cell and does not mean the text is missing: the out-of-range
    // value is still written. Data columns count from 0 at the first channel, without the date
    // column that leads the titles.
    EXPECT_EQ(thr->FormatDataCell(text, 1, 0, true, 0), -1);
    EXPECT_EQ(text, QStringLiteral("\"150.00 [>!]\""));
    EXPECT_EQ(thr->FormatDataCell(text, 0, 0, false, 0), 0);
    EXPECT_EQ(text, QStringLiteral("1.50"));
    EXPECT_EQ(thr->FormatDataCell(text, 1, 0, false, 1), -1);  // no sample
    EXPECT_TRUE(text.isEmpty());
    EXPECT_EQ(thr->FormatDateCell(text, 2, QString()), 0);
    EXPECT_EQ(text, FromDateTime(At(120)).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    EXPECT_EQ(thr->HeaderCellText(text, 0), 0);
    EXPECT_EQ(text, plant.channels[1]->Name + QStringLiteral(" [C]"));
    EXPECT_EQ(thr->HeaderCellText(text, 1), -1);

    // The graph: marker series and one series with the three points, the
    // error one a gap, the out-of-range one red.
    const TChartState chart = thr->Chart().Snapshot();
    ASSERT_EQ(chart.series.size(), 2u);
    ASSERT_EQ(chart.series[1].points.size(), 3u);
    EXPECT_TRUE(chart.series[1].points[1].red);
    EXPECT_TRUE(chart.series[1].points[2].gap);
    // The axis runs to the end of the requested period, not to the last sample at 120.
    EXPECT_EQ(chart.bottom.maximum, At(7200));

    // A new table replaces the previous file.
    const QString first = thr->Table().fileName;
    thr->RequestTable();
    // The table was already ready before this request, so the flag alone proves nothing. The third
    // query, after one each for the first table and the graph, shows that the new build has begun.
    ASSERT_TRUE(WaitUntil([&] { return source.Queries() == 3 && thr->Table().ready; }));
    EXPECT_FALSE(QFile::exists(first));
    EXPECT_TRUE(QFile::exists(thr->Table().fileName));
}

TEST_F(WorkerFixture, NoSelectionGivesAnEmptyViewAndAStopLeavesTheViewBusy) {
    thr->Start();
    thr->SetTableKind(1);
    thr->RequestTable();
    ASSERT_TRUE(WaitUntil([&] { return thr->Table().ready.load(); }));
    EXPECT_EQ(thr->TableColumnTitles(), QStringList{QStringLiteral("Measure Date")});
    EXPECT_EQ(thr->TableRowCount(), 0);
    // With nothing selected the worker finishes the table by itself, with the date column only,
    // and never asks the server.
    EXPECT_EQ(source.Queries(), 0);

    // A server that never answers, then the stop.
    thr->SetSelectedChannel(plant.channels[0]);
    thr->RequestTable();
    // The source has no answer callback, so it counts the query and leaves the event unset.
    // Waiting for the count makes sure that the stop hits a build whose query is already out.
    ASSERT_TRUE(WaitUntil([&] { return source.Queries() == 1; }));
    EXPECT_FALSE(thr->Table().ready);
    // As the logic thread ends it: the terminate flag, then the wait.
    thr->Terminate();
    WaitServing(*thr);
    EXPECT_EQ(thr->StatusCode(), TReportThr::SC_TABLE_STOPPED);
    // The last message is still busy: a stopped build must not announce a ready table.
    EXPECT_EQ(ViewStates().back(), ViewStateCode(VIEW_PAGE_REPORT, VIEW_TABLE, VS_BUSY));
}

}  // namespace

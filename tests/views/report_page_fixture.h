/*
 * Sets up a report page with a live report thread and a fake query source for the tests of the
 * page and its output. The thread sends its messages to a small window object, which hands the
 * thread to the page and passes progress on; the thread takes its data from the source through the
 * client callback. Tests set the source's answer first, then request a table or graph and wait
 * until both thread and page have it.
 */
#pragma once

#include <QCheckBox>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTimeEdit>
#include <memory>

#include "core/common/WindowMessages.h"
#include "platform/GuiDispatcher.h"
#include "tests/support/TestSupport.h"
#include "tests/views/KeepPicture.h"
#include "tests/views/LiveTestUtil.h"
#include "tests/views/report_testutil.h"
#include "views/ChartView.h"
#include "views/ReportThr.h"
#include "views/repFrame.h"

namespace tervane::test {

// The main window's part in a report: hands the thread to the page and
// forwards the report view states.
class ReportWindow : public TMessageTarget {
  public:
    explicit ReportWindow(TReportFrame& page) : page_(page) {}
    std::intptr_t HandleMessage(unsigned msg, std::intptr_t wParam, std::intptr_t lParam) override {
        // The thread announces itself with its own address in lParam, and the page learns of it
        // only this way. View states of other pages are left alone.
        if (msg == UM_ATTACH_OBJECT && wParam == AO_REPORT_THREAD)
            page_.SetReportThread(reinterpret_cast<TReportThr*>(lParam));
        if (msg == UM_VIEW_STATE && ReadViewState(wParam).page == VIEW_PAGE_REPORT)
            page_.HandleReportProgress(wParam, lParam);
        return 0;
    }

  private:
    TReportFrame& page_;
};

// A plant of one device with two channels ("Temp" and "Flow, main", two
// decimals, unit C), a group "Hall" of both, a report page and its thread
// answering from a fake server.
struct ReportPageFixture : ::testing::Test {
    TestInstallation plant{1, 2};
    TGroup* group = nullptr;
    FakeQuerySource source;
    TReportFrame page;
    ReportWindow window{page};
    // Declared last and so destroyed first: the thread uses the window and the source, which must
    // outlive it.
    std::unique_ptr<TReportThr> thr;

    void SetUp() override {
        plant.channels[0]->Name = QStringLiteral("Temp");
        plant.channels[1]->Name = QStringLiteral("Flow, main");
        auto error = std::make_unique<TErrorV4>();
        error->ErrCode = 5;
        // The text has both a quote and a comma in it, so an export has to quote it. Code 5 is the
        // one that SmallTable uses.
        error->Desc = QStringLiteral("Sensor \"B\", open");
        plant.type->AddError(std::move(error));
        group = plant.root->Groups()->AddGroup(QStringLiteral("Hall"));
        group->AddMember(plant.channels[0]);
        group->AddMember(plant.channels[1]);
        page.SetMainDB(plant.root.get());
        thr = std::make_unique<TReportThr>(plant.root.get(), &window,
                                           [this]() -> ITcpClient* { return &source; });
        thr->Start();
        // The thread's message arrives some time after Start, and until then the page has no
        // thread to work with.
        ASSERT_TRUE(WaitUntil([&] { return page.ReportThread() == thr.get(); }));
    }
    void TearDown() override {
        // The thread goes first, as it may still use the source and the window. The page still
        // holds its address and is given null next, and only then are the reply files deleted.
        thr.reset();
        page.SetReportThread(nullptr);
        for (const QString& f : source.files) QFile::remove(f);
    }
    // Builds the group's table over these records.
    void BuildTable(std::vector<SpoolRecord> records, TDateTime start = At(0),
                    TDateTime end = At(3600)) {
        // The records are captured by value because the answer stays installed after this method
        // has returned.
        source.answer = [records](const QVector<std::int32_t>& channels) {
            return MakeSpool(channels, records);
        };
        thr->SetSelectedGroup(group);
        thr->SetTableKind(0);
        thr->SetTablePeriod(start, end);
        const int before = source.Queries();
        thr->RequestTable();
        // The count must have risen as well, since the ready flag may still be set from an earlier
        // table. The page gets its rows later through a message, so they are waited for
        // separately.
        ASSERT_TRUE(WaitUntil([&] { return source.Queries() > before && thr->Table().ready; }));
        ASSERT_TRUE(
            WaitUntil([&] { return page.TableModel()->rowCount() == int(records.size()); }));
    }
    static std::vector<SpoolRecord> SmallTable() {
        // The first row has a plain value and a cell with error 5; the second has a value shown as
        // "150.00 [>!]" and a cell without a sample, shown empty.
        return {{At(0), {{1, 21.5, 0}, {1, 3, 5}}}, {At(60), {{1, 150, 0x20000000}, {0, 0, 0}}}};
    }
};

}  // namespace tervane::test

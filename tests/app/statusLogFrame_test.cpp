/*
 * Checks the status and log frame against the process-wide log that it displays. Lines and status
 * items go in through free functions such as AddAlarmLog and SetStatusItem, and the tests read
 * them back from the frame's table model, text and gauge. New log lines are waited for with the
 * event loop running, while status text is checked straight after it is set. The log is a
 * singleton, so the fixture empties it around each test.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <atomic>
#include <thread>

#include "app/statusLogFrame.h"
#include "tests/support/TestSupport.h"

using namespace tervane;

namespace {
class StatusLogFrameTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The log outlives a single test. Emptying it before the frame is built lets the tests
        // count rows from zero.
        TStatusLog::Instance().Clear();
        frame = std::make_unique<TstatusLogFr>();
        frame->resize(600, 300);
        frame->show();
    }
    void TearDown() override {
        // The frame goes first, so the log is cleared when this frame no longer displays it.
        frame.reset();
        TStatusLog::Instance().Clear();
    }
    std::unique_ptr<TstatusLogFr> frame;
};
}  // namespace

TEST_F(StatusLogFrameTest, ErrorLineOpensTheHiddenListInformationLineDoesNot) {
    EXPECT_FALSE(frame->LogVisible());
    AddAlarmLog("Logged on", true);
    // Waiting for the row first gives the next check its meaning: the information line has arrived
    // and still did not open the list.
    ASSERT_TRUE(test::WaitUntil([&] { return frame->LogModel()->rowCount() == 1; }));
    EXPECT_FALSE(frame->LogVisible());
    AddAlarmLog("Wrong protocol version.", false);
    ASSERT_TRUE(test::WaitUntil([&] { return frame->LogVisible(); }));
    auto* model = frame->LogModel();
    EXPECT_EQ(model->rowCount(), 2);
    // Row 1 is the error line; column 0 holds the time and column 1 the text. An error has red
    // text and a bold time.
    EXPECT_EQ(model->data(model->index(1, 1), Qt::DisplayRole).toString(),
              "Wrong protocol version.");
    EXPECT_EQ(model->data(model->index(1, 1), Qt::ForegroundRole).value<QColor>(),
              QColor(255, 0, 0));
    EXPECT_TRUE(model->data(model->index(1, 0), Qt::FontRole).value<QFont>().bold());
    // An invalid variant means that the model names no colour, so the view uses its default for
    // information lines.
    EXPECT_FALSE(model->data(model->index(0, 1), Qt::ForegroundRole).isValid());
    const QString stamp = model->data(model->index(0, 0), Qt::DisplayRole).toString();
    // The time itself is not known here, so the test only proves that the text parses in this
    // exact format.
    EXPECT_TRUE(QDateTime::fromString(stamp, "yyyy.MM.dd hh:mm:ss").isValid())
        << stamp.toStdString();
    EXPECT_EQ(model->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), "Date");

    // The error line left the list open, so the first click hides it and the second shows it
    // again.
    frame->LogBTClick();
    EXPECT_FALSE(frame->LogVisible());
    frame->LogBTClick();
    EXPECT_TRUE(frame->LogVisible());
}

TEST_F(StatusLogFrameTest, LinesFromManyThreadsAllArrive) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 50; ++i) AddAlarmLog("line", true);
        });
    // Joining blocks the GUI thread, so the adding threads must be able to finish without its
    // help. The 4 x 50 = 200 rows are counted only afterwards, with events running.
    for (auto& thread : threads) thread.join();
    EXPECT_TRUE(test::WaitUntil([&] { return frame->LogModel()->rowCount() == 200; }));
}

TEST_F(StatusLogFrameTest, ItemsAppearOnlyAfterTheMainWindowWasShown) {
    alarmRec* item = NewStatusItem();
    SetStatusItem(item, "Report: reading", 30, true);
    // Gives a delayed update the chance to show up before the text is found empty.
    QCoreApplication::processEvents();
    EXPECT_EQ(frame->StatusText(), "");

    TStatusLog::Instance().SetItemsShown(true);
    // The item is set again after the switch, and this time text and gauge follow at once.
    SetStatusItem(item, "Report: reading", 30, true);
    EXPECT_EQ(frame->StatusText(), "Report: reading");
    EXPECT_TRUE(frame->GaugeVisible());
    EXPECT_EQ(frame->GaugeValue(), 30);
    // Progress -1 means that there is no progress to show: the gauge disappears and the text
    // stays.
    SetStatusItem(item, "Report: done", -1, true);
    EXPECT_EQ(frame->StatusText(), "Report: done");
    EXPECT_FALSE(frame->GaugeVisible());
    // Each item obtained from NewStatusItem is handed back here by the test itself.
    FreeStatusItem(item);
}

TEST_F(StatusLogFrameTest, RotationAlternatesActiveItemsAndDropsInactiveOnes) {
    TStatusLog::Instance().SetItemsShown(true);
    alarmRec* a = NewStatusItem();
    alarmRec* b = NewStatusItem();
    SetStatusItem(a, "A", -1, true);
    SetStatusItem(b, "B", 0, true);
    EXPECT_EQ(frame->StatusText(), "A");  // b waits for its turn
    std::vector<QString> shown;
    for (int i = 0; i < 4; ++i) {
        // The timer's slot is called directly, so the order does not depend on real time. The
        // first tick shows A once more, then the items alternate: A, B, A, B.
        frame->Timer1Timer();
        shown.push_back(frame->StatusText());
    }
    EXPECT_EQ(shown, (std::vector<QString>{"A", "B", "A", "B"}));
    EXPECT_TRUE(frame->GaugeVisible());  // B has progress 0: an empty gauge
    SetStatusItem(a, "A", -1, false);
    frame->Timer1Timer();
    frame->Timer1Timer();
    EXPECT_EQ(frame->StatusText(), "B");
    // With this the last active item is gone, and the next tick leaves the text empty and the
    // gauge hidden.
    SetStatusItem(b, "B", -1, false);
    frame->Timer1Timer();
    EXPECT_EQ(frame->StatusText(), "");
    EXPECT_FALSE(frame->GaugeVisible());
    FreeStatusItem(a);
    FreeStatusItem(b);
}

// The frame's own line: the time it is given, and the index of that line
// even while other threads add theirs.
TEST_F(StatusLogFrameTest, AddLogLineKeepsItsTimeAndReturnsItsOwnIndex) {
    std::atomic<bool> stop{false};
    std::vector<std::thread> others;
    for (int t = 0; t < 3; ++t)
        others.emplace_back([&] {
            while (!stop) AddAlarmLog("other", true);
        });
    const TDateTime when = 45000.25;  // 2023-03-15 06:00
    // Results are gathered in a flag instead of being asserted in the loop. A fatal assertion
    // would leave the test with joinable threads, and destroying those ends the whole process.
    bool allOwn = true;
    for (int i = 0; i < 300; ++i) {
        const QString text = QStringLiteral("mine %1").arg(i);
        // The time counts in days, so line i is stamped i days after the first and both its text
        // and its time are unique.
        const int index = frame->AddLogLine(text, true, when + i);
        const alarmRec line = TStatusLog::Instance().Line(index);
        allOwn = allOwn && line.text == text && line.time == when + i;
    }
    stop = true;
    for (auto& thread : others) thread.join();
    EXPECT_TRUE(allOwn);
    // The other threads have been joined, so this is the final line and the model must end at last
    // + 1 rows.
    const int last = frame->AddLogLine("last", false, when);
    ASSERT_TRUE(test::WaitUntil([&] { return frame->LogModel()->rowCount() == last + 1; }));
    auto* model = frame->LogModel();
    EXPECT_EQ(model->data(model->index(last, 0), Qt::DisplayRole).toString(),
              "2023.03.15 06:00:00");
}

// Columns and heights as designed: 150 and 423 pixels, the list at least
// 100 high and 200 once localised, the frame 120 high at creation.
TEST_F(StatusLogFrameTest, ColumnsAndHeights) {
    TstatusLogFr fresh;
    fresh.resize(700, fresh.sizeHint().height());
    fresh.show();
    EXPECT_EQ(fresh.FrameHeight(), 120);
    QHeaderView* header = fresh.LogView()->horizontalHeader();
    EXPECT_EQ(header->sectionSize(0), 150);
    EXPECT_EQ(header->sectionSize(1), 423);
    EXPECT_EQ(fresh.LogView()->minimumHeight(), 100);
    fresh.Localize();
    fresh.ShowLog(true);
    // The size hint is asked for again because the open list needs more height than the closed
    // frame had.
    fresh.resize(700, fresh.sizeHint().height());
    ASSERT_TRUE(test::WaitUntil([&] { return fresh.LogView()->isVisible(); }));
    EXPECT_EQ(fresh.LogView()->height(), 200);
    EXPECT_EQ(header->sectionSize(1), 423);  // a wider frame does not stretch it
    EXPECT_EQ(fresh.LogView()->model()->headerData(1, Qt::Horizontal).toString(), "Description");
}

// The status bar's three panels: the "Log" button over panel 0 (100 pixels),
// the text over panel 1 (width - 200), the gauge over panel 2, whether the
// gauge is shown or not.
TEST_F(StatusLogFrameTest, LogButtonAndGaugeStayInTheirPanels) {
    TStatusLog::Instance().SetItemsShown(true);
    frame->Localize();
    frame->resize(640, frame->sizeHint().height());
    QCoreApplication::processEvents();
    QWidget* bar = frame->findChild<QWidget*>("StatusBar");
    auto* text = frame->findChild<QLabel*>("StatusText");
    auto* gauge = frame->findChild<QProgressBar*>();
    ASSERT_TRUE(bar && text && gauge);
    QTemporaryDir dir;
    // When this variable names a folder, the pictures are stored there as well; otherwise they
    // exist only in the temporary folder, which is deleted with the test.
    const QString keep = qEnvironmentVariable("TERVANE_SCREENSHOT_DIR");
    alarmRec* item = NewStatusItem();
    // The first pass runs without a gauge, the second with one at 40, and the button and text must
    // not move between them.
    for (const int progress : {-1, 40}) {
        SCOPED_TRACE(progress);
        SetStatusItem(item, "Reading the logger", progress, true);
        QCoreApplication::processEvents();
        ASSERT_EQ(frame->GaugeVisible(), progress != -1);
        const int w = bar->width();
        // Above 300 pixels the middle panel is wider than either outer one; a bar of 640 pixels
        // would leave it 440.
        ASSERT_GT(w, 300);
        const QRect logRect = frame->LogButton()->geometry();
        EXPECT_EQ(logRect.left(), 0);
        EXPECT_EQ(logRect.width(), 100);
        EXPECT_EQ(text->geometry().left(), 100);
        EXPECT_EQ(text->geometry().width(), w - 200);
        if (progress != -1) {
            EXPECT_EQ(gauge->geometry().left(), w - 100);
            // QRect::right() is left + width - 1, so a 100 pixel gauge that starts at w - 100 ends
            // at w - 1.
            EXPECT_EQ(gauge->geometry().right(), w - 1);
        }
        EXPECT_TRUE(
            frame->grab().save(dir.filePath(QStringLiteral("status-%1.png").arg(progress))));
        if (!keep.isEmpty())
            frame->grab().save(QDir(keep).filePath(QStringLiteral("status-%1.png").arg(progress)));
    }
    FreeStatusItem(item);
    // With the list open: the panels stay, the list sits above them.
    frame->AddLogLine("Logged on", true, 45000.25);
    // Nothing calls ShowLog here: it is the error line that opens the list.
    frame->AddLogLine("Wrong protocol version.", false, 45000.5);
    ASSERT_TRUE(test::WaitUntil([&] { return frame->LogVisible(); }));
    frame->resize(640, frame->sizeHint().height());
    QCoreApplication::processEvents();
    EXPECT_EQ(frame->LogButton()->geometry().left(), 0);
    EXPECT_EQ(frame->LogView()->height(), 200);
    if (!keep.isEmpty()) frame->grab().save(QDir(keep).filePath("status-log.png"));
}

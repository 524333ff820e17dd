#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPushButton>
#include <QTableView>
#include <thread>

#include "app/statusLogFrame.h"
#include "tests/support/TestSupport.h"

using namespace tervane;

namespace {
class StatusLogFrameTest : public ::testing::Test {
  protected:
    void SetUp() override {
        TStatusLog::Instance().Clear();
        frame = std::make_unique<TstatusLogFr>();
        frame->resize(600, 300);
        frame->show();
    }
    void TearDown() override {
        frame.reset();
        TStatusLog::Instance().Clear();
    }
    std::unique_ptr<TstatusLogFr> frame;
};
}  // namespace

TEST_F(StatusLogFrameTest, ErrorLineOpensTheHiddenListInformationLineDoesNot) {
    EXPECT_FALSE(frame->LogVisible());
    AddAlarmLog("Logged on", true);
    ASSERT_TRUE(test::WaitUntil([&] { return frame->LogModel()->rowCount() == 1; }));
    EXPECT_FALSE(frame->LogVisible());
    AddAlarmLog("Wrong protocol version.", false);
    ASSERT_TRUE(test::WaitUntil([&] { return frame->LogVisible(); }));
    auto* model = frame->LogModel();
    EXPECT_EQ(model->rowCount(), 2);
    EXPECT_EQ(model->data(model->index(1, 1), Qt::DisplayRole).toString(),
              "Wrong protocol version.");
    EXPECT_EQ(model->data(model->index(1, 1), Qt::ForegroundRole).value<QColor>(),
              QColor(255, 0, 0));
    EXPECT_TRUE(model->data(model->index(1, 0), Qt::FontRole).value<QFont>().bold());
    EXPECT_FALSE(model->data(model->index(0, 1), Qt::ForegroundRole).isValid());
    const QString stamp = model->data(model->index(0, 0), Qt::DisplayRole).toString();
    EXPECT_TRUE(QDateTime::fromString(stamp, "yyyy.MM.dd hh:mm:ss").isValid())
        << stamp.toStdString();
    EXPECT_EQ(model->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), "Date");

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
    for (auto& thread : threads) thread.join();
    EXPECT_TRUE(test::WaitUntil([&] { return frame->LogModel()->rowCount() == 200; }));
}

TEST_F(StatusLogFrameTest, ItemsAppearOnlyAfterTheMainWindowWasShown) {
    alarmRec* item = NewStatusItem();
    SetStatusItem(item, "Report: reading", 30, true);
    QCoreApplication::processEvents();
    EXPECT_EQ(frame->StatusText(), "");

    TStatusLog::Instance().SetItemsShown(true);
    SetStatusItem(item, "Report: reading", 30, true);
    EXPECT_EQ(frame->StatusText(), "Report: reading");
    EXPECT_TRUE(frame->GaugeVisible());
    EXPECT_EQ(frame->GaugeValue(), 30);
    SetStatusItem(item, "Report: done", -1, true);
    EXPECT_EQ(frame->StatusText(), "Report: done");
    EXPECT_FALSE(frame->GaugeVisible());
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
        frame->Timer1Timer();
        shown.push_back(frame->StatusText());
    }
    EXPECT_EQ(shown, (std::vector<QString>{"A", "B", "A", "B"}));
    EXPECT_TRUE(frame->GaugeVisible());  // B has progress 0: an empty gauge
    SetStatusItem(a, "A", -1, false);
    frame->Timer1Timer();
    frame->Timer1Timer();
    EXPECT_EQ(frame->StatusText(), "B");
    SetStatusItem(b, "B", -1, false);
    frame->Timer1Timer();
    EXPECT_EQ(frame->StatusText(), "");
    EXPECT_FALSE(frame->GaugeVisible());
    FreeStatusItem(a);
    FreeStatusItem(b);
}

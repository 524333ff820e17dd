#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "core/common/statusLog.h"
#include "tests/support/TestSupport.h"

using namespace tervane;

TEST(StatusLogModel, LinesFromSeveralThreadsAreAllKeptInTheirThreadsOrder) {
    TStatusLog& log = TStatusLog::Instance();
    log.Clear();
    constexpr int kThreads = 6, kLines = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i)
                AddAlarmLog(QString("%1:%2").arg(t).arg(i), i % 7 != 0);
        });
    for (auto& thread : threads) thread.join();
    const auto lines = log.Lines();
    ASSERT_EQ(lines.size(), kThreads * kLines);
    std::vector<int> next(kThreads, 0);
    for (const alarmRec& line : lines) {
        const QStringList parts = line.text.split(':');
        const int t = parts[0].toInt(), i = parts[1].toInt();
        EXPECT_EQ(i, next[t]++);
        EXPECT_EQ(line.info, i % 7 != 0);
    }
    log.Clear();
}

TEST(StatusLogModel, ItemsLiveFromNewToFreeAndNullItemsDoNothing) {
    TStatusLog& log = TStatusLog::Instance();
    log.Clear();
    alarmRec* item = NewStatusItem();
    SetStatusItem(item, "Reading", 40, true);
    alarmRec copy;
    ASSERT_TRUE(log.ItemSnapshot(item, copy));
    EXPECT_EQ(copy.text, "Reading");
    EXPECT_EQ(copy.progress, 40);
    EXPECT_TRUE(copy.active);
    FreeStatusItem(item);
    EXPECT_EQ(item, nullptr);
    EXPECT_TRUE(log.Items().isEmpty());
    FreeStatusItem(item);
    SetStatusItem(nullptr, "x", 0, true);
    PostStatusItem(nullptr);
}

/*
 * Exercises the shared status log with lines written by many threads at once, worker threads that
 * end by an exception, and status items from creation to release. All tests use the one log
 * instance, so each clears it before starting, and those that add lines clear it again at the end.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "core/common/statusLog.h"
#include "platform/Thread.h"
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
    // All writers must have ended before the lines are read and counted.
    for (auto& thread : threads) thread.join();
    const auto lines = log.Lines();
    ASSERT_EQ(lines.size(), kThreads * kLines);
    // Holds the number expected next from each thread. Lines of different threads may mix freely,
    // but those of one thread must run from 0 to 199 without a gap.
    std::vector<int> next(kThreads, 0);
    for (const alarmRec& line : lines) {
        const QStringList parts = line.text.split(':');
        const int t = parts[0].toInt(), i = parts[1].toInt();
        EXPECT_EQ(i, next[t]++);
        // Recomputed from the number in the text, so a flag that ended up on another line is
        // noticed.
        EXPECT_EQ(line.info, i % 7 != 0);
    }
    log.Clear();
}

// A worker that throws ends in order: one error line, waiters released, the
// owner frees it as usual.
TEST(StatusLogModel, WorkerThatThrowsLeavesAnErrorLineAndEndsInOrder) {
    struct Thrower final : TThread {
        Thrower() : TThread("Thrower") {}
        void Execute() override { throw std::runtime_error("disk gone"); }
    };
    // An int carries no message as a std::exception does, so its line reads "unknown error".
    struct Odd final : TThread {
        Odd() : TThread("Odd") {}
        void Execute() override { throw 42; }
    };
    TStatusLog& log = TStatusLog::Instance();
    log.Clear();
    {
        Thrower thrower;
        Odd odd;
        thrower.Start();
        // The second worker starts only after this wait, which fixes the order of the two log
        // lines compared below.
        ASSERT_TRUE(thrower.WaitFor(std::chrono::seconds(5)));
        odd.Start();
        ASSERT_TRUE(odd.WaitFor(std::chrono::seconds(5)));
        EXPECT_TRUE(thrower.Finished());
    }
    const auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].text, "Thread Thrower stopped on an error: disk gone");
    EXPECT_FALSE(lines[0].info);
    EXPECT_EQ(lines[1].text, "Thread Odd stopped on an error: unknown error");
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
    // The first call took the pointer by reference and set it to null, so this second release gets
    // null and must do nothing.
    FreeStatusItem(item);
    SetStatusItem(nullptr, "x", 0, true);
    PostStatusItem(nullptr);
}

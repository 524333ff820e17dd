/*
 * Runs the whole start-up on the test's own thread and ends it from inside. A 10 ms timer fires in
 * the event loop that the call spins, finds the modal server dialog and rejects it. The first test
 * needs that to happen; the second keeps the same watcher as a guard, so that an unexpected dialog
 * is closed and reported instead of blocking the run.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

#include "app/Startup.h"
#include "app/netPathForm.h"
#include "tests/support/TestSupport.h"

using namespace tervane;

// The whole start-up with the real windows and the real logic thread; the
// server dialog is cancelled as a user would.
TEST(StartUp, CancelInTheServerDialogEndsTheProgramThroughTheShutdownSteps) {
    test::TempSettings settings;
    test::MessageBoxAnswers boxes;
    bool cancelled = false;
    QTimer watcher;
    watcher.setInterval(10);
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<TserverPathForm*>(QApplication::activeModalWidget())) {
            cancelled = true;
            dialog->reject();
        }
    });
    // Must run before the call below, which does not return until the program has ended.
    watcher.start();
    const int code = RunWindowsAndLogic({});
    ASSERT_TRUE(cancelled) << "the server dialog never appeared";
    EXPECT_EQ(code, 0);
    EXPECT_EQ(boxes.Count(), 0);
}

TEST(StartUp, AWrongSwitchShowsTheUsageBoxAndExitsNonZeroWithoutTheDialog) {
    test::TempSettings settings;
    test::MessageBoxAnswers boxes;
    bool dialogSeen = false;
    QTimer watcher;
    watcher.setInterval(10);
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<TserverPathForm*>(QApplication::activeModalWidget())) {
            dialogSeen = true;
            dialog->reject();
        }
    });
    watcher.start();
    EXPECT_NE(RunWindowsAndLogic({"-B", "1000"}), 0);
    EXPECT_FALSE(dialogSeen);
    // Fatal on failure, because element 0 is read next.
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Asked()[0].caption, "Improper command line parameters");
}

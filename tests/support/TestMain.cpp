#include <gtest/gtest.h>

#ifdef TERVANE_TEST_WIDGETS
#include <QApplication>
#else
#include <QGuiApplication>
#endif

#include "tests/support/TestSupport.h"

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#include <sched.h>
#include <sys/types.h>

#include <cstdarg>

// QProcess starts its children with clone(CLONE_VM | CLONE_VFORK). The
// ThreadSanitizer runtime (clang 14 and 16) handles clone as a fork, and a
// child sharing the parent's memory then breaks the parent's sanitizer state
// ("CHECK failed: ... !thr->slot"), so no test could start a helper program.
// Under the sanitizer the child gets a copy of the memory instead, as after
// fork; the runtime's clone is weak so that a program may wrap it like this.
extern "C" int __interceptor_clone(int (*fn)(void*), void* stack, int flags, void* arg, ...);
extern "C" int clone(int (*fn)(void*), void* stack, int flags, void* arg, ...) {
    va_list rest;
    va_start(rest, arg);
    pid_t* parentTid = va_arg(rest, pid_t*);
    void* tls = va_arg(rest, void*);
    pid_t* childTid = va_arg(rest, pid_t*);
    va_end(rest);
    return __interceptor_clone(fn, stack, flags & ~(CLONE_VM | CLONE_VFORK), arg, parentTid, tls,
                               childTid);
}
#endif
#endif

// One application object for the whole test program, under the offscreen
// platform; the tests of display-free libraries get no widget application.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
#ifdef TERVANE_TEST_WIDGETS
    QApplication app(argc, argv);
#else
    QGuiApplication app(argc, argv);
#endif
    tervane::test::InstallTestTranslation();
    return RUN_ALL_TESTS();
}

/*
 * Runs calls on the thread that owns the application object. RunOnGui blocks the caller until the
 * call has run, while PostToGui queues it and returns; SendMessage and PostMessage take the same
 * two paths to a message target. ServeUntil and WaitServing keep processing events while they
 * wait, because a worker blocked in RunOnGui goes on only when the GUI thread takes its call.
 */
#include "platform/GuiDispatcher.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMetaObject>
#include <QThread>
#include <memory>

#if defined(__SANITIZE_THREAD__)
#define TERVANE_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TERVANE_TSAN 1
#endif
#endif

#ifdef TERVANE_TSAN
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
#endif

namespace tervane {
namespace {

// Qt orders a call handed to the GUI thread (its event queue, and the
// semaphore of a blocking call) with futexes ThreadSanitizer cannot see; these
// tell it the same order, so that the call's data are not reported as races.
// Nothing in other builds.
void Released([[maybe_unused]] const void* call) {
#ifdef TERVANE_TSAN
    __tsan_release(const_cast<void*>(call));
#endif
}
void Acquired([[maybe_unused]] const void* call) {
#ifdef TERVANE_TSAN
    __tsan_acquire(const_cast<void*>(call));
#endif
}

}  // namespace

bool IsGuiThread() {
    auto* app = QCoreApplication::instance();
    return app == nullptr || QThread::currentThread() == app->thread();
}

void RunOnGui(const std::function<void()>& fn) {
    auto* app = QCoreApplication::instance();
    if (app == nullptr || QThread::currentThread() == app->thread()) {
        fn();
        return;
    }
    Released(&fn);
    // The lambda may hold fn by reference because the blocking connection keeps the caller here
    // until it has run. Results that fn writes into the caller's variables are therefore complete
    // on return.
    QMetaObject::invokeMethod(
        app,
        [&fn] {
            Acquired(&fn);
            fn();
            Released(&fn);
        },
        Qt::BlockingQueuedConnection);
    Acquired(&fn);
}

void PostToGui(std::function<void()> fn) {
    auto* app = QCoreApplication::instance();
    if (app == nullptr) {
        fn();
        return;
    }
    // The call outlives this function, so the queued lambda shares ownership of it. Even on the
    // GUI thread it is queued and runs at a later round of event processing.
    auto call = std::make_shared<std::function<void()>>(std::move(fn));
    Released(call.get());
    QMetaObject::invokeMethod(
        app,
        [call] {
            Acquired(call.get());
            (*call)();
        },
        Qt::QueuedConnection);
}

bool ServeUntil(const std::function<bool()>& done, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        // Tested after done(), so a timeout of 0 still asks once; with -1 the deadline never
        // expires.
        if (deadline.hasExpired()) return false;
        if (IsGuiThread() && QCoreApplication::instance() != nullptr)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}

void WaitServing(TThread& thread) {
    if (!thread.Started()) return;
    // The thread may itself be blocked in RunOnGui. One unbounded wait here would then leave both
    // waiting for each other.
    while (!thread.WaitFor(std::chrono::milliseconds(10))) {
        if (QCoreApplication::instance() != nullptr) QCoreApplication::processEvents();
    }
}

std::intptr_t SendMessage(TMessageTarget* target, unsigned msg, std::intptr_t wParam,
                          std::intptr_t lParam) {
    if (target == nullptr) return 0;
    return CallOnGui([&] { return target->HandleMessage(msg, wParam, lParam); });
}

void PostMessage(TMessageTarget* target, unsigned msg, std::intptr_t wParam, std::intptr_t lParam) {
    if (target == nullptr) return;
    // The pointer is copied, not the target, which must still exist when the queued call runs.
    PostToGui([=] { target->HandleMessage(msg, wParam, lParam); });
}

}  // namespace tervane

#include "platform/GuiDispatcher.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMetaObject>
#include <QThread>

namespace tervane {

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
    QMetaObject::invokeMethod(
        app, [&fn] { fn(); }, Qt::BlockingQueuedConnection);
}

void PostToGui(std::function<void()> fn) {
    auto* app = QCoreApplication::instance();
    if (app == nullptr) {
        fn();
        return;
    }
    QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}

bool ServeUntil(const std::function<bool()>& done, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        if (IsGuiThread() && QCoreApplication::instance() != nullptr)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}

void WaitServing(TThread& thread) {
    if (!thread.Started()) return;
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
    PostToGui([=] { target->HandleMessage(msg, wParam, lParam); });
}

}  // namespace tervane

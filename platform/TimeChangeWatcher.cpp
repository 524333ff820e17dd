#include "platform/TimeChangeWatcher.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>
#include <cstdint>
#include <ctime>

namespace tervane {

TTimeChangeWatcher::TTimeChangeWatcher(QObject* parent) : QObject(parent) {
    fd_ = timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (fd_ < 0) return;
    if (!Arm()) {
        ::close(fd_);
        fd_ = -1;
        return;
    }
    notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TTimeChangeWatcher::OnReadable);
}

TTimeChangeWatcher::~TTimeChangeWatcher() {
    delete notifier_;  // before its fd goes
    if (fd_ >= 0) ::close(fd_);
}

bool TTimeChangeWatcher::Arm() {
    // Only the cancellation matters; the expiry is set decades ahead.
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    itimerspec spec{};
    spec.it_value.tv_sec = now.tv_sec + 50LL * 365 * 24 * 3600;
    return timerfd_settime(fd_, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &spec, nullptr) == 0;
}

void TTimeChangeWatcher::OnReadable() {
    std::uint64_t expirations = 0;
    const ssize_t n = ::read(fd_, &expirations, sizeof expirations);
    if (n < 0 && errno == EAGAIN) return;
    const bool clockSet = n < 0 && errno == ECANCELED;
    // A cancelled (or, decades on, expired) timer must be armed again to
    // report the next change.
    if (!Arm()) notifier_->setEnabled(false);
    if (clockSet) emit TimeChanged();
}

}  // namespace tervane

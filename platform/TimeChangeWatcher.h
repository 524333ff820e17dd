#pragma once

#include <QObject>

class QSocketNotifier;

namespace tervane {

// Tells when the system clock was set (the desktop's time-change notice): a
// realtime timerfd armed far ahead with TFD_TIMER_CANCEL_ON_SET is cancelled
// by the kernel whenever the clock jumps, and the GUI loop watches its fd.
class TTimeChangeWatcher : public QObject {
    Q_OBJECT
  public:
    explicit TTimeChangeWatcher(QObject* parent = nullptr);
    ~TTimeChangeWatcher() override;

    // False when the timer could not be made; then nothing is ever reported.
    bool IsWatching() const { return fd_ >= 0; }

  signals:
    void TimeChanged();

  private:
    bool Arm();
    void OnReadable();

    int fd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace tervane

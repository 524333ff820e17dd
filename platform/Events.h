#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace tervane {

// An event as workers wait on it: auto-reset wakes one waiter and clears
// itself; manual-reset stays set until Reset().
class TEvent {
  public:
    enum class Mode { AutoReset, ManualReset };
    explicit TEvent(Mode mode, bool initiallySet = false);

    void Set();
    void Reset();
    bool IsSet() const;
    // True when the event was set within the timeout.
    bool WaitFor(std::chrono::milliseconds timeout);
    void Wait();

  private:
    const Mode mode_;
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    bool set_;
};

}  // namespace tervane

#include "platform/Events.h"

namespace tervane {

TEvent::TEvent(Mode mode, bool initiallySet) : mode_(mode), set_(initiallySet) {}

void TEvent::Set() {
    // Notify under the lock: a waiter that wakes may free the event, which it
    // cannot do before this setter has let go of the mutex.
    std::lock_guard lock(mutex_);
    set_ = true;
    if (mode_ == Mode::AutoReset)
        cv_.notify_one();
    else
        cv_.notify_all();
}

void TEvent::Reset() {
    std::lock_guard lock(mutex_);
    set_ = false;
}

bool TEvent::IsSet() const {
    std::lock_guard lock(mutex_);
    return set_;
}

bool TEvent::WaitFor(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    if (!cv_.wait_for(lock, timeout, [this] { return set_; })) return false;
    if (mode_ == Mode::AutoReset) set_ = false;
    return true;
}

void TEvent::Wait() {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [this] { return set_; });
    if (mode_ == Mode::AutoReset) set_ = false;
}

}  // namespace tervane

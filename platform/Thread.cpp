/*
 * Carries a worker through its life: Start() launches Run(), which names the thread, calls
 * Execute(), turns an exception into a Failed() call and then marks the body finished. WaitFor()
 * sleeps on that mark and joins the thread once it is set.
 */
#include "platform/Thread.h"

#include <pthread.h>

#include <condition_variable>
#include <cstdio>
#include <exception>

namespace tervane {
namespace {
std::atomic<ThreadFailureReport> failureReport{nullptr};
}

void SetThreadFailureReport(ThreadFailureReport report) {
    failureReport = report;
}

void SetThreadName(const std::string& name) {
    // The system takes 15 characters and a terminator; a longer name would be refused, not
    // shortened.
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

TThread::TThread(std::string name) : name_(std::move(name)) {}

TThread::~TThread() {
    // A thread object is freed only after its body ended or was never started;
    // joining here keeps a late body from touching a freed object.
    if (thread_.joinable()) {
        terminated_ = true;
        thread_.join();
    }
}

void TThread::Start() {
    bool expected = false;
    // The atomic exchange lets one caller through even when two threads call Start() together.
    if (!started_.compare_exchange_strong(expected, true)) return;
    thread_ = std::thread([this] { Run(); });
}

void TThread::Run() {
    SetThreadName(name_);
    try {
        Execute();
    } catch (const std::exception& e) {
        Failed(e.what());
    } catch (...) {
        Failed("unknown error");
    }
    {
        // The flag is atomic, yet it is set under the mutex: otherwise a waiter could test it,
        // miss the notification and sleep on.
        std::lock_guard lock(finishMutex_);
        finished_ = true;
    }
    finishCv_.notify_all();
}

void TThread::Failed(const std::string& error) {
    if (const ThreadFailureReport report = failureReport.load())
        report(name_, error);
    else
        std::fprintf(stderr, "Thread %s stopped on an error: %s\n", name_.c_str(), error.c_str());
}

bool TThread::WaitFor(std::chrono::milliseconds timeout) {
    // Without this a thread that was never started would be waited for without end.
    if (!started_) return true;
    std::unique_lock lock(finishMutex_);
    // wait_for() adds the timeout to the current time, which would overflow with max(), so that
    // value means an unlimited wait.
    if (timeout == std::chrono::milliseconds::max()) {
        finishCv_.wait(lock, [this] { return finished_.load(); });
    } else if (!finishCv_.wait_for(lock, timeout, [this] { return finished_.load(); })) {
        return false;
    }
    lock.unlock();
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
    return true;
}

}  // namespace tervane

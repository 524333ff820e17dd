#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace tervane {

// Names the calling thread for debuggers and tools (cut to 15 characters).
void SetThreadName(const std::string& name);

// Where a body that ended by an exception is told, from its own thread. The
// status log puts itself here; until then the report goes to standard error.
using ThreadFailureReport = void (*)(const std::string& threadName, const std::string& error);
void SetThreadFailureReport(ThreadFailureReport report);

// Base of every own thread: a name (at most 15 characters, so the system
// shows it whole), a terminate flag and a wait. The owner creates the object,
// then calls Start(); the body runs in Execute(). A body that throws is
// reported, then ends like one that returned: Failed() runs, waiters are
// released and the owner frees the object as usual.
class TThread {
  public:
    explicit TThread(std::string name);
    virtual ~TThread();
    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;

    // Starts the body; a second call does nothing.
    void Start();
    // Asks the body to end; the body reads Terminated().
    virtual void Terminate() { terminated_ = true; }
    bool Terminated() const { return terminated_; }
    // Waits until the body has returned. Returns false on timeout.
    bool WaitFor(std::chrono::milliseconds timeout = std::chrono::milliseconds::max());
    bool Finished() const { return finished_; }
    bool Started() const { return started_; }
    const std::string& Name() const { return name_; }

  protected:
    virtual void Execute() = 0;
    // Runs on the thread after Execute() threw; reports the error. An owner of
    // other threads overrides it to stop them.
    virtual void Failed(const std::string& error);

  private:
    void Run();

    std::string name_;
    std::atomic<bool> terminated_{false};
    std::atomic<bool> started_{false};
    std::atomic<bool> finished_{false};
    std::mutex finishMutex_;
    std::condition_variable finishCv_;
    std::thread thread_;
};

}  // namespace tervane

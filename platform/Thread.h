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

// Base of every own thread: a name, a terminate flag and a wait. The body runs
// in Execute(); it names its thread before anything else.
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

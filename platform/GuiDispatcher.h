#pragma once

#include <cstdint>
#include <functional>
#include <type_traits>

#include "platform/Thread.h"

namespace tervane {

// The one way other threads reach the GUI thread. From a worker a call runs on
// the GUI thread and the caller waits; on the GUI thread it runs directly (a
// blocking queued call to one's own thread would lock). Without an
// application object (plain unit tests) calls run in the caller's thread.
bool IsGuiThread();
void RunOnGui(const std::function<void()>& fn);
// Queues the call for the GUI thread and returns at once.
void PostToGui(std::function<void()> fn);

template <class F>
auto CallOnGui(F&& fn) -> std::invoke_result_t<F> {
    using R = std::invoke_result_t<F>;
    if constexpr (std::is_void_v<R>) {
        RunOnGui(std::forward<F>(fn));
    } else {
        R result{};
        RunOnGui([&] { result = fn(); });
        return result;
    }
}

// Waits for a thread on the GUI thread while still serving the calls that
// thread makes to it, so a worker that calls the GUI on its way out can end.
void WaitServing(TThread& thread);
// Serves GUI calls until the predicate holds or the timeout passes.
bool ServeUntil(const std::function<bool()>& done, int timeoutMs);

// Window messages: the receivers of the program's numbered messages. The
// numbers keep their values so routing tables can be tested.
constexpr unsigned WM_APP = 0x8000;
constexpr unsigned WM_TIMECHANGE = 0x001E;

class TMessageTarget {
  public:
    virtual ~TMessageTarget() = default;
    virtual std::intptr_t HandleMessage(unsigned msg, std::intptr_t wParam,
                                        std::intptr_t lParam) = 0;
};

// Synchronous: the handler runs on the GUI thread and the sender waits.
std::intptr_t SendMessage(TMessageTarget* target, unsigned msg, std::intptr_t wParam = 0,
                          std::intptr_t lParam = 0);
// Asynchronous: queued for the GUI thread.
void PostMessage(TMessageTarget* target, unsigned msg, std::intptr_t wParam = 0,
                 std::intptr_t lParam = 0);

}  // namespace tervane

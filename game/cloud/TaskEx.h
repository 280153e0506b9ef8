#pragma once
// Awaitable waits that poll a condition. The condition reads game state, so it is tested on
// the main thread's scheduler (every `frequency` ms of real time, at once first); the awaiting
// code goes on in the step the condition turns. `timeout` in ms, -1 for none: a wait that times
// out throws TaskEx::TimeoutError into the awaiting code. An exception thrown by the condition
// propagates the same way.
#include <functional>
#include <stdexcept>

#include "engine/Task.h"

namespace TaskEx {

struct TimeoutError : std::runtime_error {
    TimeoutError() : std::runtime_error("The wait timed out") {}
};

bv::Task PollFor(std::function<bool()> condition, bool wanted, int frequency, int timeout);

// Completes once condition() is false. (A lambda with destructible captures must be named
// before it is passed: see bv::SafeAwaitPredicate.)
template <class F>
requires bv::SafeAwaitPredicate<F> bv::Task WaitWhile(F&& condition, int frequency = 25, int timeout = -1) {
    return PollFor(std::function<bool()>(std::forward<F>(condition)), false, frequency, timeout);
}
// Completes once condition() is true.
template <class F>
requires bv::SafeAwaitPredicate<F> bv::Task WaitUntil(F&& condition, int frequency = 25, int timeout = -1) {
    return PollFor(std::function<bool()>(std::forward<F>(condition)), true, frequency, timeout);
}

}  // namespace TaskEx

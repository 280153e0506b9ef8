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

// Completes once condition() is false.
bv::Task WaitWhile(std::function<bool()> condition, int frequency = 25, int timeout = -1);
// Completes once condition() is true.
bv::Task WaitUntil(std::function<bool()> condition, int frequency = 25, int timeout = -1);

}  // namespace TaskEx

#pragma once
// Runs the main thread's queue (where the adapters deliver their answers) until `done` holds, at
// most `limit`; false when the time ran out first.
#include <chrono>
#include <functional>
#include <thread>

#include "engine/MainThreadQueue.h"

namespace bv::test {

inline bool PumpMainThread(const std::function<bool()>& done, std::chrono::steady_clock::duration limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        MainThreadQueue::Instance().Drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace bv::test

/*
 * Polls a condition between real-time pauses until it matches or time runs out.
 */
#include "game/cloud/TaskEx.h"

#include "engine/Scheduler.h"

namespace TaskEx {
bv::Task PollFor(std::function<bool()> condition, bool wanted, int frequency, int timeout) {
    const double start = bv::Scheduler::Current()->RealTime();
    while (condition() != wanted) {
        // The 1e-6 ms keeps rounding just below the limit from costing another pause.
        if (timeout >= 0 && (bv::Scheduler::Current()->RealTime() - start) * 1000 + 1e-6 >= timeout)
            throw TimeoutError();
        co_await bv::RealSeconds(frequency / 1000.0);
    }
}

}  // namespace TaskEx

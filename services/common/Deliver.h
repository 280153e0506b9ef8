#pragma once
// Hands a result to its callback later, on the main thread (MainThreadQueue), as the services
// promise every result; an empty callback is skipped. Any thread.
#include <utility>

#include "engine/MainThreadQueue.h"

namespace bv::services {

template <class Callback, class Result>
void Deliver(Callback done, Result result) {
    MainThreadQueue::Instance().Post([done = std::move(done), result = std::move(result)] {
        if (done)
            done(result);
    });
}

}  // namespace bv::services

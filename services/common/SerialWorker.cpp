/*
 * Runs posted work one item at a time on a single thread. The mutex guards queue_, busy_ and
 * stop_; wake_ rouses the loop and idle_ rouses those in WaitIdle.
 */
#include "services/common/SerialWorker.h"

#include <exception>
#include <string>

#include "engine/Log.h"

namespace bv::services {

// thread_ is the last member declared, so the mutex, conditions and queue exist before Loop
// touches them.
SerialWorker::SerialWorker() : thread_([this] { Loop(); }) {}

SerialWorker::~SerialWorker() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void SerialWorker::Post(std::function<void()> work) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(work));
    }
    wake_.notify_one();
}

void SerialWorker::WaitIdle() {
    std::unique_lock lock(mutex_);
    // An empty queue is not enough, as the last item may still be running. Posted work must not
    // call this: it would wait for itself.
    idle_.wait(lock, [&] { return queue_.empty() && !busy_; });
}

void SerialWorker::Loop() {
    for (;;) {
        std::function<void()> work;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return stop_ || !queue_.empty(); });
            // Tests the queue rather than stop_, so remaining work runs before the thread ends.
            if (queue_.empty())
                return;
            work = std::move(queue_.front());
            queue_.pop_front();
            busy_ = true;
        }
        try {
            // Called without the lock, so work may itself Post.
            work();
        } catch (const std::exception& e) {
            Log::Error(std::string("background work failed: ") + e.what());
        }
        {
            std::lock_guard lock(mutex_);
            busy_ = false;
        }
        idle_.notify_all();
    }
}

}  // namespace bv::services

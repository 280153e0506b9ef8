/*
 * Moves events from a streaming connection into a queue on a background thread, stamping them with
 * their arrival time. Open starts the thread, Read fills the queue, and Next takes from it under
 * the same mutex. Open may succeed once per object, because a running std::thread cannot be
 * assigned over.
 */
#include "EventReader.h"

namespace bv::load {

EventReader::~EventReader() {
    // The shutdown must come before the join: Read may be blocked in NextEvent with a deadline 24
    // hours away.
    connection_.Shutdown();
    if (reader_.joinable())
        reader_.join();
}

bool EventReader::Open(const std::string& path, const std::string& token, Clock::time_point deadline) {
    if (!connection_.OpenStream(path, token, deadline)) {
        // No lock is needed here, as the reader thread does not exist yet.
        error_ = connection_.Error();
        return false;
    }
    reader_ = std::thread([this] { Read(); });
    return true;
}

void EventReader::Read() {
    for (;;) {
        StreamEvent event;
        // No deadline of its own: the player's waits have theirs, and the destructor ends the read.
        const bool got = connection_.NextEvent(&event, Clock::now() + std::chrono::hours(24));
        const auto at = Clock::now();
        std::lock_guard lock(mutex_);
        if (!got) {
            ended_ = true;
            error_ = connection_.Error();
        } else {
            events_.emplace_back(std::move(event), at);
        }
        arrived_.notify_one();
        if (!got)
            return;
    }
}

bool EventReader::Next(StreamEvent* event, Clock::time_point* arrived, Clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    timedOut_ = !arrived_.wait_until(lock, deadline, [this] { return !events_.empty() || ended_; });
    // Events queued before the stream ended are still handed out; the failure shows once the queue
    // is empty.
    if (events_.empty())
        return false;
    *event = std::move(events_.front().first);
    *arrived = events_.front().second;
    events_.pop_front();
    return true;
}

std::string EventReader::Error() {
    std::lock_guard lock(mutex_);
    return error_;
}

}  // namespace bv::load

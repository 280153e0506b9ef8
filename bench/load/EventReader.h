#pragma once
// An event stream read on a thread of its own, so that each event is timed when it reaches this
// process: a player busy with a request of its own (waiting for its answer to be stored) would
// otherwise time the opponent's event only once it got back to its stream.
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "LoopbackConnection.h"

namespace bv::load {

class EventReader {
  public:
    explicit EventReader(const Address& server) : connection_(server) {}
    ~EventReader();  // ends the stream and its thread
    EventReader(const EventReader&) = delete;
    EventReader& operator=(const EventReader&) = delete;

    // Asks for the event stream of `path`; true once it streams (and is read from then on).
    bool Open(const std::string& path, const std::string& token, Clock::time_point deadline);
    // The next event and when it arrived; false when none came by the deadline (TimedOut() then
    // holds) or the stream failed.
    bool Next(StreamEvent* event, Clock::time_point* arrived, Clock::time_point deadline);
    bool TimedOut() const { return timedOut_; }
    std::string Error();

  private:
    void Read();

    LoopbackConnection connection_;
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<std::pair<StreamEvent, Clock::time_point>> events_;
    bool ended_ = false;  // the stream failed or closed: nothing more comes
    std::string error_;
    bool timedOut_ = false;
    std::thread reader_;
};

}  // namespace bv::load

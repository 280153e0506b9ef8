#pragma once
// Work posted from any thread, run on the main thread when the engine drains the queue
// (once per frame, before behaviours update). The only way a worker's result reaches game state.
#include <functional>
#include <mutex>
#include <vector>

namespace bv {

class MainThreadQueue {
  public:
    static MainThreadQueue& Instance();

    void Post(std::function<void()> work);
    // Runs what was posted before the call; work posted while draining waits for the next drain.
    // Returns how many items ran.
    int Drain();
    bool Empty() const;
    // Drops what is waiting without running it (shutting down).
    void Clear();

  private:
    mutable std::mutex mutex_;
    std::vector<std::function<void()>> pending_;
};

}  // namespace bv

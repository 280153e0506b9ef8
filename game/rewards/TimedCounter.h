#pragma once
// The rule the game's timed counters share (lives, the free spin, the free mini-game run): a
// count that regains one unit per interval of the device clock up to a cap, the device-clock
// second at which the next unit is due, and two preference keys that every change is written
// through to (set and flushed at once). Grants may lift the count above the cap; regeneration
// never does, and does nothing while the count is at or above it.
//
// The state itself lives in the owning manager's static fields (LifeManager::Life, ...); a
// TimedCounter binds references to them and to their keys, so each manager keeps its own names
// and every counter follows one rule. The bound fields must outlive the counter (they are
// statics). Timestamps are whole device-clock seconds (bv::DeviceClock: local time read as UTC)
// in 32-bit integers; sums that would leave that range stop at its ends. Main thread only.
#include <functional>
#include <string>

#include "engine/Behaviour.h"

class TimedCounter {
  public:
    // A key read with this default is absent from the store.
    static constexpr int AbsenceMarker = -1234;

    // `raised` runs after the count went up (by regeneration or a grant), for the screen
    // elements that show it; it may be empty.
    TimedCounter(int& count, int& next, const int& cap, const int& interval, std::string countKey,
                 std::string nextKey, std::function<void()> raised = {});

    // The device clock in whole seconds, fraction cut off toward zero.
    static int UnixTimestamp();
    // max(0, next - now).
    int SecondsRemaining() const;

    // Creation of the component that carries the counter: count = stored value (the cap, written,
    // when absent); next = stored value (now + interval, written, when absent); then the catch-up,
    // which has the effect of running Regenerate() (cap - count) times in a row.
    void Restore();
    // The one-second step: at or above the cap nothing; else when now >= next, Add() and next
    // advances by exactly one interval from its old value (keeping the timer's phase) and is
    // stored. At most one unit per call.
    void Regenerate();
    // Nothing at or above the cap; else count + 1, stored.
    void Add();
    // count + amount with no cap, stored. A negative amount is refused (logged, nothing changes).
    void AddBeyondCap(int amount);
    // Spends one unit: false and no change when count <= 0. Else when count equals the cap
    // exactly, next = now + interval; next is stored either way, count - 1 is stored; true.
    bool Subtract();

    const std::string& CountKey() const { return countKey_; }
    const std::string& NextKey() const { return nextKey_; }

  private:
    void StoreCount();
    void StoreNext();

    int& count_;
    int& next_;
    const int& cap_;
    const int& interval_;
    std::string countKey_;
    std::string nextKey_;
    std::function<void()> raised_;
};

// A component that keeps a timed counter running while it exists: on creation (Awake) it runs
// the counter's Restore(), then Regenerate() every second of game time, the first time 1 s
// after creation. The counter must outlive the component. A manager derives from it and hands
// over its counter.
class TimedCounterComponent : public bv::Behaviour {
  public:
    explicit TimedCounterComponent(TimedCounter& counter) : counter_(counter) {}
    void Awake() override;

  private:
    TimedCounter& counter_;
};

/*
 * Keeps a count and the second of its next unit in step with the clock and the preference store.
 * Restore loads both and pays in one go what came due in the meantime; Regenerate then pays at
 * most one unit per call, and Subtract starts a new wait when a full count is broken into. Work on
 * the fields before Restore is lost, since it overwrites them.
 */
#include "game/rewards/TimedCounter.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "engine/DeviceClock.h"
#include "engine/Log.h"
#include "engine/PreferenceStore.h"

namespace {

// Callers add in 64 bits and narrow here, so a sum stops at the limit instead of overflowing.
int Clamp32(long long value) {
    return static_cast<int>(std::clamp<long long>(value, std::numeric_limits<std::int32_t>::min(),
                                                  std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

TimedCounter::TimedCounter(int& count, int& next, const int& cap, const int& interval, std::string countKey,
                           std::string nextKey, std::function<void()> raised)
    : count_(count),
      next_(next),
      cap_(cap),
      interval_(interval),
      countKey_(std::move(countKey)),
      nextKey_(std::move(nextKey)),
      raised_(std::move(raised)) {}

int TimedCounter::UnixTimestamp() {
    return Clamp32(bv::DeviceClock::NowSeconds());
}

int TimedCounter::SecondsRemaining() const {
    return Clamp32(std::max(0LL, static_cast<long long>(next_) - UnixTimestamp()));
}

void TimedCounter::StoreCount() {
    auto& store = bv::PreferenceStore::Current();
    store.SetInt(countKey_, count_);
    store.Flush();
}

void TimedCounter::StoreNext() {
    auto& store = bv::PreferenceStore::Current();
    store.SetInt(nextKey_, next_);
    store.Flush();
}

void TimedCounter::Restore() {
    auto& store = bv::PreferenceStore::Current();
    int now = UnixTimestamp();
    // Written only when something changed: each screen restores its counters, and an unchanged
    // store needs no disk write.
    bool changed = false;
    count_ = store.GetInt(countKey_, AbsenceMarker);
    // A marker is needed because 0 is a valid stored count: all units spent.
    if (count_ == AbsenceMarker) {
        count_ = cap_;
        store.SetInt(countKey_, count_);
        changed = true;
    }
    next_ = store.GetInt(nextKey_, AbsenceMarker);
    if (next_ == AbsenceMarker) {
        next_ = Clamp32(static_cast<long long>(now) + interval_);
        store.SetInt(nextKey_, next_);
        changed = true;
    }
    // Running the step (cap - count) times in a row adds one unit for every interval boundary
    // that has passed, until the cap: computed at once, so that a stored value far off (edited
    // by hand, a clock set years back) cannot keep the game looping.
    long long owed = static_cast<long long>(cap_) - count_;
    // Cap 5, count 2, next 1000, interval 600, now 2300: owed 3, due 1300 / 600 + 1 = 3, so the
    // count becomes 5 and next 2800. With count 4 only 1 is paid and next becomes 1600.
    if (owed > 0 && now >= next_) {
        long long due = (static_cast<long long>(now) - next_) / std::max(1, interval_) + 1;
        long long paid = std::min(owed, due);
        count_ = Clamp32(count_ + paid);
        next_ = Clamp32(next_ + paid * interval_);
        store.SetInt(countKey_, count_);
        store.SetInt(nextKey_, next_);
        // This flush also covers keys initialised above; `raised` runs once, however many units
        // were paid.
        store.Flush();
        if (raised_)
            raised_();
        return;
    }
    if (changed)
        store.Flush();
}

void TimedCounter::Regenerate() {
    int now = UnixTimestamp();
    if (count_ >= cap_ || now < next_)
        return;
    // Add runs `raised` before next moves on, so the callback still sees the old due time.
    Add();
    next_ = Clamp32(static_cast<long long>(next_) + interval_);
    StoreNext();
}

void TimedCounter::Add() {
    if (count_ >= cap_)
        return;
    ++count_;
    StoreCount();
    if (raised_)
        raised_();
}

void TimedCounter::AddBeyondCap(int amount) {
    if (amount < 0) {
        bv::Log::Error("A grant of " + std::to_string(amount) + " to \"" + countKey_ + "\" was refused");
        return;
    }
    // An amount of 0 passes as well: it stores the count and runs `raised`.
    count_ = Clamp32(static_cast<long long>(count_) + amount);
    StoreCount();
    if (raised_)
        raised_();
}

bool TimedCounter::Subtract() {
    if (count_ <= 0)
        return false;
    // At the cap no wait was running, so next is out of date; below it the running wait goes on.
    // Cap 1, interval 3600, a spend at 5000: next becomes 8600.
    if (count_ == cap_)
        next_ = Clamp32(static_cast<long long>(UnixTimestamp()) + interval_);
    auto& store = bv::PreferenceStore::Current();
    store.SetInt(nextKey_, next_);
    --count_;
    store.SetInt(countKey_, count_);
    // One flush for both keys.
    store.Flush();
    return true;
}

void TimedCounterComponent::Awake() {
    // Restore comes first, so that the repeating step starts from stored values.
    counter_.Restore();
    InvokeRepeating("Regenerate", 1, 1, [this] { counter_.Regenerate(); });
}

/*
 * Turns elapsed time into a loop index, a time within that loop and eased progress, and runs
 * sequences as timelines of other tweens. Time enters through Goto, which hands the result to the
 * virtual Play: a plain tween applies the progress, while a Sequence ignores it and calls Goto on
 * its entries' tweens. Once a tween is killed or completed, further Goto calls do nothing; a
 * looping sequence clears the completed flag of its entries to replay them.
 */
#include "engine/Tween.h"

#include <algorithm>
#include <cmath>

#include "engine/TweenManager.h"

namespace bv {
namespace {
constexpr double kTimeEpsilon = 1e-9;
}

Tween::Tween(const Object* target, double duration) : duration_(std::max(0.0, duration)) {
    if (target)
        target_ = target->Life(), hasTarget_ = true;
}

bool Tween::TargetAlive() const {
    if (!hasTarget_)
        return true;
    auto life = target_.lock();
    return life && life->object;
}

void Tween::Kill(bool complete) {
    if (killed_ || completed_)
        return;
    if (complete) {
        Goto(FullDuration());
        // Goto never finishes an endless tween: at one full duration it stands at the start of
        // loop 1, which for Restart is the start value. The end is therefore applied here.
        if (loops_ < 0 && !completed_) {
            Apply(1, !started_);
            completed_ = true;
            if (onComplete_)
                onComplete_();
        }
    }
    killed_ = true;
}

void Tween::Goto(double elapsed) {
    if (killed_ || completed_)
        return;
    if (!TargetAlive()) {
        killed_ = true;
        return;
    }
    elapsed_ = std::max(0.0, elapsed);
    double t = elapsed_ - delay_;
    // Still inside the delay: nothing is applied and the start value is not read yet.
    if (t + kTimeEpsilon < 0)
        return;
    t = std::max(0.0, t);

    // With duration 0.5 and 3 loops this holds from t = 1.5, giving loop 2 at local 0.5. The
    // epsilon absorbs rounding from summed steps.
    bool finished = loops_ >= 0 && t + kTimeEpsilon >= duration_ * std::max(1, loops_);
    int loop = 0;
    double local = 0;
    if (finished) {
        loop = std::max(1, loops_) - 1;
        local = duration_;
    } else if (duration_ > 0) {
        // With duration 0.5 and t = 1.2 this gives loop 2, local 0.2 and so p = 0.4.
        loop = static_cast<int>(std::floor((t + kTimeEpsilon) / duration_));
        local = std::max(0.0, t - loop * duration_);
    }
    float p = duration_ > 0 ? static_cast<float>(std::min(1.0, local / duration_)) : 1.f;
    // Mirrored before easing, so an odd loop retraces the forward curve backwards; two yoyo loops
    // end at the start value.
    if (loopType_ == LoopType::Yoyo && loop % 2 == 1)
        p = 1 - p;
    bool starting = !started_;
    if (starting)
        started_ = true;
    Play(loop, local, Evaluate(ease_, p), starting);
    if (onUpdate_)
        onUpdate_();
    if (finished) {
        // Set before the callback, so a Kill or Goto made from it returns at once.
        completed_ = true;
        if (onComplete_)
            onComplete_();
    }
}

Sequence& Sequence::Place(double atTime, TweenPtr tween) {
    tween->inSequence_ = true;
    // Taken off the manager's list, or each step would advance it twice. Its length is read here,
    // so a delay or loop count set later does not move the sequence's end.
    TweenManager::Detach(tween);
    entries_.push_back({atTime, tween, nullptr});
    end_ = std::max(end_, atTime + tween->FullDuration());
    lastStart_ = atTime;
    duration_ = end_;
    return *this;
}

Sequence& Sequence::Append(TweenPtr tween) {
    return Place(end_, std::move(tween));
}
Sequence& Sequence::Join(TweenPtr tween) {
    return Place(lastStart_, std::move(tween));
}
Sequence& Sequence::Insert(double atTime, TweenPtr tween) {
    // Kept so that a later Join still lines up with the last appended tween, not with this one.
    double keepLast = lastStart_;
    Place(atTime, std::move(tween));
    lastStart_ = keepLast;
    return *this;
}
Sequence& Sequence::AppendInterval(double seconds) {
    end_ += std::max(0.0, seconds);
    duration_ = end_;
    return *this;
}
Sequence& Sequence::AppendCallback(std::function<void()> call) {
    return InsertCallback(end_, std::move(call));
}
Sequence& Sequence::InsertCallback(double atTime, std::function<void()> call) {
    entries_.push_back({atTime, nullptr, std::move(call)});
    end_ = std::max(end_, atTime);
    duration_ = end_;
    return *this;
}

void Sequence::Play(int loop, double local, float, bool) {
    // A new loop rearms callbacks and tweens. started_ stays set, so each tween replays from the
    // start value it first read.
    if (loop != loop_) {
        loop_ = loop;
        for (auto& e : entries_) {
            e.called = false;
            if (e.tween)
                e.tween->completed_ = false, e.tween->elapsed_ = 0;
        }
    }
    // Entries in time order, so a later tween of the same value starts from where the earlier left it.
    std::vector<Entry*> order;
    order.reserve(entries_.size());
    for (auto& e : entries_)
        order.push_back(&e);
    // Stable: entries with equal start times run in the order they were added.
    std::stable_sort(order.begin(), order.end(), [](Entry* a, Entry* b) { return a->start < b->start; });
    for (Entry* e : order) {
        double t = local - e->start;
        if (t + kTimeEpsilon < 0)
            continue;
        if (e->call) {
            if (!e->called)
                e->called = true, e->call();
        } else if (!e->tween->completed_ && !e->tween->killed_) {
            // Clamped to the entry's length, so a step that jumps past its end still lands on its
            // final value.
            e->tween->Goto(std::min(std::max(0.0, t), e->tween->FullDuration()));
        }
    }
}

}  // namespace bv

/*
 * Holds the top-level tweens and advances them once per engine step, by game or real time. The
 * first manager built is the current one until it is destroyed, and Detach acts on that one.
 * Completed, killed and orphaned tweens leave the list at the end of a step.
 */
#include "engine/TweenManager.h"

#include <algorithm>

namespace bv {
namespace {
TweenManager* current = nullptr;
}

TweenManager::TweenManager() {
    if (!current)
        current = this;
}
TweenManager::~TweenManager() {
    if (current == this)
        current = nullptr;
}
TweenManager* TweenManager::Current() {
    return current;
}

void TweenManager::Add(TweenPtr tween) {
    if (tween && std::find(tweens_.begin(), tweens_.end(), tween) == tweens_.end())
        tweens_.push_back(std::move(tween));
}

void TweenManager::Detach(const TweenPtr& tween) {
    if (!current)
        return;
    std::erase(current->tweens_, tween);
}

void TweenManager::Step(double gameSeconds, double realSeconds) {
    // Callbacks may add or detach tweens while this runs, so it walks a copy; a tween added now
    // first moves in the next step.
    auto snapshot = tweens_;
    for (auto& tween : snapshot) {
        if (tween->Active())
            tween->Advance(tween->Unscaled() ? realSeconds : gameSeconds);
    }
    std::erase_if(tweens_, [](const TweenPtr& t) { return !t->Active() || !t->TargetAlive(); });
}

void TweenManager::KillAll(const Object& target) {
    auto life = target.Life();
    // Kill without completion runs no callback, so the list cannot change under this loop. The
    // next Step erases the entries.
    for (auto& t : tweens_)
        if (t->target_.lock() == life)
            t->Kill();
}

int TweenManager::ActiveCount() const {
    return static_cast<int>(
        std::count_if(tweens_.begin(), tweens_.end(), [](auto& t) { return t->Active(); }));
}

}  // namespace bv

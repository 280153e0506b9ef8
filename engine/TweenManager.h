#pragma once
// Plays every top-level tween of an engine. Tweens placed in a sequence are played by it.
// Main thread only.
#include <vector>

#include "engine/Tween.h"

namespace bv {

class TweenManager {
  public:
    TweenManager();
    ~TweenManager();
    static TweenManager* Current();

    // Starts playing a tween from the next step; returns it for chaining.
    template <class T>
    std::shared_ptr<T> Play(std::shared_ptr<T> tween) {
        Add(tween);
        return tween;
    }
    void Add(TweenPtr tween);
    static void Detach(const TweenPtr& tween);
    void Step(double gameSeconds, double realSeconds);
    // Kills (without completing) every tween whose target is `target`.
    void KillAll(const Object& target);
    int ActiveCount() const;

  private:
    std::vector<TweenPtr> tweens_;
};

}  // namespace bv

#pragma once
// Tweens: timed changes of a value, owned by a target object and killed with it (no callbacks
// then). A new tween plays from the next engine step; its start value is read when its delay
// has passed. Loops: a count (-1 forever) and Restart or Yoyo. A Sequence is a timeline of
// entries, each a tween, interval or callback placed at a time (Append: at the current end,
// Join: with the last appended entry, Insert: at a given time).
// Main thread only; driven by TweenManager::Step.
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "engine/Ease.h"
#include "engine/Math.h"
#include "engine/Object.h"

namespace bv {

enum class LoopType { Restart, Yoyo };

class Tween : public std::enable_shared_from_this<Tween> {
  public:
    virtual ~Tween() = default;

    Tween& SetEase(Ease ease) { return ease_ = ease, *this; }
    Tween& SetLoops(int loops, LoopType type = LoopType::Restart) {
        return loops_ = loops, loopType_ = type, *this;
    }
    Tween& SetDelay(double seconds) { return delay_ = seconds, *this; }
    // Real time: runs on at time scale 0.
    Tween& SetUnscaled(bool unscaled = true) { return unscaled_ = unscaled, *this; }
    Tween& OnComplete(std::function<void()> call) { return onComplete_ = std::move(call), *this; }
    Tween& OnUpdate(std::function<void()> call) { return onUpdate_ = std::move(call), *this; }

    // Stops it; with complete, first jumps to the end and runs the completion call.
    void Kill(bool complete = false);
    bool Active() const { return !killed_ && !completed_; }
    bool Completed() const { return completed_; }
    double Elapsed() const { return elapsed_; }
    double Duration() const { return duration_; }
    // Delay plus every loop; a tween that loops forever reports one loop.
    double FullDuration() const { return delay_ + duration_ * (loops_ < 0 ? 1 : std::max(1, loops_)); }
    bool TargetAlive() const;
    bool Unscaled() const { return unscaled_; }

    // Moves the tween to `elapsed` seconds from its start (delay included).
    void Goto(double elapsed);
    void Advance(double seconds) { Goto(elapsed_ + seconds); }

  protected:
    Tween(const Object* target, double duration);
    // Apply eased progress p (0..1) of one loop. `starting` is true the first time.
    virtual void Apply(float p, bool starting) = 0;
    // Plays loop `loop` at `local` seconds into it; a tween applies its eased progress.
    virtual void Play(int loop, double local, float easedProgress, bool starting) {
        Apply(easedProgress, starting);
    }
    bool started_ = false;

  private:
    friend class Sequence;
    friend class TweenManager;
    std::weak_ptr<ObjectLife> target_;
    bool hasTarget_ = false;
    double duration_;
    double delay_ = 0;
    double elapsed_ = 0;
    int loops_ = 1;
    LoopType loopType_ = LoopType::Restart;
    Ease ease_ = Ease::OutQuad;
    bool unscaled_ = false;
    bool killed_ = false;
    bool completed_ = false;
    bool inSequence_ = false;
    std::function<void()> onComplete_;
    std::function<void()> onUpdate_;
};

using TweenPtr = std::shared_ptr<Tween>;

// A tween of one value through a typed accessor.
template <class T>
class Tweener final : public Tween {
  public:
    using Getter = std::function<T()>;
    using Setter = std::function<void(const T&)>;
    // Punch: the value swings around its start and comes back to it.
    struct Punch {
        int vibrato = 10;
        float elasticity = 1;
    };

    Tweener(const Object* target, Getter get, Setter set, T to, double duration)
        : Tween(target, duration), get_(std::move(get)), set_(std::move(set)), to_(to) {}
    Tweener(const Object* target, Getter get, Setter set, T amount, double duration, Punch punch)
        : Tween(target, duration), get_(std::move(get)), set_(std::move(set)), to_(amount), punch_(punch) {
        SetEase(Ease::Linear);
    }
    // Starts from this value instead of the current one.
    Tweener& From(T from) { return from_ = from, fromSet_ = true, *this; }

  protected:
    void Apply(float p, bool starting) override {
        if (starting && !fromSet_)
            from_ = get_();
        if (!punch_) {
            set_(Lerp(from_, to_, p));
            return;
        }
        // A decaying oscillation: `vibrato` swings over the duration, amplitude falling to 0.
        float swing = std::sin(p * punch_->vibrato * 3.14159265f);
        float decay = (1 - p) * std::min(1.f, punch_->elasticity + (1 - punch_->elasticity) * (1 - p));
        if (p >= 1)
            swing = 0;
        set_(from_ + (to_ * (swing * decay)));
    }

  private:
    Getter get_;
    Setter set_;
    T from_{};
    T to_;
    bool fromSet_ = false;
    std::optional<Punch> punch_;
};

class Sequence final : public Tween {
  public:
    explicit Sequence(const Object* owner) : Tween(owner, 0) { SetEase(Ease::Linear); }

    Sequence& Append(TweenPtr tween);
    Sequence& Join(TweenPtr tween);
    Sequence& Insert(double atTime, TweenPtr tween);
    Sequence& AppendInterval(double seconds);
    Sequence& AppendCallback(std::function<void()> call);
    Sequence& InsertCallback(double atTime, std::function<void()> call);

  protected:
    void Apply(float, bool) override {}
    // Loops of a sequence restart its timeline (a yoyo sequence also plays forwards).
    void Play(int loop, double local, float, bool starting) override;

  private:
    struct Entry {
        double start;
        TweenPtr tween;              // null for a callback
        std::function<void()> call;  // callback entries
        bool called = false;
    };
    Sequence& Place(double atTime, TweenPtr tween);
    std::vector<Entry> entries_;
    double end_ = 0;
    double lastStart_ = 0;
    int loop_ = 0;
};

}  // namespace bv

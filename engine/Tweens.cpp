/*
 * Builds tweens from a getter and setter that capture a node or component by reference, and
 * registers them with the current TweenManager, which must exist. The captured object is also the
 * tween's target, so once it dies the tween stops before either closure can touch it. Punches
 * share this path but swing around the start value instead of travelling to a new one.
 */
#include "engine/Tweens.h"

#include "engine/TweenManager.h"

namespace bv::Tweens {
namespace {

template <class T>
Tweener<T>& Play(std::shared_ptr<Tweener<T>> tween) {
    // The manager's list keeps the tween alive after this returns. Use the reference for chaining
    // settings at once; to hold on to the tween, take shared_from_this().
    TweenManager::Current()->Add(tween);
    return *tween;
}

template <class T>
Tweener<T>& Make(const Object& owner, std::function<T()> get, std::function<void(const T&)> set, T to,
                 double d) {
    return Play(std::make_shared<Tweener<T>>(&owner, std::move(get), std::move(set), to, d));
}

// `amount` is a displacement, not a destination. From scale 1 with amount 0.2, vibrato 10 and
// elasticity 1, progress 0.05 gives 1 + 0.2 * 0.95 = 1.19, and the end gives 1 again.
template <class T>
Tweener<T>& MakePunch(const Object& owner, std::function<T()> get, std::function<void(const T&)> set,
                      T amount, double d, int vibrato, float elasticity) {
    return Play(std::make_shared<Tweener<T>>(&owner, std::move(get), std::move(set), amount, d,
                                             typename Tweener<T>::Punch{vibrato, elasticity}));
}

}  // namespace

Tweener<Vec2>& Move(Node& n, Vec2 to, double s) {
    return Make<Vec2>(
        n, [&n] { return n.transform.anchoredPosition; },
        [&n](const Vec2& v) { n.transform.anchoredPosition = v; }, to, s);
}
Tweener<Vec2>& Scale(Node& n, Vec2 to, double s) {
    return Make<Vec2>(
        n, [&n] { return n.transform.scale; }, [&n](const Vec2& v) { n.transform.scale = v; }, to, s);
}
Tweener<Vec2>& Scale(Node& n, float to, double s) {
    return Scale(n, Vec2{to, to}, s);
}
Tweener<float>& Rotate(Node& n, float to, double s) {
    return Make<float>(
        n, [&n] { return n.transform.rotation; }, [&n](const float& v) { n.transform.rotation = v; }, to, s);
}
Tweener<float>& Fade(Image& i, float to, double s) {
    return Make<float>(
        i, [&i] { return i.color.a; }, [&i](const float& v) { i.color.a = v; }, to, s);
}
Tweener<float>& Fade(Text& t, float to, double s) {
    return Make<float>(
        t, [&t] { return t.color.a; }, [&t](const float& v) { t.color.a = v; }, to, s);
}
// Changes alpha only: a group faded to 0 keeps its interactable and blocksRaycasts flags.
Tweener<float>& Fade(CanvasGroup& g, float to, double s) {
    return Make<float>(
        g, [&g] { return g.alpha; }, [&g](const float& v) { g.alpha = v; }, to, s);
}
// Writes the whole colour, alpha included. Run together with a Fade on the same image, the one
// later in the manager's list wins each step.
Tweener<Color>& Tint(Image& i, Color to, double s) {
    return Make<Color>(
        i, [&i] { return i.color; }, [&i](const Color& v) { i.color = v; }, to, s);
}
Tweener<Color>& Tint(Text& t, Color to, double s) {
    return Make<Color>(
        t, [&t] { return t.color; }, [&t](const Color& v) { t.color = v; }, to, s);
}
Tweener<Vec2>& PunchScale(Node& n, Vec2 punch, double s, int vibrato, float elasticity) {
    return MakePunch<Vec2>(
        n, [&n] { return n.transform.scale; }, [&n](const Vec2& v) { n.transform.scale = v; }, punch, s,
        vibrato, elasticity);
}
Tweener<Vec2>& PunchPosition(Node& n, Vec2 punch, double s, int vibrato, float elasticity) {
    return MakePunch<Vec2>(
        n, [&n] { return n.transform.anchoredPosition; },
        [&n](const Vec2& v) { n.transform.anchoredPosition = v; }, punch, s, vibrato, elasticity);
}
Tweener<float>& PunchRotation(Node& n, float punch, double s, int vibrato, float elasticity) {
    return MakePunch<float>(
        n, [&n] { return n.transform.rotation; }, [&n](const float& v) { n.transform.rotation = v; }, punch,
        s, vibrato, elasticity);
}
// There is no property to read back, so From supplies the start and the getter goes unused.
// `owner` only bounds the tween's life; whatever `set` captures must live as long.
Tweener<float>& Value(const Object& owner, float from, float to, double s, std::function<void(float)> set) {
    auto& t = Make<float>(
        owner, [from] { return from; }, [set](const float& v) { set(v); }, to, s);
    t.From(from);
    return t;
}
std::shared_ptr<Sequence> NewSequence(const Object& owner) {
    auto seq = std::make_shared<Sequence>(&owner);
    // Registered while still empty, with duration 0. Add the entries before the next step, or that
    // step completes the sequence and drops it from the manager.
    TweenManager::Current()->Add(seq);
    return seq;
}

}  // namespace bv::Tweens

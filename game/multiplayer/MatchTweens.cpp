/*
 * Builds linear tweens from a getter, a setter and a target, and inserts them into the caller's
 * sequence at fixed times. The public steps differ in the value they change and funnel into Add;
 * Pop is two Scale steps. A null target adds nothing, so callers can pass missing screen elements
 * unchecked.
 */
#include "game/multiplayer/MatchTweens.h"

#include <memory>

namespace MatchTweens {
namespace {

// Times count from the start of the sequence, not from the previous step, so steps may overlap.
// The owner ties the tween to the object that its getter and setter refer to.
template <class T>
void Add(bv::Sequence& sequence, double at, const bv::Object& owner, std::function<T()> get,
         std::function<void(const T&)> set, T to, double seconds) {
    auto tween = std::make_shared<bv::Tweener<T>>(&owner, std::move(get), std::move(set), to, seconds);
    tween->SetEase(bv::Ease::Linear);
    sequence.Insert(at, tween);
}

}  // namespace

void Scale(bv::Sequence& sequence, double at, bv::Node* node, bv::Vec2 to, double seconds) {
    if (!node)
        return;
    // The lambdas run long after this call returns, so they refer to the node itself and not to
    // the local pointer.
    bv::Node& n = *node;
    Add<bv::Vec2>(
        sequence, at, n, [&n] { return n.transform.scale; },
        [&n](const bv::Vec2& v) { n.transform.scale = v; }, to, seconds);
}

void Scale(bv::Sequence& sequence, double at, bv::Node* node, float to, double seconds) {
    Scale(sequence, at, node, bv::Vec2{to, to}, seconds);
}

// Changes x alone and leaves y to other tweens, whereas Scale writes both.
void ScaleX(bv::Sequence& sequence, double at, bv::Node* node, float to, double seconds) {
    if (!node)
        return;
    bv::Node& n = *node;
    Add<float>(
        sequence, at, n, [&n] { return n.transform.scale.x; },
        [&n](const float& v) { n.transform.scale.x = v; }, to, seconds);
}

void ScaleY(bv::Sequence& sequence, double at, bv::Node* node, float to, double seconds) {
    if (!node)
        return;
    bv::Node& n = *node;
    Add<float>(
        sequence, at, n, [&n] { return n.transform.scale.y; },
        [&n](const float& v) { n.transform.scale.y = v; }, to, seconds);
}

void MoveX(bv::Sequence& sequence, double at, bv::Node* node, float x, double seconds) {
    if (!node)
        return;
    bv::Node& n = *node;
    Add<float>(
        sequence, at, n, [&n] { return n.transform.anchoredPosition.x; },
        [&n](const float& v) { n.transform.anchoredPosition.x = v; }, x, seconds);
}

void MoveY(bv::Sequence& sequence, double at, bv::Node* node, float y, double seconds) {
    if (!node)
        return;
    bv::Node& n = *node;
    Add<float>(
        sequence, at, n, [&n] { return n.transform.anchoredPosition.y; },
        [&n](const float& v) { n.transform.anchoredPosition.y = v; }, y, seconds);
}

// Owned by the image rather than its node, because the image's colour is what changes.
void Tint(bv::Sequence& sequence, double at, bv::Image* image, bv::Color to, double seconds) {
    if (!image)
        return;
    bv::Image& i = *image;
    Add<bv::Color>(
        sequence, at, i, [&i] { return i.color; }, [&i](const bv::Color& v) { i.color = v; }, to, seconds);
}

// Both times are absolute: with at 0.05, grow 0.15, settleAt 0.21 and settle 0.07, the node
// reaches its peak at 0.20 s, holds it for 0.01 s and rests at 1 from 0.28 s. settleAt should not
// be less than at + grow, or the two tweens overlap on the same scale.
void Pop(bv::Sequence& sequence, bv::Node* node, float peak, double at, double grow, double settleAt,
         double settle) {
    Scale(sequence, at, node, peak, grow);
    Scale(sequence, settleAt, node, 1.f, settle);
}

}  // namespace MatchTweens

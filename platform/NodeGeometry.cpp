/*
 * Walks a node tree depth first, handing each live node to a callback with the transform, opacity,
 * clip and input flags gathered on the way down. Each level works on its own copy of the parent's
 * frame, so siblings cannot affect one another. Rectangles stay untransformed throughout; only the
 * matrix carries scale and rotation.
 */
#include "platform/NodeGeometry.h"

#include <cmath>

#include "engine/Engine.h"
#include "engine/Node.h"
#include "engine/UiComponents.h"

namespace bv::platform {

Affine Affine::operator*(const Affine& o) const {
    return {a * o.a + c * o.b, b * o.a + d * o.b,     a * o.c + c * o.d,
            b * o.c + d * o.d, a * o.e + c * o.f + e, b * o.e + d * o.f + f};
}

bool Affine::Invertible() const {
    return std::fabs(a * d - b * c) > 1e-9f;
}

Affine Affine::Inverse() const {
    float det = a * d - b * c;
    float ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
    // Undoes the translation after the linear part is inverted: scale 2 with offset 10 becomes
    // scale 0.5 with offset -5.
    return {ia, ib, ic, id, -(ia * e + ic * f), -(ib * e + id * f)};
}

Affine Affine::Rotate(float degrees) {
    if (degrees == 0)
        return {};
    float r = degrees * 3.14159265358979f / 180.f;
    float cs = std::cos(r), sn = std::sin(r);
    // With y down, this turns clockwise on screen.
    return {cs, sn, -sn, cs, 0, 0};
}

Rect Bounds(const Affine& m, const Rect& r) {
    // A rotation can bring any corner to an extreme, so all four are mapped.
    Vec2 p[4] = {m.Apply({r.x, r.y}), m.Apply({r.x + r.w, r.y}), m.Apply({r.x + r.w, r.y + r.h}),
                 m.Apply({r.x, r.y + r.h})};
    float minX = p[0].x, maxX = p[0].x, minY = p[0].y, maxY = p[0].y;
    for (auto& q : p) {
        minX = std::min(minX, q.x), maxX = std::max(maxX, q.x);
        minY = std::min(minY, q.y), maxY = std::max(maxY, q.y);
    }
    return {minX, minY, maxX - minX, maxY - minY};
}

Rect Intersect(const Rect& a, const Rect& b) {
    float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    float x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
    // Rectangles that do not meet give a zero size, never a negative one: spans 0..10 and 20..30
    // give width 0.
    return {x0, y0, std::max(0.f, x1 - x0), std::max(0.f, y1 - y0)};
}

namespace {

void Visit(Node& node, const Rect& rect, const NodeFrame& parent,
           const std::function<bool(Node&, const NodeFrame&)>& visit) {
    if (!node.ActiveSelf() || node.PendingDestroy() || !node.Alive())
        return;
    const RectTransform& t = node.transform;
    NodeFrame frame = parent;
    frame.rect = rect;
    if (t.scale.x != 1 || t.scale.y != 1 || t.rotation != 0) {
        // The pivot's y counts up from the bottom edge while canvas y runs down, so pivot.y = 1 is
        // the top edge.
        Vec2 pivot{rect.x + rect.w * t.pivot.x, rect.y + rect.h * (1 - t.pivot.y)};
        // Read from right to left: pivot to the origin, scale, rotate, move back, then the
        // parent's transform.
        frame.world = parent.world * Affine::Translate(pivot) * Affine::Rotate(t.rotation) *
                      Affine::Scale(t.scale) * Affine::Translate({-pivot.x, -pivot.y});
    }
    if (auto* group = node.Get<CanvasGroup>()) {
        frame.alpha *= group->alpha;
        // A flag cleared by an ancestor stays cleared; a group further down cannot turn it on
        // again.
        frame.interactable = frame.interactable && group->interactable;
        frame.blocksRaycasts = frame.blocksRaycasts && group->blocksRaycasts;
    }
    if (!visit(node, frame))
        return;
    // The scroll view itself keeps the outer clip; only its children are cut to its bounds.
    NodeFrame forChildren = frame;
    if (node.Get<ScrollView>()) {
        Rect bounds = Bounds(frame.world, rect);
        forChildren.clip = frame.clipped ? Intersect(frame.clip, bounds) : bounds;
        forChildren.clipped = true;
    }
    for (auto& child : node.Children())
        Visit(*child, child->LocalRect(rect), forChildren, visit);
}

}  // namespace

void VisitDrawn(Node& root, const Affine& transform,
                const std::function<bool(Node&, const NodeFrame&)>& visit) {
    NodeFrame top;
    top.world = transform;
    Visit(root, root.WorldRect(), top, visit);
}

void VisitDrawn(Engine& engine, const Affine& transform,
                const std::function<bool(Node&, const NodeFrame&)>& visit) {
    VisitDrawn(engine.SceneRoot(), transform, visit);
    VisitDrawn(engine.PersistentRoot(), transform, visit);
}

}  // namespace bv::platform

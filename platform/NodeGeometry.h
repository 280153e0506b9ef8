#pragma once
// Where nodes land on the canvas once their scale and rotation are applied, shared by the
// renderer and the pointer router so that what is hit is exactly what is drawn. No SDL here.
//
// A node's rectangle comes from its rect transform inside its parent's untransformed rectangle;
// its scale and rotation (degrees, clockwise on screen) apply about its pivot and carry over to
// its children. Canvas space: reference-canvas pixels, y down.
#include <functional>

#include "engine/Math.h"

namespace bv {
class Engine;
class Node;
}  // namespace bv

namespace bv::platform {

// p' = (a x + c y + e, b x + d y + f)
struct Affine {
    float a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;

    Vec2 Apply(Vec2 p) const { return {a * p.x + c * p.y + e, b * p.x + d * p.y + f}; }
    Affine operator*(const Affine& o) const;  // this after o
    bool Invertible() const;
    Affine Inverse() const;  // only when Invertible()
    bool AxisAligned() const { return b == 0 && c == 0; }

    static Affine Translate(Vec2 t) { return {1, 0, 0, 1, t.x, t.y}; }
    static Affine Scale(Vec2 s) { return {s.x, 0, 0, s.y, 0, 0}; }
    static Affine Rotate(float degreesClockwise);
};

// What a node inherits from its ancestors when it is drawn or hit.
struct NodeFrame {
    Rect rect;                   // untransformed, canvas space
    Affine world;                // maps the rect's canvas coordinates to where they are shown
    float alpha = 1;             // product of the CanvasGroup alphas down to this node
    bool clipped = false;        // inside a ScrollView: only `clip` shows
    Rect clip;                   // axis-aligned, canvas space after transforms
    bool interactable = true;    // every CanvasGroup on the way is interactable
    bool blocksRaycasts = true;  // every CanvasGroup on the way blocks raycasts
};

// The axis-aligned bounds of `rect` under `m`.
Rect Bounds(const Affine& m, const Rect& rect);
Rect Intersect(const Rect& a, const Rect& b);

// Visits the scene root then the persistent root, parents before children in sibling order,
// skipping inactive and destroyed nodes. `visit` returns false to skip a node's children.
// `transform` (canvas to output) is applied to every frame's `world` and clip rectangle.
void VisitDrawn(Engine& engine, const Affine& transform,
                const std::function<bool(Node&, const NodeFrame&)>& visit);
void VisitDrawn(Node& root, const Affine& transform,
                const std::function<bool(Node&, const NodeFrame&)>& visit);

}  // namespace bv::platform

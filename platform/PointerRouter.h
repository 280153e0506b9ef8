#pragma once
// Turns pointer events (mouse or touch, already mapped to canvas pixels) into button and
// scroll-view actions. No SDL here: the window feeds it, tests drive it directly.
//
// Hit test: the top-most element under the point in reverse draw order among buttons, images
// that are raycast targets and scroll views, on active nodes whose CanvasGroup chain blocks
// raycasts and inside every clipping scroll view. The element hit belongs to the nearest
// button on it or above it; an image with no button above it swallows the pointer.
//
// Down on a button calls its onPointerDown; up calls onPointerUp and, when the pointer is
// released over the same button, moved less than DragThreshold from where it went down and the
// button (and its CanvasGroups) are interactable, its click. Moving further makes the gesture a
// drag: it scrolls the nearest scroll view at or above the element first hit and clicks nothing.
// The wheel scrolls the scroll view under the point. Every press, move and release also goes to
// the screens' touch listeners (bv::Touches), wherever it lands. Main thread only.
#include "engine/Math.h"
#include "engine/UiComponents.h"

namespace bv {
class Engine;
class Node;
}  // namespace bv

namespace bv::platform {

class PointerRouter {
  public:
    static constexpr float DragThreshold = 10;  // canvas pixels

    struct Hit {
        Node* node = nullptr;      // the element hit (null: nothing there)
        Button* button = nullptr;  // the button it belongs to
        bool buttonInteractable = false;
        ScrollView* scroll = nullptr;  // the scroll view it lies in
    };
    // Lays the scene out first so the answer matches the next drawn frame.
    static Hit HitTest(Engine& engine, Vec2 canvasPoint);

    explicit PointerRouter(Engine& engine) : engine_(engine) {}

    void PointerDown(Vec2 point);
    void PointerMove(Vec2 point);
    void PointerUp(Vec2 point);
    // Positive amounts scroll towards the content's end (down a list), in canvas pixels.
    void Wheel(Vec2 point, Vec2 amount);
    // Forgets the gesture without clicking (the window lost focus, the touch was cancelled).
    void Cancel();

    bool Pressed() const { return pressed_; }
    bool Dragging() const { return dragging_; }

  private:
    Engine& engine_;
    bool pressed_ = false;
    bool dragging_ = false;
    Vec2 downPoint_, lastPoint_;
    Ref<Button> downButton_;  // may be destroyed by its own handlers mid-gesture
    Ref<ScrollView> downScroll_;
};

}  // namespace bv::platform

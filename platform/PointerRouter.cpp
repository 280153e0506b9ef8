/*
 * Follows one pointer gesture at a time: a press records the button and scroll view under it,
 * moves decide whether it is a drag, and the release clears that state before running handlers.
 * Moves and releases with no press open are ignored. HitTest keeps no state and is run again on
 * release, since the scene may have changed since the press.
 */
#include "platform/PointerRouter.h"

#include <cmath>
#include <vector>

#include "engine/Engine.h"
#include "engine/Node.h"
#include "engine/Touches.h"
#include "platform/NodeGeometry.h"

namespace bv::platform {
namespace {

bool ChainInteractable(Node& node) {
    for (Node* n = &node; n; n = n->Parent())
        if (auto* group = n->Get<CanvasGroup>(); group && !group->interactable)
            return false;
    return true;
}

}  // namespace

PointerRouter::Hit PointerRouter::HitTest(Engine& engine, Vec2 point) {
    Layout::Apply(engine.SceneRoot());
    Layout::Apply(engine.PersistentRoot());
    Node* top = nullptr;
    VisitDrawn(engine, Affine{}, [&](Node& node, const NodeFrame& frame) {
        // Descendants inherit the cleared flag, so the whole branch can be skipped.
        if (!frame.blocksRaycasts)
            return false;
        auto* image = node.Get<Image>();
        bool target = node.Get<Button>() || node.Get<ScrollView>() || (image && image->raycastTarget);
        if (!target || !frame.world.Invertible())
            return true;
        if (frame.clipped && !frame.clip.Contains(point))
            return true;
        // The point is taken back into the untransformed rectangle. For x 80..120 scaled by 2
        // about 100, a point at 130 maps to 115 and hits.
        if (frame.rect.Contains(frame.world.Inverse().Apply(point)))
            top = &node;  // later in draw order is on top
        return true;
    });
    Hit hit;
    hit.node = top;
    for (Node* n = top; n; n = n->Parent()) {
        // The nearest button wins even when it is disabled, so a press on it does not fall through
        // to a button further up.
        if (!hit.button)
            if (auto* button = n->Get<Button>()) {
                hit.button = button;
                hit.buttonInteractable = button->interactable && ChainInteractable(*n);
            }
        if (!hit.scroll)
            hit.scroll = n->Get<ScrollView>();
    }
    return hit;
}

void PointerRouter::PointerDown(Vec2 point) {
    Cancel();
    Hit hit = HitTest(engine_, point);
    pressed_ = true;
    downPoint_ = lastPoint_ = point;
    downButton_ = hit.buttonInteractable ? hit.button : nullptr;
    downScroll_ = hit.scroll;
    if (downButton_ && downButton_->onPointerDown) {
        // Runs a copy, because the handler may destroy the button that owns the original.
        auto call = downButton_->onPointerDown;
        call();
    }
    Touches::Feed(TouchPhase::Began, point);
}

void PointerRouter::PointerMove(Vec2 point) {
    if (!pressed_)
        return;
    // Stays set until the gesture ends, so coming back to the start does not restore the click. A
    // move of (6, 8) is exactly 10 and still counts as a click.
    if (!dragging_ && std::hypot(point.x - downPoint_.x, point.y - downPoint_.y) > DragThreshold)
        dragging_ = true;
    if (dragging_ && downScroll_)
        // The content follows the finger: moving up shows what lies further down.
        downScroll_->ScrollBy({lastPoint_.x - point.x, lastPoint_.y - point.y});
    lastPoint_ = point;
    Touches::Feed(TouchPhase::Moved, point);
}

void PointerRouter::PointerUp(Vec2 point) {
    if (!pressed_)
        return;
    // Applies the last movement first, so a release far from the press counts as a drag.
    PointerMove(point);
    Ref<Button> button = downButton_;
    bool click = !dragging_;
    pressed_ = dragging_ = false;
    downButton_.Reset();
    downScroll_.Reset();
    Touches::Feed(TouchPhase::Ended, point);
    if (!button)
        return;
    if (button->onPointerUp) {
        auto call = button->onPointerUp;
        call();
    }
    // Checked again because onPointerUp may have destroyed the button.
    if (!click || !button)
        return;
    Hit hit = HitTest(engine_, point);
    if (hit.button == button.Get() && hit.buttonInteractable)
        button->Click();
}

void PointerRouter::Wheel(Vec2 point, Vec2 amount) {
    Hit hit = HitTest(engine_, point);
    if (hit.scroll)
        hit.scroll->ScrollBy(amount);
}

void PointerRouter::Cancel() {
    pressed_ = dragging_ = false;
    downButton_.Reset();
    downScroll_.Reset();
}

}  // namespace bv::platform

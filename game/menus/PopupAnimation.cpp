/*
 * Zooms dialogs in and out, and pops single nodes past full size and back. OnEnable starts the
 * opening zoom, FlyOutAndDestroy runs it backwards and destroys the dialog when its time is up,
 * and PopContents staggers Pop over a list.
 */
#include "game/menus/PopupAnimation.h"

#include "engine/Engine.h"
#include "engine/Tweens.h"

bv::Node& PopupAnimation::Target() {
    return panel ? *panel : *GetNode();
}

void PopupAnimation::OnEnable() {
    Target().transform.scale = {0, 0};
    Fly(true);
}

void PopupAnimation::Fly(bool isActive) {
    if (auto previous = running_.lock())
        previous->Kill();
    running_ = bv::Tweens::Scale(Target(), isActive ? 1.f : 0.f, Duration).shared_from_this();
}

void PopupAnimation::FlyOutAndDestroy(bv::Behaviour& dialog, PopupAnimation* animation) {
    if (!animation) {
        bv::Engine::Current().Destroy(*dialog.GetNode());
        return;
    }
    animation->Fly(false);
    // Through the Ref, the delayed call does nothing if the dialog has gone before the zoom ends.
    bv::Ref<bv::Node> node(dialog.GetNode());
    dialog.Invoke("Hide", Duration, [node] {
        if (bv::Node* n = node.Get())
            bv::Engine::Current().Destroy(*n);
    });
}

void PopupAnimation::Pop(bv::Node& node, float overshoot, double growSeconds, double settleSeconds) {
    auto sequence = bv::Tweens::NewSequence(node);
    sequence->Append(bv::Tweens::Scale(node, overshoot, growSeconds).shared_from_this());
    sequence->Append(bv::Tweens::Scale(node, 1.f, settleSeconds).shared_from_this());
}

bv::Task PopupAnimation::PopContents(std::vector<bv::Ref<bv::Node>> contents, ContentPop pop) {
    co_await bv::Seconds(Duration / 2);
    for (auto& content : contents) {
        if (bv::Node* node = content.Get())
            Pop(*node, pop.overshoot, pop.growSeconds, pop.settleSeconds);
        // An empty entry still uses up its interval, so the third item starts two intervals after
        // the first either way.
        co_await bv::Seconds(pop.interval);
    }
}

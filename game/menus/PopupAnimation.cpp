#include "game/menus/PopupAnimation.h"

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

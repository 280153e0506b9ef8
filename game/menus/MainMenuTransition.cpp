/*
 * Zooms a page, killing a running zoom first so two do not fight over its scale.
 */
#include "game/menus/MainMenuTransition.h"

#include "engine/Tweens.h"

void MainMenuTransition::PageSwipe(bool isActive) {
    if (auto running = running_.lock())
        running->Kill();
    running_ = bv::Tweens::Scale(*GetNode(), isActive ? 1.f : 0.f, Duration).shared_from_this();
}

/*
 * Plays a one-shot text effect: the node grows in, then shrinks while it rises and fades, and is
 * finally destroyed by a separate timer.
 */
#include "game/menus/TextFlyEffect.h"

#include "engine/Engine.h"
#include "engine/Node.h"
#include "engine/Tweens.h"
#include "engine/UiComponents.h"

void TextFlyEffect::OnEnable() {
    bv::Node& node = *GetNode();
    auto* group = node.Get<bv::CanvasGroup>();
    if (!group)
        group = node.Add<bv::CanvasGroup>();
    node.transform.scale = {0, 0};
    bv::Vec2 start = node.transform.anchoredPosition;
    auto sequence = bv::Tweens::NewSequence(node);
    sequence->Insert(0, bv::Tweens::Scale(node, 1.f, 0.3).From({0, 0}).shared_from_this());
    sequence->Insert(0.31, bv::Tweens::Scale(node, 0.3f, 0.8).shared_from_this());
    sequence->Insert(0.31, bv::Tweens::Move(node, start + bv::Vec2{0, Rise}, 0.8).shared_from_this());
    // Ends at 0.41 + 0.7 = 1.11 s, together with the shrink and rise (0.31 + 0.8). A Lifetime
    // below that would cut the effect short.
    sequence->Insert(0.41, bv::Tweens::Fade(*group, 0.2f, 0.7).shared_from_this());
    Invoke("Destroy", Lifetime, [this] { bv::Engine::Current().Destroy(*GetNode()); });
}

#pragma once
// Pops a panel in: each time it is shown the panel (its own node when none is set) starts at
// scale 0 and grows to 1 in 0.2 s. Fly(false) shrinks it back to 0 in 0.2 s.
// FlyOutAndDestroy closes a dialog for good: it shrinks `animation`'s panel and destroys `dialog`'s
// node when the 0.2 s are up (at once when there is no animation); the delayed call belongs to
// `dialog`, so it ends with it.
// PopContents pops a dialog's contents in after its panel: once the panel is half grown, each node
// grows from nothing past full size and settles back to it, `interval` after the one before.
#include <vector>

#include "engine/Behaviour.h"
#include "engine/Node.h"
#include "engine/Task.h"
#include "engine/Tween.h"

class PopupAnimation : public bv::Behaviour {
  public:
    static constexpr double Duration = 0.2;

    bv::Ref<bv::Node> panel;

    void OnEnable() override;
    void Fly(bool isActive);

    static void FlyOutAndDestroy(bv::Behaviour& dialog, PopupAnimation* animation);

    struct ContentPop {
        float overshoot;
        double growSeconds, settleSeconds, interval;
    };
    static void Pop(bv::Node& node, float overshoot, double growSeconds, double settleSeconds);
    static bv::Task PopContents(std::vector<bv::Ref<bv::Node>> contents, ContentPop pop);

  private:
    bv::Node& Target();
    std::weak_ptr<bv::Tween> running_;
};

#pragma once
// Pops a panel in: each time it is shown the panel (its own node when none is set) starts at
// scale 0 and grows to 1 in 0.2 s. Fly(false) shrinks it back to 0 in 0.2 s.
#include "engine/Behaviour.h"
#include "engine/Node.h"
#include "engine/Tween.h"

class PopupAnimation : public bv::Behaviour {
  public:
    static constexpr double Duration = 0.2;

    bv::Ref<bv::Node> panel;

    void OnEnable() override;
    void Fly(bool isActive);

  private:
    bv::Node& Target();
    std::weak_ptr<bv::Tween> running_;
};

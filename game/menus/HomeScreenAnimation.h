#pragma once
// The home page's entrance, each time the page is shown: the passport emblem and the play
// button start at scale 0; the emblem grows to 1.15 (0.2 s from 0.1 s) and settles to 1 (0.1 s
// from 0.32 s), the play button grows to 1.15 (0.2 s from 0.25 s) and settles (0.1 s from
// 0.46 s). When that ends the emblem bobs for ever: it rises 15 units and comes back over 2 s
// (one swing, no vibration or elasticity, in-out circular ease), again and again.
// Game time; every tween belongs to its node and ends with it. Main thread only.
#include <memory>

#include "engine/Behaviour.h"
#include "engine/Math.h"
#include "engine/Node.h"
#include "engine/Tween.h"

class HomeScreenAnimation : public bv::Behaviour {
  public:
    static constexpr float BobHeight = 15;
    static constexpr double BobSeconds = 2;
    // When the entrance has ended and the bob starts.
    static constexpr double EntranceSeconds = 0.56;

    bv::Ref<bv::Node> passport;
    bv::Ref<bv::Node> playButton;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

  private:
    void StopAll();
    std::weak_ptr<bv::Tween> entrance_;
    std::weak_ptr<bv::Tween> bob_;
    bv::Vec2 passportHome_{0, 0};
};

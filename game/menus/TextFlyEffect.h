#pragma once
// A floating score text ("+5"): when shown it pops from scale 0 to 1 in 0.3 s; from 0.31 s it
// shrinks to 0.3 and rises 50 canvas pixels over 0.8 s; from 0.41 s its CanvasGroup (added when
// missing) fades to 0.2 over 0.7 s; the node destroys itself 1.15 s after it was shown.
#include "engine/Behaviour.h"

class TextFlyEffect : public bv::Behaviour {
  public:
    static constexpr double Lifetime = 1.15;
    static constexpr float Rise = 50;

    void OnEnable() override;
};

#pragma once
// A celebration: each time its node is shown, `pieces` small coloured slips burst from the top
// of the node's rectangle and flutter down over about 2.5 s, then stay hidden until the next
// showing. The slips are children "Piece0" ... created on the first showing; they take no input.
// Game time; main thread only.
#include "engine/Behaviour.h"

class ConfettiBurst : public bv::Behaviour {
  public:
    int pieces = 48;
    double seconds = 2.5;

    void OnEnable() override;

  private:
    bool built_ = false;
    int bursts_ = 0;
};

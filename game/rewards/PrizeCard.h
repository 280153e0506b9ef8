#pragma once
// One card of a mini-game page: its prize, its button and its looks. The closed face shows
// until the card opens; the open face carries either the deport picture (a deport card) or the
// prize picture with "x" + amount, the glow under it (BottomEffect) and the turning rays behind
// it (IconEffect) when it was the picked card, or a dark veil (UnSelected) when it was not.
//
// OnOpen: the card turns to edge-on about its upright axis (0.12 s), shows its open face, turns
// back (0.12 s), and its scale punches by 0.1, the prize picture and the rays by 0.2 (0.25 s).
// Main thread only.
#include <string>

#include "engine/Behaviour.h"
#include "engine/Node.h"
#include "engine/UiComponents.h"
#include "game/rewards/MiniGamePrize.h"

class PrizeCard : public bv::Behaviour {
  public:
    static constexpr double TurnSeconds = 0.12, PunchSeconds = 0.25;

    MiniGamePrize miniGamePrize;
    bv::Ref<bv::Button> button;
    bv::Ref<bv::Image> CloseCard, OpenCard, Prize;
    bv::Ref<bv::Text> Quantity;
    bv::Ref<bv::Node> Deport, BottomEffect, IconEffect, UnSelected;

    // Closed, with `prize` behind faces `openFace` / `closeFace`; `picture` is the prize's.
    void OnSetup(const MiniGamePrize& prize, const std::string& openFace, const std::string& closeFace,
                 const std::string& picture);
    void OnOpen(bool isSelected);
    bool IsOpen() const { return open_; }

  private:
    bool open_ = false;
};

#pragma once
// The mini-game's collect dialog: the bank the player leaves with. FlyOut (the collect button)
// shrinks the panel (0.2 s) and then runs OnCollectBtnClick: each display's total is added to
// its profile field (Diamond, Coin, Power_2X, Power_Swap, Power_Reveal, Power_Eliminate), the
// profile is saved, the entry panel shows and the play panel and the dialog hide. `EmptyTxt`
// says so when the bank holds nothing. Main thread only.
#include <array>

#include "engine/Behaviour.h"
#include "engine/Node.h"
#include "game/rewards/MiniGamePrize.h"

class MiniGameMain;
class MiniGamePlay;
class PopupAnimation;
class PrizeItem;

class MiniGameCollectReward : public bv::Behaviour {
  public:
    std::array<bv::Ref<PrizeItem>, 6> prizeItems;
    bv::Ref<MiniGameMain> main;
    bv::Ref<MiniGamePlay> play;
    bv::Ref<PopupAnimation> popup;
    bv::Ref<bv::Node> EmptyTxt;

    // Fills the displays with the bank and shows the dialog.
    void Show(const std::array<MiniGamePrize, 6>& bank);
    void FlyOut();
    void OnCollectBtnClick();

    void OnEnable() override { closing_ = false; }

  private:
    bool closing_ = false;
};

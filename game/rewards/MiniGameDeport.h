#pragma once
// The mini-game's deport dialog: the bank at stake and the two ways to go on. Each time it is
// shown the price CoinToContinue doubles (100 at a run's first deport, then 200, 400, ...) and
// the video button shows while VideoAdCount > 0.
//   OnVideoAdBtnClick: a rewarded video (AdmobManager); its earned reward takes one video and
//     goes on. A video that never pays leaves the dialog open.
//   OnCoinToContinueBtnClick: with enough coins they are paid and saved and the run goes on;
//     with too few nothing happens.
//   FlyOut(survive): the close button passes false (give up). The panel shrinks (0.2 s), then
//     the dialog hides and either the next page comes (the bank stays) or the play panel hides
//     and the entry panel shows, which resets the run: the bank is lost.
// ResetDialog (a new run): two videos, price 50. Main thread only.
#include <array>

#include "engine/Behaviour.h"
#include "engine/Node.h"
#include "engine/UiComponents.h"
#include "game/rewards/MiniGamePrize.h"

class MiniGameMain;
class MiniGamePlay;
class PopupAnimation;
class PrizeItem;

class MiniGameDeport : public bv::Behaviour {
  public:
    static constexpr int Videos = 2;
    static constexpr int StartPrice = 50;

    std::array<bv::Ref<PrizeItem>, 6> prizeItems;
    int VideoAdCount = Videos;
    int CoinToContinue = StartPrice;
    bv::Ref<bv::Text> CoinToContinueTxt;
    bv::Ref<bv::Node> VideoAdBtn;
    bv::Ref<MiniGamePlay> play;
    bv::Ref<MiniGameMain> main;
    bv::Ref<PopupAnimation> popup;

    // Fills the displays with the bank and shows the dialog.
    void Show(const std::array<MiniGamePrize, 6>& bank);
    void ResetDialog();
    void OnVideoAdBtnClick();
    void OnCoinToContinueBtnClick();
    void FlyOut(bool survive);

    void OnEnable() override;

  private:
    bool closing_ = false;
};

#pragma once
// The mini-game's entry panel. Each time it is shown:
//   1. with the free run held (MiniGame == maxMiniGame) the timer reads "READY", InitPanel (the
//      free offer) shows and PaidPanel hides; otherwise PaidPanel (the paid offer) shows and the
//      timer counts down as "HH:MM:SS" at once and every second until the free run is back,
//      which turns the offer into the free one (the updates stop when the panel hides);
//   2. the run is reset (MiniGamePlay::ResetPlay: the bank is lost);
//   3. the paid button PlayBtn2 is white with at least 10 diamonds, grey below;
//   4. its elements pop in from zero size (0.25 s each, 0.05 s apart).
// OnPlayBtnClick(price): the free button passes 0, the paid one 10. A price the player's
// diamonds do not cover does nothing; otherwise the price is paid and saved, the elements shrink
// (0.2 s), then the entry panel hides, the play panel shows and the free run is spent
// (SubtractMiniGame; a paid run finds none and changes nothing). A free offer pressed while no
// free run is held does nothing. OnCloseBtnClick saves the profile and opens the main menu.
// Main thread only.
#include <vector>

#include "engine/Behaviour.h"
#include "engine/Node.h"
#include "engine/UiComponents.h"

class MiniGamePlay;

class MiniGameMain : public bv::Behaviour {
  public:
    static constexpr int PaidPrice = 10;
    static constexpr double PopSeconds = 0.25, PopInterval = 0.05, CloseSeconds = 0.2;

    bv::Ref<bv::Node> InitPanel, PaidPanel;
    bv::Ref<bv::Text> MiniGameTimerTxt;
    bv::Ref<bv::Image> PlayBtn2;
    bv::Color PaidReady{1, 1, 1, 1}, PaidGrey{0.6f, 0.6f, 0.65f, 1};  // the paid button's two paints
    bv::Ref<MiniGamePlay> play;
    std::vector<bv::Ref<bv::Node>> popElements;

    void OnPlayBtnClick(int Diamond);
    void OnCloseBtnClick();

    void OnEnable() override;
    void OnDisable() override;

  private:
    void ShowOffer();
    bool starting_ = false;
};

#pragma once
// One page of the mini-game (the resource "MiniGame/GameCards"): four PrizeCards in screen
// order and the faces of ordinary and safe (gold) pages.
//
// OnSetup lays prize i on card i with the page's faces. A tap on a card (OnCardClick) starts the
// pick (RevealCards), once per page:
//   1. on page 1 (play->PlayCnt < 2) a picked deport card logs "Saving Deport" and changes place
//      with its right neighbour (card 0 for the last card), on screen and in prizeCards, so the
//      card now at the picked position, a prize, is the one opened;
//   2. the cards stop taking taps; the picked card opens; 1 s;
//   3. unless it is a deport card, every other card opens as not picked; 1 s;
//   4. the prize goes to MiniGamePlay::OnButtonClick.
// Main thread only; the pick's task belongs to the page and ends with it.
#include <array>
#include <string>

#include "engine/Behaviour.h"
#include "engine/Task.h"
#include "game/rewards/MiniGamePrize.h"
#include "game/rewards/PrizeCard.h"

class MiniGamePlay;

class GameCards : public bv::Behaviour {
  public:
    static constexpr double OpenWait = 1.0;

    std::array<bv::Ref<PrizeCard>, 4> prizeCards;
    std::string OpenCard = "ui/card_front", CloseCard = "ui/card_back";
    std::string OpenCardGold = "ui/card_front_gold", CloseCardGold = "ui/card_back_gold";
    bv::Ref<MiniGamePlay> play;

    void OnSetup(const std::array<MiniGamePrize, 4>& prizes, bool gold);
    void SetClickable(bool clickable);
    // The pick of the card now at screen position `index` (a tap on that card).
    void OnCardClick(int index);
    // The pick of `card` wherever it stands now.
    void OnCardClick(const PrizeCard& card);
    bool Revealing() const { return revealing_; }

  private:
    bv::Task RevealCards(int index);
    bool revealing_ = false;
};

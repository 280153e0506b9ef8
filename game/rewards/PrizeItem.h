#pragma once
// One running total of the mini-game's bank (on the play panel and in its dialogs): the prize
// type it counts, the amount and its text "x" + amount. Hidden at 0; it fades in when its total
// first rises above 0. Main thread only.
#include "engine/Behaviour.h"
#include "engine/UiComponents.h"
#include "game/core/Enums.h"

class PrizeItem : public bv::Behaviour {
  public:
    static constexpr double FadeSeconds = 0.2;

    PrizeType prizeType = PrizeType::Diamond;
    int qty = 0;
    bv::Ref<bv::Text> qtyTxt;
    bv::Ref<bv::CanvasGroup> group;

    // Hidden, "x0", 0.
    void ResetItem();
    // qty += amount, shown once above 0.
    void Add(int amount);
    // qty = amount, shown exactly when above 0.
    void Set(int amount);

  private:
    void Show();
};

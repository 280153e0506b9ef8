#pragma once
// The mini-game's play panel: a run of pages of four cards, the running totals of the bank, the
// page strip and the leave button.
//
// Showing the panel slides its three parts in (0.3 s) and then builds page 1. A page
// (SwipeNext) is made from the resource "MiniGame/GameCards" under `cardArea`: page 1 zooms in
// card by card (0.1 s each, 0.05 s apart), later pages slide: the old page leaves to the left by
// `screenWidth` over 0.32 s, 0.2 s later the new one slides in from the right over 0.32 s, and
// 0.35 s after that its cards take taps and the old page is destroyed. PlayCnt counts the pages
// of the run; the strip advances to it.
//
// The prizes of page n (DrawPrizes; R(a, b) is a whole number in [a, b)):
//   ordinary page (n not a multiple of 5): a power-up R(2, 6) x R(1, 3); a deport card; for
//     n <= 5 coins 5 * R(3, 5), else a second deport card; coins 5 * R(1, 3) for n <= 5, else
//     5 * R(1, 5);
//   safe (gold) page (n a multiple of 5): coins 5 * R(1, 5); Power_2X or Power_Swap (R(2, 4))
//     x R(1, 4); Power_Reveal x R(1, 4); Power_Eliminate x R(1, 4);
//   the diamond card: a multiple of 10 clears `Diamond`; then for n > 10 with `Diamond` clear and
//     R(0, 10) > 6, the fourth prize becomes 3 diamonds and `Diamond` is set (one diamond card at
//     most between two multiples of 10);
//   the four are shuffled (a fresh random key each, sorted by key).
//
// A reported prize (OnButtonClick): a deport card shows the deport dialog with the bank; any
// other prize adds to its running total and the bank, and 0.75 s later the next page comes.
// OnCollectBtnClick shows the leave confirmation (not while a card is turning or a page is
// coming: the bank is settled between picks); OnLeaveGame fills the collect dialog with the bank
// and shows it. ResetPlay (when the entry panel shows): PlayCnt 0, both pages destroyed, every
// total hidden at 0, the bank at zero, the deport dialog's offers reset. Main thread only.
#include <array>
#include <vector>

#include "engine/Behaviour.h"
#include "engine/Node.h"
#include "game/rewards/MiniGamePrize.h"

class GameCards;
class MiniGameCollectReward;
class MiniGameDeport;
class MiniGameMain;
class MiniGamePage;
class MiniGameQuit;
class PrizeItem;

class MiniGamePlay : public bv::Behaviour {
  public:
    static constexpr const char* PageResource = "MiniGame/GameCards";
    static constexpr double EntrySeconds = 0.3;
    static constexpr double ZoomSeconds = 0.1, ZoomInterval = 0.05;
    static constexpr double SlideSeconds = 0.32, SlideInDelay = 0.2, ClickableAfter = 0.35;
    static constexpr double NextPageDelay = 0.75;

    std::array<bv::Ref<PrizeItem>, 6> prizeItems;
    bv::Ref<bv::Node> cardArea;
    bv::Ref<GameCards> currentCard, previousCard;
    bv::Ref<MiniGamePage> miniGamePage;
    bv::Ref<MiniGameDeport> miniGameDeport;
    bv::Ref<MiniGameCollectReward> miniGameCollectReward;
    bv::Ref<MiniGameQuit> QuitPopUp;
    int PlayCnt = 0;
    bool Diamond = false;
    // The three parts that slide in (top, totals, bottom) and the width a page slides by.
    std::array<bv::Ref<bv::Node>, 3> animationPanels;
    float screenWidth = 1080;

    static std::array<MiniGamePrize, 4> DrawPrizes(int n, bool& diamond);
    static bool IsSafePage(int n) { return n % 5 == 0; }

    void ResetPlay();
    void SwipeNext();
    void OnButtonClick(MiniGamePrize prize);
    void OnCollectBtnClick();
    void OnLeaveGame();
    // True from a pick until the next page takes taps.
    bool Busy() const;

    void OnEnable() override;

  private:
    std::array<bv::Vec2, 3> panelRest_{};
    bool restKnown_ = false;
    bool pageComing_ = false;
};

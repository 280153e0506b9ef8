#pragma once
// The continue offer of a single-player game: after a wrong ClassicMode answer, or when the
// RaceAgainstTime clock runs out, the player may buy the game's continuation with coins or with a
// rewarded video before a 10-second countdown ends. It is an element of the game screen
// (QuizManager::AdPopUp), built hidden; the game shows it by activating its node.
//
// Each time it is shown (OnEnable): its texts get a black outline; PopUpCount falls by 1 and
// CoinToContinue doubles (a configured 25 asks 50, then 100, ...), Texts[0] shows the price.
// When PopUpCount is now below 0 the offer closes at once with an interstitial (OnClose(true))
// and the game ends. Otherwise the video button hides when VideoAdCount <= 0, the offer comes to
// the front and the countdown starts from 10 ("10", filler full).
//
// Paying: OnCoinBtnClick with Player.Coin >= the price pays it, saves the profile, continues the
// game (QuizManager::ContinueGame) and hides the offer; with fewer coins it does nothing and the
// countdown runs on. OnWatchVideoBtnClick / OnVideoAdBtnClick ask for a rewarded video; watched
// to its end it logs "Change Question", VideoAdCount falls by 1, the game continues and the offer
// hides; closed before its end it declines without an ad (OnClose(false)). The countdown stands
// still while the video it asked for is on screen.
//
// Declining, OnClose(ShowAd) (the countdown reaching 0 and the back key decline with true): hide (countdown
// stopped and cleared), an interstitial when ShowAd, then RaceAgainstTime ends through
// QuizManager::OpenGameEndPopUp and ClassicMode through QuizManager::CM_GameOver.
//
// The counters live as long as the game screen, so they carry over between the offers of one game
// and start afresh with the next. Seconds of game time; main thread only.
#include <vector>

#include "engine/Behaviour.h"
#include "engine/Node.h"
#include "engine/UiComponents.h"

class AdInGamePopup : public bv::Behaviour {
  public:
    static constexpr float OfferSeconds = 10;

    // Configured on the screen.
    int PopUpCount = 3;       // offers left in this game
    int CoinToContinue = 25;  // doubled before each offer
    int VideoAdCount = 1;     // video continues left in this game

    float RemainingTime = 0;
    float TotalTime = OfferSeconds;
    bool StartTime = false;  // the countdown runs

    bv::Ref<bv::Image> TimerFiller;
    bv::Ref<bv::Text> TimerTxt;
    std::vector<bv::Ref<bv::Text>> Texts;  // Texts[0] shows the price
    bv::Ref<bv::Node> WatchVideoBtn;
    bv::Ref<bv::Node> CoinBtn;  // punched when the coins do not reach the price
    bv::Ref<bv::Text> CoinTxt;  // the player's coins, shown while the offer is up

    void OnCoinBtnClick();
    void OnWatchVideoBtnClick();
    void OnVideoAdBtnClick() { OnWatchVideoBtnClick(); }
    void OnClose(bool ShowAd);

    // Shown and not yet answered.
    bool IsOpen() const { return open_; }
    // A rewarded video asked for by this offer is on screen (the countdown waits).
    bool VideoOnScreen() const;

    void OnEnable() override;
    void Update() override;

  private:
    void Hide();
    void ContinueGame();
    void ShowCountdown();

    bool open_ = false;
    bool videoAsked_ = false;
};

#pragma once
// The controller of the result screen "09_MultiGameOver": both cards with scores and correct
// answers, the outcome (win, loss or tie: its title, the loser's mark, its sound), the stars of the
// game by this player's score (50 or more: 3, 35 to 49: 2, below 35: 1, also when lost, added to
// Player.Star and saved), and the two ways on: the rematch (OnRevengeBtnClick) and a new opponent
// (OnChallangeBtnClick), with home (OnClose(true)) beside them.
//
// The rematch is a handshake over the player states: asking writes 3 after the rematch animation
// and starts a ten-second countdown that ends in a new search; the opponent's first state change
// is the answer (3: asked too, so the next game starts, or this player is shown the opponent's
// request with its own countdown; anything else: the refusal dialog). Against a bot (or after a
// game that fell out of sync) the answer is simulated: the bot accepts 3 to 7 s after the request
// once, and refuses the second time. However the two requests cross, the next game's set-up runs
// once per agreed rematch.
//
// Lifecycle: lives with its scene; reached through Instance while it exists. OnEnable shows the
// result; the repeating countdown stops when the screen goes. Ways back: the home button, the
// back key (home) and the refusal dialog's buttons. Main thread only.
#include <string>

#include "engine/AudioSource.h"
#include "engine/Behaviour.h"
#include "engine/Figure.h"
#include "engine/Node.h"
#include "engine/Picture.h"
#include "engine/Task.h"
#include "engine/UiComponents.h"

class ChallangeAnimationPopUp;

class MultiplayerGameOver : public bv::Behaviour {
  public:
    static MultiplayerGameOver* Instance;
    static constexpr int CountdownFrom = 10;

    int time = CountdownFrom;
    bool ChallangeStarted = false;
    bool ChallangeDeclined = false;
    bool isChallanged = false;

    // Screen elements (the screen designer's); any may be missing.
    bv::Ref<bv::Node> ResultScreen;
    bv::Ref<bv::Text> TimerTxt;
    // The countdown again inside the rematch-received dialog, which covers TimerTxt.
    bv::Ref<bv::Text> ChallangePopUpTimerTxt;
    bv::Ref<bv::Image> Title;
    bv::PicturePtr YouWinSprite, YouLoseSprite, YouTieSprite;
    bv::Ref<bv::Figure> WinView, LoseView, TieView;
    bv::Ref<bv::Image> Star1, Star2, Star3;
    bv::PicturePtr ActiveStar, InActiveStar;
    bv::Ref<bv::Image> P1_Pic, P1_Flag, P2_Pic, P2_Flag;
    bv::Ref<bv::Text> P1_Name, P1_Score, P1_XP, P2_Name, P2_Score, P2_XP;
    bv::Ref<bv::Node> P1_ScorePanel, P1_Lose, P2_ScorePanel, P2_Lose;
    bv::Ref<bv::Node> ChallangePopUp, ChallangeDeclinedPopUp;
    bv::Ref<bv::Text> ChallangedPopUpTxt, ChallangeDeclinedPopUpTxt;
    bv::Ref<ChallangeAnimationPopUp> challangeAnimation;
    bv::Ref<bv::Node> ButtonPanel, Player1, Player2, Line, VSTag, VSTagTxt, LoadingBar;
    bv::Ref<bv::Image> BackgroundColor;
    bv::Ref<bv::AudioSource> audioSource;
    std::string WinAudioClip = "sounds/win", LoseAudioClip = "sounds/lose", TieAudioClip = "sounds/tie",
                ChallengeClip = "sounds/challenge";

    // The stars a score earns.
    static int StarsFor(int score);

    void OnRevengeBtnClick();
    void OnChallangeBtnClick();
    void OnClose(bool isHome);
    void OnButtonPointerDown(bv::Node& btn);
    // Scales the button back, then runs its action: "ChallangeBtn" a new opponent, any other the
    // rematch.
    void OnButtonPointerUp(bv::Node& btn);
    void ShowChallangeDeclinedPopUp();
    void ShowInterstitial();
    // The outcome shown: 1 won, -1 lost, 0 tie.
    int Outcome() const { return outcome_; }

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

  private:
    void ShowResult();
    void PlayResultAnimation();
    void OnRematchAnswer(const std::string& answer);
    void PlayRematchAnimation();
    bv::Task OpponentTask();
    void CallForBotQuiz();
    void StartTimer();
    void StartCountdown(double firstAfter);
    void StopCountdown();
    // The next game's set-up, once per agreed rematch.
    void StartRematch();

    int outcome_ = 0;
    bool answered_ = false;
    bool rematchStarted_ = false;
    bool replayWritten_ = false;  // this player's request (state 3) is written
};

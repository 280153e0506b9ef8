#pragma once
// The RaceAgainstTime game-over dialog (resource "Dialogs/GameOverDialog", built by
// GameEndDialogs). QuizManager::OpenGameEndPopUp opens it under the game's canvas and hands it
// the game's result with UpdatePopUpValues.
//
// - Shown: it comes to the front.
// - UpdatePopUpValues(score, highScore, stars): a score above the stored high score is a new high
//   score: the confetti shows, the high-score sound plays, Player.RAT_HighScore becomes the score
//   and the profile is saved (an equal score is none of that). The texts show score, high score
//   and stars; the stars are remembered. The double-stars offer shows only when there are stars
//   (doubling none would sell a video for nothing).
// - OnPlayAgainBtnClick: normal game speed, profile and missions saved, an interstitial, then
//   "06_Loading" in the same mode (which spends the next life).
// - OnVideoAdClick: a rewarded video; watched to its end the dialog shows twice its stars and
//   QuizManager::RAT_GoalMultiply(2) pays the game's stars once more; the dialog stays open and
//   may be used again. A video closed before its end closes without an ad (OnClose(false)).
// - OnClose(ShowAd): logs "Close Called", an interstitial when ShowAd, then QuizManager::GoToHome.
//   The back key is OnClose(true), as the close button.
// - Hidden or destroyed: the game speed goes back to normal (time scale 1).
// The dialog leaves with its scene (every button but the video leaves it). Main thread only.
#include <string>

#include "engine/AudioSource.h"
#include "engine/Behaviour.h"
#include "engine/Node.h"
#include "engine/UiComponents.h"

class GameEndPopUp : public bv::Behaviour {
  public:
    static constexpr const char* Resource = "Dialogs/GameOverDialog";

    bv::Ref<bv::Text> ScoreTxt, HighScoreTxt, StarsTxt;
    bv::Ref<bv::Node> Confetti;  // hidden until a new high score
    // Optional: the double-stars offer, shown only while the game has stars to double.
    bv::Ref<bv::Node> VideoBtn;
    bv::Ref<bv::AudioSource> audioSource;
    std::string highScoreClip = "sounds/high_score";
    int stars = 0;

    void UpdatePopUpValues(int score, int highScore, int _stars);
    void OnPlayAgainBtnClick();
    void OnVideoAdClick();
    void OnClose(bool ShowAd);

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

  private:
    void ShowStars();
};

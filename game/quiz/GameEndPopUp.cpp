/*
 * Shows a finished game's result, records a new high score and offers the ways onward.
 * UpdatePopUpValues fills the dialog and stores the stars that a watched video later doubles
 * through ShowStars. Playing again and closing both leave the scene. The time scale is engine-wide
 * and would outlast the dialog, so it is reset when the dialog is hidden, destroyed or left by
 * playing again.
 */
#include "game/quiz/GameEndPopUp.h"

#include "engine/BackKey.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Tweens.h"
#include "game/ads/AdmobManager.h"
#include "game/core/GameManager.h"
#include "game/core/LevelManager.h"
#include "game/quiz/QuizManager.h"

namespace {

void NormalSpeed() {
    // OnDestroy can call this when no engine is current, and then there is no scheduler to reset.
    if (bv::Engine::HasCurrent())
        bv::Engine::Current().GetScheduler().SetTimeScale(1);
}

void ShowInterstitial() {
    if (AdmobManager::Instance)
        AdmobManager::Instance->ShowInterstitial();
}

}  // namespace

void GameEndPopUp::OnEnable() {
    GetNode()->SetAsLastSibling();
    // The back key is the dialog's close button.
    bv::BackKey::SetHandler(*this, [this] { OnClose(true); });
}

void GameEndPopUp::OnDisable() {
    NormalSpeed();
}

void GameEndPopUp::OnDestroy() {
    NormalSpeed();
}

void GameEndPopUp::UpdatePopUpValues(int score, int highScore, int _stars) {
    if (score > highScore) {
        if (Confetti)
            Confetti->SetActive(true);
        if (audioSource && QuizManager::SoundEnabled()) {
            audioSource->clip = highScoreClip;
            audioSource->Play();
        }
        // The parameter is raised as well, so the text below shows the new record: 120 against a
        // stored 100 saves 120 and shows it in both places.
        highScore = score;
        if (GameManager::instance) {
            GameManager::instance->Player.RAT_HighScore = highScore;
            GameManager::instance->SavePlayer();
        }
    }
    if (ScoreTxt)
        ScoreTxt->text = std::to_string(score);
    if (HighScoreTxt)
        HighScoreTxt->text = std::to_string(highScore);
    stars = _stars;
    if (bv::Node* video = VideoBtn.Get())
        video->SetActive(stars > 0);
    ShowStars();
}

void GameEndPopUp::ShowStars() {
    if (!StarsTxt)
        return;
    StarsTxt->text = std::to_string(stars);
    bv::Tweens::PunchScale(*StarsTxt->GetNode(), {0.25f, 0.25f}, 0.5, 6);
}

void GameEndPopUp::OnPlayAgainBtnClick() {
    // Reset before the ad and the scene change, not left to OnDisable alone. SelectedGameType is
    // untouched, so the loading screen prepares the same mode again.
    NormalSpeed();
    if (GameManager::instance) {
        GameManager::instance->SavePlayer();
        GameManager::instance->SaveMission();
    }
    ShowInterstitial();
    if (LevelManager::instance)
        LevelManager::instance->LoadLevel("06_Loading");
}

void GameEndPopUp::OnVideoAdClick() {
    if (!AdmobManager::Instance)
        return;
    bv::Ref<GameEndPopUp> self(this);
    AdmobManager::Instance->ShowRewardedVideo(
        [self](bool watched) {
            // The dialog may be gone when the answer comes, so both callbacks hold a Ref and look
            // it up again instead of capturing a plain `this`.
            GameEndPopUp* dialog = self.Get();
            // The dialog went with its scene while the video played: the game's stars are gone too.
            if (!dialog)
                return false;
            if (!watched) {
                dialog->OnClose(false);
                return false;
            }
            // Each watched video doubles the current number, so 3 stars become 6 and a second
            // video makes them 12.
            dialog->stars *= 2;
            dialog->ShowStars();
            if (QuizManager::Instance)
                QuizManager::Instance->RAT_GoalMultiply(2);
            return true;
        },
        // A video closed before its end declines: the dialog closes with no interstitial.
        [self] {
            if (GameEndPopUp* dialog = self.Get())
                dialog->OnClose(false);
        });
}

void GameEndPopUp::OnClose(bool ShowAd) {
    bv::Log::Info("Close Called");
    if (ShowAd)
        ShowInterstitial();
    // Without a QuizManager the main menu is loaded directly, so the dialog can still be left.
    if (QuizManager::Instance)
        QuizManager::Instance->GoToHome();
    else if (LevelManager::instance)
        LevelManager::instance->LoadLevel("01_MainMenu");
}

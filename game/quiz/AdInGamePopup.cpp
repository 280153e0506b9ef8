/*
 * Runs the continue offer as a small state machine around open_. Enabling the node opens it and
 * moves the offer counters on, Update drains the countdown, and the coin button, the video
 * callbacks, the back key and the timeout each lead to ContinueGame or OnClose. Both go through
 * Hide, which clears the state and deactivates the node. Answers test open_ first, so whichever
 * arrives first wins and later ones do nothing.
 */
#include "game/quiz/AdInGamePopup.h"

#include <string>

#include "engine/BackKey.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Tweens.h"
#include "game/ads/AdmobManager.h"
#include "game/core/GameManager.h"
#include "game/quiz/QuizManager.h"

namespace {

GameType Mode() {
    return GameManager::instance ? GameManager::instance->SelectedGameType : GameType::ClassicMode;
}

}  // namespace

void AdInGamePopup::OnEnable() {
    for (auto& ref : Texts)
        if (bv::Text* text = ref.Get()) {
            text->outlineColor = {0, 0, 0, 1};
            text->outlineWidth = 4;
        }
    // Set before the count check below: OnClose returns at once while open_ is false, so a used-up
    // offer would not end the game.
    open_ = true;
    videoAsked_ = false;
    PopUpCount -= 1;
    CoinToContinue *= 2;
    if (!Texts.empty() && Texts[0])
        Texts[0]->text = std::to_string(CoinToContinue);
    if (CoinTxt && GameManager::instance)
        CoinTxt->text = std::to_string(GameManager::instance->Player.Coin);
    // Starting from 3 and 25, three offers run with the count at 2, 1 and 0 for 50, 100 and 200
    // coins; the fourth showing reaches -1 and closes.
    if (PopUpCount < 0) {
        OnClose(true);
        return;
    }
    if (WatchVideoBtn)
        WatchVideoBtn->SetActive(VideoAdCount > 0);
    GetNode()->SetAsLastSibling();
    // While the offer is up the back key is its close button: it declines (the quit question
    // would otherwise open over the offer while its countdown runs on).
    bv::BackKey::SetHandler(*this, [this] { OnClose(true); });
    TotalTime = RemainingTime = OfferSeconds;
    if (TimerTxt)
        TimerTxt->text = "10";
    if (TimerFiller)
        TimerFiller->fillAmount = 1;
    StartTime = true;
}

void AdInGamePopup::Update() {
    if (!StartTime || VideoOnScreen())
        return;
    float filler = TotalTime > 0 ? RemainingTime / TotalTime : 0;
    // The ratio is taken before this frame's time is subtracted, so the close comes one Update
    // after the time runs out: 0.01 s left minus a 0.02 s frame shows 0, and the next call
    // declines.
    if (filler > 0) {
        RemainingTime -= static_cast<float>(bv::Engine::Current().GetScheduler().DeltaTime());
        ShowCountdown();
        return;
    }
    OnClose(true);
}

void AdInGamePopup::ShowCountdown() {
    float shown = RemainingTime > 0 ? RemainingTime : 0;
    if (TimerFiller)
        TimerFiller->fillAmount = TotalTime > 0 ? shown / TotalTime : 0;
    // The cast drops the fraction: 9.98 shows as 9, and 0 stands for the whole last second.
    if (TimerTxt)
        TimerTxt->text = std::to_string(static_cast<int>(shown));
}

bool AdInGamePopup::VideoOnScreen() const {
    const AdmobManager* ads = AdmobManager::Instance;
    // videoAsked_ keeps a full-screen ad that this offer did not ask for from stopping its
    // countdown.
    return videoAsked_ && ads && ads->FullScreenAdShowing();
}

void AdInGamePopup::OnCoinBtnClick() {
    if (!open_ || !GameManager::instance)
        return;
    Player& player = GameManager::instance->Player;
    if (player.Coin < CoinToContinue) {
        if (CoinBtn)
            bv::Tweens::PunchScale(*CoinBtn, {0.08f, 0.08f}, 0.3);
        return;
    }
    player.Coin -= CoinToContinue;
    GameManager::instance->SavePlayer();
    ContinueGame();
}

void AdInGamePopup::OnWatchVideoBtnClick() {
    if (!open_ || !AdmobManager::Instance)
        return;
    videoAsked_ = true;
    bv::Ref<AdInGamePopup> self(this);
    // The game went on or ended while the video played: nothing is left to continue.
    auto stillOpen = [self] { return self && self->open_; };
    AdmobManager::Instance->ShowRewardedVideo(
        [self, stillOpen](bool watched) {
            if (!stillOpen())
                return false;
            self->videoAsked_ = false;
            if (!watched) {
                self->OnClose(false);
                return false;
            }
            bv::Log::Info("Change Question");
            self->VideoAdCount -= 1;
            self->ContinueGame();
            return true;
        },
        // A video closed before its end declines the offer, with no interstitial after it.
        [self, stillOpen] {
            if (stillOpen())
                self->OnClose(false);
        });
}

void AdInGamePopup::ContinueGame() {
    if (QuizManager::Instance)
        QuizManager::Instance->ContinueGame();
    Hide();
}

void AdInGamePopup::OnClose(bool ShowAd) {
    if (!open_)
        return;
    // Hiding first clears open_, so another OnClose arriving during the ad or the end dialog
    // returns at the guard.
    Hide();
    if (ShowAd && AdmobManager::Instance)
        AdmobManager::Instance->ShowInterstitial();
    if (!QuizManager::Instance)
        return;
    // Without a GameManager, Mode() gives ClassicMode; ChallangeMode matches neither branch, so
    // the offer just hides.
    if (Mode() == GameType::RaceAgainstTime)
        QuizManager::Instance->OpenGameEndPopUp();
    else if (Mode() == GameType::ClassicMode)
        QuizManager::Instance->CM_GameOver();
}

void AdInGamePopup::Hide() {
    bv::BackKey::ClearHandler(*this);
    open_ = false;
    videoAsked_ = false;
    StartTime = false;
    RemainingTime = 0;
    GetNode()->SetActive(false);
}

/*
 * Sells lives for coins or a rewarded video and then closes itself. Both ways follow one path: add
 * the lives, save the player, Refresh the displays, OnClose. closing_ is raised by OnClose and
 * cleared on enable, and the offers test it before they start. CloseSeconds counts the same steps
 * that OnClose takes, so the two must change together.
 */
#include "game/rewards/OutOfLife.h"

#include <algorithm>

#include "engine/BackKey.h"
#include "engine/Engine.h"
#include "engine/Tweens.h"
#include "game/ads/AdmobManager.h"
#include "game/core/GameManager.h"
#include "game/menus/MainMenuManager.h"
#include "game/menus/PopupAnimation.h"
#include "game/rewards/LifeCountdown.h"
#include "game/rewards/LifeManager.h"
#include "services/auth/AuthService.h"
#include "services/hub/ServiceHub.h"

namespace {

constexpr float kOvershoot = 1.12f;
constexpr double kGrowSeconds = 0.12, kSettleSeconds = 0.06, kShrinkSeconds = 0.12;

void SavePlayer() {
    if (GameManager::instance)
        GameManager::instance->SavePlayer();
}

}  // namespace

void OutOfLife::OnEnable() {
    closing_ = false;
    bv::BackKey::SetHandler(*this, [this] { OnClose(); });
    // Shrunk to nothing before the task starts, so no element shows at full size ahead of its turn
    // to pop.
    for (auto& element : popElements)
        if (element)
            element->transform.scale = {0, 0};
    Refresh();
    StartTask(PopIn());
}

bv::Task OutOfLife::PopIn() {
    co_await PopupAnimation::PopContents(popElements,
                                         {kOvershoot, kGrowSeconds, kSettleSeconds, PopInterval});
}

void OutOfLife::Refresh() {
    if (auto* own = countdown.Get())
        own->Refresh();
    // The other lives displays of the scene (the top bar's); a second refresh of our own is harmless.
    LifeCountdown::RefreshAll();
    // Coins changed too: the hub's counters show them.
    if (MainMenuManager::instance)
        MainMenuManager::instance->Refresh();
}

void OutOfLife::BuyLifeWithCoin(int coins) {
    if (closing_ || !GameManager::instance)
        return;
    int lives = 0;
    if (coins == BigOfferPrice)
        lives = BigOfferLives;
    else if (coins == SmallOfferPrice)
        lives = SmallOfferLives;
    else
        return;
    Player& player = GameManager::instance->Player;
    if (player.Coin < coins)
        return;
    // The balance has been checked, so it cannot go below zero: with 250 coins the 200 offer
    // leaves 50 and adds 10 lives.
    player.Coin -= coins;
    LifeManager::AddPurchasedLife(lives);
    GameManager::instance->SavePlayer();
    if (auto user = bv::services::ServiceHub::Current().Auth().CurrentUser())
        GameManager::instance->Profile.SyncProfileData(user->uid, true);
    Refresh();
    OnClose();
}

void OutOfLife::BuyLifeWithAd() {
    if (closing_ || !AdmobManager::Instance)
        return;
    // The callback can run after this dialog is destroyed, so it holds a reference and not `this`.
    bv::Ref<OutOfLife> self(this);
    AdmobManager::Instance->ShowRewardedVideo([self](bool isComplete) {
        if (OutOfLife* dialog = self.Get())
            return dialog->DidWatchRewardedVideo(isComplete);
        // The dialog went with its scene while the video played: the watched video still pays.
        LifeManager::AddPurchasedLife(1);
        SavePlayer();
        return true;
    });
}

bool OutOfLife::DidWatchRewardedVideo(bool) {
    // If the dialog is already closing, the life is still added and saved, and OnClose below
    // returns at once.
    LifeManager::AddPurchasedLife(1);
    SavePlayer();
    Refresh();
    OnClose();
    return true;
}

double OutOfLife::CloseSeconds() const {
    // Six elements, for example, take 6 x 0.05 = 0.3 s before the panel starts to shrink, and the
    // panel's own Duration follows.
    return static_cast<double>(popElements.size()) * PopInterval + PopupAnimation::Duration;
}

void OutOfLife::OnDisable() {
    // The handler captures `this`, so it must not stay registered once the dialog is hidden or
    // destroyed.
    bv::BackKey::ClearHandler(*this);
}

void OutOfLife::OnClose() {
    if (closing_)
        return;
    closing_ = true;
    // Ends a PopIn still running, which would otherwise grow elements while they shrink here.
    StopAllTasks();
    double at = 0;
    // The delay advances for missing elements too, so `at` ends at size x PopInterval, as
    // CloseSeconds assumes.
    for (auto it = popElements.rbegin(); it != popElements.rend(); ++it, at += PopInterval)
        if (bv::Node* node = it->Get())
            bv::Tweens::Scale(*node, 0.f, kShrinkSeconds).SetDelay(at);
    if (popup)
        Invoke("ShrinkPanel", at, [this] {
            if (auto* panelPop = popup.Get())
                panelPop->Fly(false);
        });
    Invoke("Destroy", CloseSeconds(), [this] { bv::Engine::Current().Destroy(*GetNode()); });
}

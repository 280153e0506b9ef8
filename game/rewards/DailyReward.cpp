/*
 * Paints one day panel and, on a claim, plays its animation and pays out the reward. ClaimReward
 * waits through three timed stages, so the profile is not touched until about 1.8 s after it
 * starts (0.3 + 0.5 + 1). It then calls AssignReward, refreshes the displays and closes the dialog
 * it finds above the panel. AssignReward is static and uses no panel state: grant, calendar step
 * and save happen in one call.
 */
#include "game/rewards/DailyReward.h"

#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Tweens.h"
#include "game/core/GameManager.h"
#include "game/menus/MainMenuManager.h"
#include "game/rewards/DailyRewardPopUp.h"
#include "game/rewards/LifeCountdown.h"
#include "game/rewards/LifeManager.h"

namespace {

// A null picture is passed on with an empty name, so callers need not test for one.
void SetBackground(const bv::Ref<bv::Image>& image, const bv::PicturePtr& picture) {
    if (bv::Image* img = image.Get())
        img->SetPicture(picture, picture ? picture->name : std::string());
}

}  // namespace

void DailyReward::RewardSetup(const bv::PicturePtr& icon, const std::string& text, bool isActive,
                              bool isClaimed) {
    if (isClaimed) {
        if (bv::Text* t = RewardTxt.Get())
            t->text.clear();
        SetBackground(PanelImg, ClaimedPanelImg);
        if (bv::Node* tick = Tick.Get())
            tick->SetActive(true);
    } else {
        if (bv::Text* t = RewardTxt.Get())
            t->text = text;
        SetBackground(PanelImg, UnClaimedPanelImg);
    }
    // Comes after the claimed branch on purpose: the active background replaces the one just set.
    if (isActive) {
        if (bv::Text* t = DayTxt.Get())
            t->text = TodayText;
        SetBackground(PanelImg, ActiveClaimPanelImg);
    }
    SetBackground(RewardIcon, icon);
}

// Both arguments are taken by value because the coroutine outlives the call; references to the
// caller's data could dangle after the first co_await.
bv::Task DailyReward::ClaimReward(DailyRewards entry, bv::PicturePtr icon) {
    bv::Node& panel = *GetNode();
    if (bv::Text* t = RewardTxt.Get())
        t->text.clear();
    // The pulse can be stopped halfway through a punch, so the panel is brought back to scale 1
    // before the next punch starts.
    bv::Tweens::Scale(panel, 1.f, 0.3);
    co_await bv::Seconds(0.3);

    bv::Tweens::PunchScale(panel, {0.12f, 0.12f}, 0.5);
    if (bv::Node* tick = Tick.Get()) {
        tick->transform.scale = {0, 0};
        tick->SetActive(true);
        // The two steps last 0.65 s together, longer than the 0.5 s wait below, so the tick is
        // still settling when the background changes.
        auto grow = bv::Tweens::NewSequence(*tick);
        grow->Append(bv::Tweens::Scale(*tick, 1.15f, 0.5).shared_from_this());
        grow->Append(bv::Tweens::Scale(*tick, 1.f, 0.15).shared_from_this());
    }
    co_await bv::Seconds(0.5);

    SetBackground(PanelImg, ClaimedPanelImg);
    SetBackground(RewardIcon, icon);
    co_await bv::Seconds(1);

    AssignReward(entry.reward, entry.quantity);
    LifeCountdown::RefreshAll();
    if (MainMenuManager::instance)
        MainMenuManager::instance->Refresh();
    // Climbs to the nearest ancestor that carries the dialog's controller; with none, the claim
    // simply ends here.
    for (bv::Node* up = panel.Parent(); up; up = up->Parent())
        if (auto* popUp = up->Get<DailyRewardPopUp>()) {
            popUp->Close();
            break;
        }
}

void DailyReward::AssignReward(const std::string& kind, int quantity) {
    GameManager* game = GameManager::instance;
    if (!game)
        return;
    Player& player = game->Player;
    if (kind == "coin") {
        player.Coin += quantity;
    } else if (kind == "heart") {
        LifeManager::AddPurchasedLife(quantity);
    } else if (kind == "power50%") {
        player.Power_Eliminate += quantity;
    } else if (kind == "power2x") {
        player.Power_2X += quantity;
    } else if (kind == "chest") {
        auto& engine = bv::Engine::Current();
        if (engine.HasPrefab(ChestResource))
            engine.Instantiate(ChestResource, engine.SceneRoot());
        else
            bv::Log::Error(std::string("Daily reward chest: ") + ChestResource + " is not in the game");
    } else {
        bv::Log::Error("Daily reward of unknown kind '" + kind + "' grants nothing");
    }

    // The counter is tested before the shared increment. Day 7 of slot 3 becomes day 0 of slot 1
    // and then day 1, while day 4 just becomes 5. An unknown kind reaches this step too, so it
    // still uses up its day.
    if (player.DailyReward > 6) {
        player.DailyReward = 0;
        player.DailyRewardSlot = player.DailyRewardSlot >= 3 ? 1 : player.DailyRewardSlot + 1;
    }
    player.DailyReward += 1;
    game->SavePlayer();
}

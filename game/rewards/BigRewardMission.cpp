/*
 * Shows progress towards the day's chest and hands that chest out once. SetBigMission updates the
 * text and the chest's look at once but only marks the bar's fill as pending: StartFill runs it
 * right away on an active node, otherwise OnEnable picks it up later. ClaimReward sets the claimed
 * flag that SetBigMission reads, so a chest already taken is not made ready again.
 */
#include "game/rewards/BigRewardMission.h"

#include <algorithm>

#include "engine/Engine.h"
#include "engine/Tweens.h"
#include "game/core/GameManager.h"
#include "game/rewards/ChestManager.h"

void BigRewardMission::SetBigMission(int reached, int max) {
    // Stars beyond the goal are cut off: 30 reached of 25 shows 25/25 and counts as full.
    const int shown = std::min(reached, max);
    const bool claimed = GameManager::instance && GameManager::instance->Missions.claimed;
    if (shown == max && !claimed) {
        if (bv::Node* chest = Chest.Get())
            chest->SetActive(false);
        if (bv::Figure* ready = ReadyChest.Get()) {
            ready->GetNode()->SetActive(true);
            ready->Play("animation", true);
        }
    }
    if (bv::Text* text = BarTxt.Get())
        text->text = std::to_string(shown) + "/" + std::to_string(max);
    MaxQuantity = max;

    // The first call fills the bar even at 0; later calls do so only when the count rises above
    // LastReached.
    bool refill = !isInitialized;
    if (shown > LastReached) {
        LastReached = shown;
        refill = true;
    }
    isInitialized = true;
    if (refill) {
        fillPending_ = true;
        if (GetNode()->ActiveInHierarchy())
            StartFill();
    }
}

void BigRewardMission::OnEnable() {
    if (fillPending_)
        StartFill();
}

void BigRewardMission::StartFill() {
    fillPending_ = false;
    bv::Image* bar = Bar.Get();
    if (!bar || MaxQuantity <= 0)
        return;
    // Drops a fill still waiting out its delay, so the newest target wins: 10 of 25 fills to 0.4.
    CancelInvoke("Fill");
    const float to = static_cast<float>(LastReached) / static_cast<float>(MaxQuantity);
    bv::Ref<bv::Image> target(bar);
    Invoke("Fill", FillDelay, [this, target, to] {
        bv::Image* image = target.Get();
        if (!image)
            return;
        bv::Tweens::Value(*this, image->fillAmount, to, FillSeconds, [target](float value) {
            if (bv::Image* i = target.Get())
                i->fillAmount = value;
        });
    });
}

void BigRewardMission::ClaimReward() {
    GameManager* game = GameManager::instance;
    if (!game || game->Missions.claimed)
        return;
    if (bv::Node* chest = Chest.Get())
        chest->SetActive(true);
    if (bv::Figure* ready = ReadyChest.Get())
        ready->GetNode()->SetActive(false);
    game->Missions.claimed = true;
    // Saved at once: a restart before the next save of the set must not offer the chest again.
    game->SaveMission();
    auto& engine = bv::Engine::Current();
    engine.Instantiate(ChestManager::Resource, engine.SceneRoot());
}

/*
 * Fills one mission panel, animates its progress bar and turns a claim into a saved state change.
 * SetMission picks the look and decides whether the bar has to run again. StartFill does the run,
 * at once on an active panel, or later from OnEnable when fillPending_ was left set. OnClaimed
 * writes into the mission set held by GameManager; the panel itself keeps display state.
 */
#include "game/rewards/DailyMission.h"

#include <algorithm>

#include "engine/Tweens.h"
#include "game/core/GameManager.h"
#include "game/rewards/MissionManager.h"

namespace {

void SetVisible(const bv::Ref<bv::Node>& node, bool visible) {
    if (bv::Node* n = node.Get())
        n->SetActive(visible);
}

}  // namespace

void DailyMission::SetMission(MissionState state, const std::string& missionId, const std::string& text,
                              int reached, int quantity) {
    SetVisible(Mission, false);
    SetVisible(MissionReady, false);
    SetVisible(MissionCompleted, false);

    const int shown = std::min(reached, quantity);
    if (bv::Text* bar = BarTxt.Get())
        bar->text = std::to_string(shown) + "/" + std::to_string(quantity);
    if (bv::Text* label = MissionTxt.Get())
        label->text = text;
    id = missionId;
    MaxQuantity = quantity;

    // An Available mission with 5 of 5 reached is shown as Claim. Only the local copy of the state
    // changes, not the caller's mission.
    if (state == MissionState::Available && shown >= quantity)
        state = MissionState::Claim;
    switch (state) {
        case MissionState::Claim:
            SetVisible(MissionReady, true);
            break;
        case MissionState::Completed:
            SetVisible(MissionCompleted, true);
            break;
        case MissionState::Available:
            SetVisible(Mission, true);
            break;
    }

    bool refill = !isInitialized;
    if (shown > LastReached) {
        LastReached = shown;
        refill = true;
    }
    isInitialized = true;
    if (refill) {
        // Set before the active check, so an inactive panel keeps the request for OnEnable;
        // StartFill clears it, so one request gives one run.
        fillPending_ = true;
        if (GetNode()->ActiveInHierarchy())
            StartFill();
    }
}

void DailyMission::OnEnable() {
    if (fillPending_)
        StartFill();
}

void DailyMission::StartFill() {
    fillPending_ = false;
    bv::Image* bar = Bar.Get();
    // Also keeps the division below away from a zero target.
    if (!bar || LastReached < 1 || MaxQuantity <= 0)
        return;
    // Drops a fill still waiting out its delay, so two calls in a row do not start two tweens.
    // With 3 of 4 reached the bar then runs from 0 to 0.75.
    CancelInvoke("Fill");
    bar->fillAmount = 0;
    const float to = static_cast<float>(LastReached) / static_cast<float>(MaxQuantity);
    bv::Ref<bv::Image> target(bar);
    Invoke("Fill", FillDelay, [this, target, to] {
        bv::Tweens::Value(*this, 0.f, to, FillSeconds, [target](float value) {
            if (bv::Image* image = target.Get())
                image->fillAmount = value;
        });
    });
}

void DailyMission::OnClaimed() {
    GameManager* game = GameManager::instance;
    if (!game)
        return;
    auto& missions = game->Missions.Items;
    ::Mission* claimed = nullptr;
    // The bounds test must come first, as position is -1 until it is set.
    if (position >= 0 && position < static_cast<int>(missions.size()) && missions[position].id == id)
        claimed = &missions[position];
    for (auto it = missions.begin(); !claimed && it != missions.end(); ++it)
        if (it->id == id && it->state != MissionState::Completed)
            claimed = &*it;
    if (claimed)
        claimed->state = MissionState::Completed;
    SetVisible(MissionReady, false);
    SetVisible(MissionCompleted, true);
    if (::MissionManager* manager = MissionManager.Get()) {
        // The star figure is chosen by the panel's place among its siblings, so the order of the
        // panels under their parent matters.
        manager->PlayStarAnimation(GetNode()->SiblingIndex());
        manager->MissionClaimed();
    }
    game->SaveMission();
}

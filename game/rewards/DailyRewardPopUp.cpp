/*
 * Runs the daily rewards dialog from opening to removal. OnEnable corrects the profile's day and
 * slot, loads the calendar, sets up the panels and starts the pop-in and the delayed pulse. A
 * claim stores its time and hands over to the day panel's coroutine, which grants the reward and
 * calls back into Close. claimed_ and closing_ let each of those steps happen once per showing.
 * ActiveRewardIndex is used for both Rewards.Items and RewardPanel, so the two must keep the same
 * order.
 */
#include "game/rewards/DailyRewardPopUp.h"

#include "engine/BackKey.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/PreferenceStore.h"
#include "engine/Tweens.h"
#include "game/core/GameManager.h"
#include "game/menus/PopupAnimation.h"
#include "game/rewards/DailyReward.h"
#include "game/rewards/DailyRewardCheck.h"
#include "game/rewards/DailyRewardInterface.h"

namespace {

constexpr float kPanelOvershoot = 1.1f, kButtonOvershoot = 1.15f;
constexpr double kGrowSeconds = 0.12, kSettleSeconds = 0.06, kShrinkSeconds = 0.15;

// The scale is zeroed first so that the pop grows from nothing.
void PopNode(bv::Node& node, float overshoot) {
    node.transform.scale = {0, 0};
    PopupAnimation::Pop(node, overshoot, kGrowSeconds, kSettleSeconds);
}

}  // namespace

void DailyRewardPopUp::OnEnable() {
    claimed_ = false;
    closing_ = false;
    ActiveRewardIndex = 0;
    GameManager* game = GameManager::instance;
    std::optional<DailyRewardsData> calendar;
    if (game) {
        Player& player = game->Player;
        // Both corrections are made in the profile in memory and are not saved here. The slot has
        // to be valid before Load builds a resource name from it.
        if (player.DailyRewardSlot <= 0 || player.DailyRewardSlot > DailyRewardsData::Calendars)
            player.DailyRewardSlot = 1;
        if (player.DailyReward <= 0 || player.DailyReward > DailyRewardsData::Days)
            player.DailyReward = 1;
        calendar = DailyRewardsData::Load(player.DailyRewardSlot);
    }
    if (!calendar) {
        // Nothing was claimed: the same reward is offered at the next start.
        if (bv::Button* button = CollectBtn.Get())
            button->interactable = false;
        bv::Engine::Current().Destroy(*GetNode());
        return;
    }
    Rewards = std::move(*calendar);

    // game cannot be null here: without it the calendar stays empty and the function has already
    // returned.
    const int today = game->Player.DailyReward;
    // Goes over the panels, not the entries, so that panels beyond the end of a short calendar are
    // hidden.
    for (std::size_t i = 0; i < RewardPanel.size(); ++i) {
        DailyReward* panel = RewardPanel[i].Get();
        if (!panel)
            continue;
        bool shown = i < Rewards.Items.size();
        panel->GetNode()->SetActive(shown);
        if (!shown)
            continue;
        const DailyRewards& entry = Rewards.Items[i];
        // With today = 3, days 1 and 2 show as claimed, day 3 as active and later days as still to
        // come.
        if (entry.day < today) {
            panel->RewardSetup(GetActiveSprite(entry.reward, false), entry.description, false, true);
        } else if (entry.day > today) {
            panel->RewardSetup(GetActiveSprite(entry.reward, true), entry.description, false, false);
        } else {
            panel->RewardSetup(GetActiveSprite(entry.reward, true), entry.description, true, false);
            ActiveRewardIndex = static_cast<int>(i);
            Invoke("StartPulse", PulseDelay, [this] { StartPulse(); });
        }
    }
    if (bv::Button* button = CollectBtn.Get())
        button->interactable = true;
    // The back key takes today's gift as COLLECT does: the dialog is there to hand it over, and
    // leaving without it would only bring the dialog back at the next start.
    bv::BackKey::SetHandler(*this, [this] { OnClaimBtnClick(); });
    // Started after the loop because PopIn goes by which panels were left active.
    StartTask(PopIn());
}

bv::Task DailyRewardPopUp::PopIn() {
    // Hides the panels by scale instead of deactivating them, since ActiveSelf is what later tells
    // used panels from surplus ones.
    for (auto& panel : RewardPanel)
        if (DailyReward* p = panel.Get())
            p->GetNode()->transform.scale = {0, 0};
    bv::Node* button = CollectBtn ? CollectBtn->GetNode() : nullptr;
    if (button)
        button->transform.scale = {0, 0};
    // The frame is half grown before its contents follow.
    co_await bv::Seconds(PopupAnimation::Duration / 2);
    for (auto& panel : RewardPanel) {
        // Each panel is looked up again after the wait before it. Hidden panels cost no time:
        // seven shown panels put the button 0.35 s after the first one.
        if (DailyReward* p = panel.Get(); p && p->GetNode()->ActiveSelf()) {
            PopNode(*p->GetNode(), kPanelOvershoot);
            co_await bv::Seconds(PopInterval);
        }
    }
    if (button)
        PopNode(*button, kButtonOvershoot);
}

bv::PicturePtr DailyRewardPopUp::GetActiveSprite(const std::string& kind, bool isActive) const {
    const DailyRewardInterface* sprites = RewardInterface.Get();
    if (!sprites)
        return nullptr;
    if (kind == "coin")
        return isActive ? sprites->CoinActiveImg : sprites->CoinInctiveImg;
    if (kind == "heart")
        return isActive ? sprites->HeartActiveImg : sprites->HeartInctiveImg;
    if (kind == "power50%")
        return isActive ? sprites->Power50ActiveImg : sprites->Power50InctiveImg;
    if (kind == "power2x")
        return isActive ? sprites->Power2XActiveImg : sprites->Power2XInctiveImg;
    if (kind == "chest")
        return sprites->ChestInctiveImg;
    return nullptr;
}

void DailyRewardPopUp::StartPulse() {
    if (ActiveRewardIndex < 0 || ActiveRewardIndex >= static_cast<int>(RewardPanel.size()))
        return;
    DailyReward* panel = RewardPanel[ActiveRewardIndex].Get();
    if (!panel)
        return;
    bv::Node& node = *panel->GetNode();
    // The punch swings around the current scale, so full size is set first.
    node.transform.scale = {1, 1};
    auto pulse = bv::Tweens::NewSequence(node);
    pulse->Append(bv::Tweens::PunchScale(node, {0.075f, 0.075f}, 0.75).shared_from_this());
    pulse->SetLoops(-1);
    // Held weakly: lock() in StopPulse gives null once the tween is gone.
    RewardAnimation = pulse;
}

void DailyRewardPopUp::StopPulse() {
    // Covers both cases, a pulse still waiting out its delay and one already running. Left alive,
    // it would work on the same scale as the claim and closing tweens.
    CancelInvoke("StartPulse");
    if (auto pulse = RewardAnimation.lock())
        pulse->Kill();
    RewardAnimation.reset();
}

void DailyRewardPopUp::OnClaimBtnClick() {
    if (claimed_ || closing_ || !GameManager::instance)
        return;
    // The index has to fit the calendar and the panel list, and the panel has to exist, before
    // anything is marked as claimed.
    if (ActiveRewardIndex < 0 || ActiveRewardIndex >= static_cast<int>(Rewards.Items.size()) ||
        ActiveRewardIndex >= static_cast<int>(RewardPanel.size()) || !RewardPanel[ActiveRewardIndex])
        return;
    claimed_ = true;
    StopPulse();
    if (bv::Button* button = CollectBtn.Get())
        button->interactable = false;
    auto& prefs = bv::PreferenceStore::Current();
    // Stored before the animation starts; DailyRewardCheck measures the next wait from this time.
    prefs.SetInt(DailyRewardCheck::LastClaimKey, GameManager::instance->ServerDateTime);
    prefs.Flush();
    const DailyRewards& entry = Rewards.Items[ActiveRewardIndex];
    bv::Log::Info("Daily reward claimed: day " + std::to_string(entry.day) + ", " +
                  std::to_string(entry.quantity) + " " + entry.reward);
    DailyReward& panel = *RewardPanel[ActiveRewardIndex];
    // The task runs on the panel, not on the dialog, because it calls Close, which stops all of
    // the dialog's own tasks.
    panel.StartTask(panel.ClaimReward(entry, GetActiveSprite(entry.reward, false)));
}

void DailyRewardPopUp::Close() {
    if (closing_)
        return;
    closing_ = true;
    StopPulse();
    // Ends a pop-in still under way, which would otherwise grow panels that are being shrunk here.
    StopAllTasks();
    for (auto& panel : RewardPanel)
        if (DailyReward* p = panel.Get())
            bv::Tweens::Scale(*p->GetNode(), 0.f, kShrinkSeconds);
    if (bv::Button* button = CollectBtn.Get())
        bv::Tweens::Scale(*button->GetNode(), 0.f, kShrinkSeconds);
    // The frame starts to shrink once its contents are gone at 0.15 s, which leaves it 0.55 s
    // before the dialog is destroyed.
    Invoke("ShrinkPanel", kShrinkSeconds, [this] {
        if (PopupAnimation* frame = popup.Get())
            frame->Fly(false);
    });
    Invoke("Destroy", CloseSeconds, [this] { bv::Engine::Current().Destroy(*GetNode()); });
}

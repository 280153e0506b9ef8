/*
 * Builds the daily rewards dialog with one card per day and a single collect button. Register ties
 * Build to the popup's resource name. Build loads the shared sprite table, adds the controller,
 * and then creates the cards in day order and hands them over. The cards start without reward text
 * and with their tick hidden; each DailyReward holds pointers to the parts of its own card, so its
 * look can change without searching the tree.
 */
#include "game/screens/DailyRewardsDialog.h"

#include <string>

#include "engine/Engine.h"
#include "engine/Node.h"
#include "engine/Resources.h"
#include "engine/UiComponents.h"
#include "game/menus/PopupAnimation.h"
#include "game/rewards/DailyReward.h"
#include "game/rewards/DailyRewardInterface.h"
#include "game/rewards/DailyRewardPopUp.h"
#include "game/rewards/DailyRewards.h"
#include "game/screens/Theme.h"

namespace DailyRewardsDialog {

namespace {

constexpr bv::Vec2 kPanelSize{960, 1420};
constexpr bv::Vec2 kDaySize{260, 310};
// Cards of 260 by 310 at steps of 290 and 340 leave gaps of 30 both ways. The outer columns reach
// 420 from the middle, inside the panel's half width of 480.
constexpr float kColumnStep = 290, kFirstRow = 175, kRowStep = 340;

// Gives null for a picture that has no asset path, so callers can test for missing artwork;
// LoadPicture is not called in that case.
bv::PicturePtr Picture(const std::string& name) {
    return bv::Resources::AssetPath(name).empty() ? nullptr : bv::Resources::LoadPicture(name);
}

void FillSprites(DailyRewardInterface& sprites) {
    sprites.CoinActiveImg = Picture("ui/coin");
    // Coin and diamond have no inactive file of their own here: the grey version is made from the
    // active picture, which must therefore be loaded first.
    sprites.CoinInctiveImg = DailyRewardInterface::Greyed(sprites.CoinActiveImg);
    sprites.HeartActiveImg = Picture("ui/heart");
    sprites.HeartInctiveImg = Picture("ui/heart_inactive");
    sprites.DiamondActiveImg = Picture("ui/diamond");
    sprites.DiamondInctiveImg = DailyRewardInterface::Greyed(sprites.DiamondActiveImg);
    sprites.ChestActiveImg = Picture("ui/chest_ready");
    sprites.ChestInctiveImg = Picture("ui/chest_closed");
    sprites.Power2XActiveImg = Picture("ui/power_2x_active");
    sprites.Power2XInctiveImg = Picture("ui/power_2x_inactive");
    sprites.Power50ActiveImg = Picture("ui/power_eliminate_active");
    sprites.Power50InctiveImg = Picture("ui/power_eliminate_inactive");
    sprites.PowerSwapActiveImg = Picture("ui/power_swap_active");
    sprites.PowerSwapInctiveImg = Picture("ui/power_swap_inactive");
    sprites.PowerCorrectActiveImg = Picture("ui/power_reveal_active");
    sprites.PowerCorrectInctiveImg = Picture("ui/power_reveal_inactive");
}

// Days count from 1. The returned component belongs to the new card node, so the pointer must not
// be kept beyond the card's life.
DailyReward* MakeDay(bv::Node& body, int day) {
    bv::Node* node = body.CreateChild("Day" + std::to_string(day));
    int index = day - 1;
    // Day 5 has index 4, so column 4 % 3 - 1 = 0 and row 4 / 3 = 1 put it at {0, 515}. By the same
    // rule the last day would land in the left column, so it gets its own case: same row, at 855,
    // but centred.
    bv::Vec2 offset = day == DailyRewardsData::Days
                          ? bv::Vec2{0, kFirstRow + 2 * kRowStep}
                          : bv::Vec2{(index % 3 - 1) * kColumnStep, kFirstRow + (index / 3) * kRowStep};
    Theme::Place(*node, {0.5f, 0}, offset, kDaySize);

    auto* panel = node->Add<DailyReward>();
    panel->UnClaimedPanelImg = Picture("ui/panel_day");
    panel->ClaimedPanelImg = Picture("ui/panel_day_claimed");
    panel->ActiveClaimPanelImg = Picture("ui/panel_day_active");
    auto* background = node->Add<bv::Image>();
    background->raycastTarget = false;
    // The unclaimed picture alone decides between artwork and plain box.
    if (panel->UnClaimedPanelImg) {
        background->SetPicture(panel->UnClaimedPanelImg, "ui/panel_day");
    } else {
        // Without the artwork the panel is a plain rounded box.
        background->shape = bv::Image::Shape::RoundedRect;
        background->cornerRadius = 28;
        background->color = Theme::PanelLight;
    }
    panel->PanelImg = background;

    // Dark ink on the light cards (white on white would not read); the active card is orange,
    // which carries dark ink as well.
    bv::Text* dayTxt = Theme::MakeLabel(*node, "DayTxt", "Day " + std::to_string(day), Theme::SmallSize + 4,
                                        {kDaySize.x - 30, 60}, Theme::TextDark, false);
    Theme::Place(*dayTxt->GetNode(), {0.5f, 0}, {0, 48}, {kDaySize.x - 30, 60});
    panel->DayTxt = dayTxt;

    bv::Node* icon = node->CreateChild("RewardIcon");
    Theme::Place(*icon, {0.5f, 0}, {0, 128}, {92, 92});
    auto* iconImage = icon->Add<bv::Image>();
    iconImage->preserveAspect = true;
    iconImage->raycastTarget = false;
    panel->RewardIcon = iconImage;

    // Three lines at the readable size: "3 Double Chance power-ups" takes them all.
    const bv::Vec2 rewardBox{kDaySize.x - 24, 110};
    bv::Text* rewardTxt =
        Theme::MakeLabel(*node, "RewardTxt", "", Theme::SmallSize - 2, rewardBox, Theme::TextDark, false);
    // Centred at 236 and 110 high, the text covers 181 to 291: below the icon, which ends at 174,
    // and inside the 310-high card.
    Theme::Place(*rewardTxt->GetNode(), {0.5f, 0}, {0, 236}, rewardBox);
    panel->RewardTxt = rewardTxt;

    bv::Node* tick = node->CreateChild("Tick");
    // Anchored to the card's top right corner. Its centre lies 34 inside and half its size is 42,
    // so the tick overhangs both edges by 8.
    Theme::Place(*tick, {1, 0}, {-34, 34}, {84, 84});
    Theme::MakePicture(*tick, "ui/tick_active", Theme::Correct);
    tick->SetActive(false);
    panel->Tick = tick;
    return panel;
}

}  // namespace

void Register(bv::Engine& engine) {
    engine.RegisterPrefab(DailyRewardPopUp::Resource, Build);
}

void Build(bv::Node& node) {
    node.transform.Stretch();
    auto* sprites = node.Add<DailyRewardInterface>();
    FillSprites(*sprites);
    auto* controller = node.Add<DailyRewardPopUp>();
    // The controller gets the table directly; both sit on the same node and so live equally long.
    controller->RewardInterface = sprites;

    Theme::Dialog dialog = Theme::MakeDialog(node, "Backdrop", "DAILY REWARDS", kPanelSize, "", nullptr);
    bv::Node& body = *dialog.body;
    // The list is filled in day order, so RewardPanel[0] is day 1; building the days in another
    // order would mix up the rewards.
    for (int day = 1; day <= DailyRewardsData::Days; ++day)
        controller->RewardPanel.push_back(MakeDay(body, day));

    // The button's handler holds a checked reference, so a tap after the popup is gone does
    // nothing.
    bv::Ref<DailyRewardPopUp> self(controller);
    bv::Node* collect = Theme::MakeButton(body, "CollectBtn", "COLLECT", "OnClaimBtnClick",
                                          [self] {
                                              if (DailyRewardPopUp* popUp = self.Get())
                                                  popUp->OnClaimBtnClick();
                                          },
                                          Theme::ButtonStyle::Green, {520, 150});
    // Anchored to the bottom edge with its centre 90 above it, so the button keeps its distance
    // from the bottom if the body's height changes.
    Theme::Place(*collect, {0.5f, 1}, {0, -90}, {520, 150});
    controller->CollectBtn = collect->Get<bv::Button>();
    // MakeDialog put the PopupAnimation on the dialog's root, not on the node that carries the
    // controller.
    controller->popup = dialog.root->Get<PopupAnimation>();
}

}  // namespace DailyRewardsDialog

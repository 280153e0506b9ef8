/*
 * Builds the whole screen in one call under the given root, from the background up to the dialog.
 * Each piece is made by a Theme function or as a bare child node, then positioned with
 * Theme::Place. Values that a game would change while running are fixed here, and the button
 * callbacks are empty, so the screen needs no game state.
 */
#pragma once
// A busy screen made of every Theme piece: a stand-in main menu with counters, a ribbon, panels,
// a progress bar, a clock, buttons and an open dialog over it, plus rotated and faded pictures.
// The render benchmark draws it, and it shows what the theme looks like.
#include "engine/Node.h"
#include "engine/UiComponents.h"
#include "game/screens/Theme.h"

inline void BuildThemeGallery(bv::Node& root) {
    using bv::Vec2;
    Theme::MakeBackground(root);
    bv::Node* top = Theme::Place(*root.CreateChild("TopBar"), {0.5f, 0}, {0, 80}, {1080, 160});
    Theme::Place(*Theme::MakeCounter(*top, "Coins", "ui/coin", "CoinTxt", "1250", Theme::Accent), {0, 0.5f},
                 {200, 0}, {300, 96});
    Theme::Place(*Theme::MakeCounter(*top, "Lives", "ui/heart", "LifeTxt", "10", Theme::Wrong), {0.5f, 0.5f},
                 {0, 0}, {260, 96});
    Theme::Place(*Theme::MakeCounter(*top, "Diamonds", "ui/diamond", "DiamondTxt", "35", Theme::Blue),
                 {1, 0.5f}, {-200, 0}, {300, 96});

    bv::Node* ribbon = Theme::MakeRibbon(root, "TitleRibbon", "BRAINVOY", 820);
    // Passes the ribbon's own size back, so placing it doesn't change what MakeRibbon chose.
    Theme::Place(*ribbon, {0.5f, 0}, {0, 330}, ribbon->transform.sizeDelta);

    bv::Node* card =
        Theme::Place(*Theme::MakePanel(root, "ProgressPanel", {900, 600}), {0.5f, 0}, {0, 760}, {900, 600});
    Theme::Place(
        *Theme::MakeLabel(*card, "ProgressTitle", "Europe - question 4 of 10", Theme::BodySize, {780, 80})
             ->GetNode(),
        {0.5f, 0}, {0, 90}, {780, 80});
    auto* bar = Theme::MakeProgressBar(*card, "Progress", {760, 70});
    Theme::Place(*bar->GetNode(), {0.5f, 0}, {0, 190}, {760, 70});
    // Matches the title above: question 4 of 10 is 0.4.
    bar->SetValue(0.4f);
    auto* clock = Theme::MakeClock(*card, "Clock", "TimerTxt", 220);
    // The clock component sits on a child node, so its parent is the one to place; moving only the
    // child would leave the time text behind.
    Theme::Place(*clock->GetNode()->Parent(), {0.3f, 0}, {0, 390}, {220, 220});
    clock->fillAmount = 0.65f;
    // The name must be the one given to MakeClock, as the result of Find is used directly.
    clock->GetNode()->Parent()->Find("TimerTxt")->Get<bv::Text>()->text = "13";
    bv::Node* flag = Theme::Place(*card->CreateChild("Flag"), {0.7f, 0}, {0, 390}, {240, 160});
    auto* flagImage = flag->Add<bv::Image>();
    // Without the flag picture a blue rectangle takes its place, so there is still a rotated image
    // to draw.
    if (!Theme::UsePicture(*flagImage, "flags/FR"))
        flagImage->color = Theme::Blue;
    flag->transform.rotation = -8;

    const char* labels[] = {"PLAY", "CHALLENGE", "SHOP"};
    Theme::ButtonStyle styles[] = {Theme::ButtonStyle::Orange, Theme::ButtonStyle::Green,
                                   Theme::ButtonStyle::Blue};
    // Rows start 180 apart (1200, 1380, 1560) and are 150 high, which leaves gaps of 30. Labels
    // and styles are paired by index.
    for (int i = 0; i < 3; ++i)
        Theme::Place(*Theme::MakeButton(root, std::string("Button") + labels[i], labels[i], "OnMenu", [] {},
                                        styles[i], {560, 150}),
                     {0.5f, 0}, {0, 1200 + i * 180.f}, {560, 150});

    auto dialog = Theme::MakeDialog(root, "RewardDialog", "DAILY REWARD", {860, 700}, "OnClose", [] {});
    // Shows the panel at full size, whatever scale MakeDialog left it with.
    dialog.panel->transform.scale = {1, 1};
    Theme::Place(*dialog.panel, {0.5f, 0.5f}, {0, 200}, {860, 700});
    auto* rewardText =
        Theme::MakeLabel(*dialog.body, "RewardTxt", "You won 50 coins! Come back tomorrow for more.",
                         Theme::BodySize, {700, 200});
    Theme::Place(*rewardText->GetNode(), {0.5f, 0.3f}, {0, 0}, {700, 200});
    bv::Node* coin = Theme::Place(*dialog.body->CreateChild("CoinIcon"), {0.5f, 0.52f}, {0, 0}, {130, 130});
    auto* coinImage = coin->Add<bv::Image>();
    if (!Theme::UsePicture(*coinImage, "ui/coin"))
        coinImage->shape = bv::Image::Shape::Circle, coinImage->color = Theme::Accent;
    // Set after the fallback, which replaces the whole colour and would undo the fading.
    coinImage->color.a = 0.6f;
    Theme::Place(*Theme::MakeButton(*dialog.body, "ClaimBtn", "CLAIM", "OnClaimBtnClick", [] {},
                                    Theme::ButtonStyle::Green, {420, 130}),
                 {0.5f, 1}, {0, -90}, {420, 130});
}

/*
 * Builds the out-of-lives dialog and connects it to its OutOfLife controller. Register makes Build
 * the builder of the OutOfLife::Resource prefab. Build creates the controller first, so the
 * buttons can call back into it, then lays out the widgets and finally hands them to the
 * controller and to a LifeCountdown on the same node. The controller and the countdown share the
 * one timer label.
 */
#include "game/screens/OutOfLifeDialog.h"

#include <string>

#include "engine/Engine.h"
#include "engine/Node.h"
#include "game/menus/PopupAnimation.h"
#include "game/rewards/LifeCountdown.h"
#include "game/rewards/LifeManager.h"
#include "game/rewards/OutOfLife.h"
#include "game/screens/Theme.h"

namespace OutOfLifeDialog {

void Register(bv::Engine& engine) {
    engine.RegisterPrefab(OutOfLife::Resource, Build);
}

void Build(bv::Node& node) {
    node.transform.Stretch();
    auto* controller = node.Add<OutOfLife>();
    bv::Ref<OutOfLife> self(controller);
    // Turns an action on the dialog into a click callback. The callback holds a Ref and looks the
    // controller up at each click, so a click that arrives after the dialog is gone does nothing.
    auto call = [self](auto action) {
        return [self, action] {
            if (OutOfLife* dialog = self.Get())
                action(*dialog);
        };
    };

    Theme::Dialog dialog = Theme::MakeDialog(node, "Backdrop", "OUT OF LIVES", {900, 1150}, "OnClose",
                                             call([](OutOfLife& d) { d.OnClose(); }));
    bv::Node& body = *dialog.body;

    // The number shown here is the life count at the time of building; the countdown takes the
    // label over below.
    bv::Node* counter = Theme::MakeCounter(body, "LifeCounter", "ui/heart", "LifeAmount",
                                           std::to_string(LifeManager::Life), Theme::Wrong, {300, 110});
    Theme::Place(*counter, {0.5f, 0}, {0, 80}, {300, 110});

    bv::Text* caption =
        Theme::MakeLabel(body, "NextLifeTxt", "Next life in", Theme::BodySize, {760, 70}, Theme::TextLight);
    Theme::Place(*caption->GetNode(), {0.5f, 0}, {0, 195}, {760, 70});
    bv::Text* timer = Theme::MakeLabel(body, "timer", "", Theme::TitleSize, {760, 110}, Theme::Accent);
    Theme::Place(*timer->GetNode(), {0.5f, 0}, {0, 280}, {760, 110});

    // The amount charged comes from the price constant, while the caption and the handler name are
    // fixed text. A change to SmallOfferPrice or BigOfferPrice has to be repeated in both strings
    // of its button.
    bv::Node* small =
        Theme::MakeButton(body, "Coin100Btn", "5 lives - 100 coins", "BuyLifeWithCoin(100)",
                          call([](OutOfLife& d) { d.BuyLifeWithCoin(OutOfLife::SmallOfferPrice); }),
                          Theme::ButtonStyle::Orange, {680, 150});
    Theme::Place(*small, {0.5f, 0}, {0, 520}, {680, 150});
    bv::Node* big = Theme::MakeButton(body, "Coin200Btn", "10 lives - 200 coins", "BuyLifeWithCoin(200)",
                                      call([](OutOfLife& d) { d.BuyLifeWithCoin(OutOfLife::BigOfferPrice); }),
                                      Theme::ButtonStyle::Orange, {680, 150});
    Theme::Place(*big, {0.5f, 0}, {0, 700}, {680, 150});
    bv::Node* video = Theme::MakeButton(body, "VideoBtn", "Watch a video: +1 life", "BuyLifeWithAd",
                                        call([](OutOfLife& d) { d.BuyLifeWithAd(); }),
                                        Theme::ButtonStyle::Green, {680, 150});
    Theme::Place(*video, {0.5f, 0}, {0, 880}, {680, 150});

    controller->timer = timer;
    controller->popup = dialog.root->Get<PopupAnimation>();
    // A widget added to the dialog must also be listed here to be among the controller's
    // popElements.
    controller->popElements = {dialog.close, dialog.title,       small,           big, video,
                               counter,      caption->GetNode(), timer->GetNode()};
    auto* countdown = node.Add<LifeCountdown>();
    countdown->timerText = timer;
    // The dialog's own count follows every change, a life regenerated while it is open included.
    countdown->countText = counter->Find("LifeAmount")->Get<bv::Text>();
    countdown->format = LifeCountdown::Format::Dialog;
    controller->countdown = countdown;
}

}  // namespace OutOfLifeDialog

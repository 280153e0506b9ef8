/*
 * Builds the lucky spin dialog around a DailySpinWheel controller and lays the wheel out from the
 * prize table. Build adds the controller first, because the button handlers refer to it, and then
 * gives it the wheel, pointer, buttons, tickets, collect panel and sounds as they are made. Taps
 * go to the controller through small wrappers that check it still exists. Everything fixed to the
 * wheel is a child of the wheel node and turns with it, while the pointer hangs on the stand and
 * stays in place. Register also connects the spin counter to the main menu.
 */
#include "game/screens/DailySpinDialog.h"

#include <cmath>
#include <string>

#include "engine/AudioSource.h"
#include "engine/Ease.h"
#include "engine/Engine.h"
#include "engine/Node.h"
#include "game/menus/PopupAnimation.h"
#include "game/menus/SoundCheck.h"
#include "game/rewards/DailySpinWheel.h"
#include "game/rewards/SpinWheelManager.h"
#include "game/rewards/SpinWheelPrize.h"
#include "game/rewards/SpinWheelStoper.h"
#include "game/screens/Theme.h"

using bv::Node;
using bv::Vec2;

namespace DailySpinDialog {
namespace {

// The wheel picture is 1024 px wide with the sectors' rim at radius 470 and the pegs at 488; the
// prize pictures sit at 0.68 and the labels at 0.38 of the rim, as in the artwork's own layout.
constexpr float kWheelSize = 760;
// Turns artwork pixels into canvas units: 760 / 1024 is about 0.742, so the rim lies near 349 and
// the pegs near 362. Changing kWheelSize moves both along.
constexpr float kPictureScale = kWheelSize / 1024;
constexpr float kRim = 470 * kPictureScale;
constexpr float kPegRadius = 488 * kPictureScale;
constexpr float kItemSize = 124;
constexpr Vec2 kPointerSize{96, 132};
constexpr float kRadiansPerDegree = 0.017453292519943295f;

// Picks the picture for a prize kind. The return after the switch gives the coin for any value
// outside the listed kinds.
const char* SlotPicture(SpinWheelPrize::Kind kind) {
    switch (kind) {
        case SpinWheelPrize::Kind::Coin:
            return "ui/coin";
        case SpinWheelPrize::Kind::Life:
            return "ui/heart";
        case SpinWheelPrize::Kind::Power2X:
            return "ui/power_2x_active";
        case SpinWheelPrize::Kind::PowerReveal:
            return "ui/power_reveal_active";
        case SpinWheelPrize::Kind::PowerEliminate:
            return "ui/power_eliminate_active";
    }
    return "ui/coin";
}

// A point of the wheel at picture angle `degrees` (clockwise from 12 o'clock), `radius` from its
// centre, as an anchored position (y up).
Vec2 OnWheel(float degrees, float radius) {
    // Sine for x and cosine for y put 0 degrees at the top and turn clockwise: 90 degrees gives
    // {radius, 0}, the right-hand side.
    float a = degrees * kRadiansPerDegree;
    return {radius * std::sin(a), radius * std::cos(a)};
}

// Leaves the anchors at their defaults, unlike Theme::Place with its anchor argument. Positions
// passed here have y growing upwards, while those passed to Place grow downwards.
Node* Centred(Node& parent, const std::string& name, Vec2 position, Vec2 size, float rotation = 0) {
    Node* node = parent.CreateChild(name);
    node->transform.anchoredPosition = position;
    node->transform.sizeDelta = size;
    node->transform.rotation = rotation;
    return node;
}

}  // namespace

void Register(bv::Engine& engine) {
    engine.RegisterPrefab(DailySpinWheel::Resource, Build);
    // With the wheel in the game the hub's spin button shows its counter.
    SpinWheelManager::ConnectMainMenu();
}

void Build(Node& node) {
    node.transform.Stretch();
    auto* controller = node.Add<DailySpinWheel>();
    bv::Ref<DailySpinWheel> self(controller);
    // Makes a button handler from any action that takes the controller. The handler copies both
    // the reference and the action, so it does not depend on Build's local variables after Build
    // returns.
    auto call = [self](auto action) {
        return [self, action] {
            if (DailySpinWheel* dialog = self.Get())
                action(*dialog);
        };
    };

    Theme::Dialog dialog = Theme::MakeDialog(node, "Backdrop", "LUCKY SPIN", {960, 1400}, "OnSpinClose",
                                             call([](DailySpinWheel& d) {
                                                 // Both calls use the same controller, so it has to
                                                 // survive OnSpinClose for ShowInterstitial to
                                                 // follow.
                                                 d.OnSpinClose();
                                                 d.ShowInterstitial();
                                             }));
    Node& body = *dialog.body;
    controller->popup = dialog.root->Get<PopupAnimation>();
    controller->closeButton = dialog.close->Get<bv::Button>();

    // Two tickets in the panel's upper corners, beside the wheel.
    for (auto [name, x] : {std::pair{"LeftTicket", -380.f}, std::pair{"RightTicket", 380.f}}) {
        Node* ticket = Theme::Place(*dialog.panel->CreateChild(name), {0.5f, 0}, {x, 190}, {100, 100});
        Theme::MakePicture(*ticket, "ui/star", Theme::Accent);
        (x < 0 ? controller->leftTicket : controller->rightTicket) = ticket;
    }
    // The tickets were created after the title and the close button. Moving these two to the end
    // brings them to the front again, the close button uppermost.
    dialog.title->SetAsLastSibling();
    dialog.close->SetAsLastSibling();

    Node* stand =
        Theme::Place(*body.CreateChild("WheelStand"), {0.5f, 0}, {0, 470}, {kWheelSize, kWheelSize});
    controller->stand = stand;
    // Hangs on the stand's lower edge and is created before the wheel, so the wheel is drawn over
    // it.
    Node* base = Theme::Place(*stand->CreateChild("StandBase"), {0.5f, 1}, {0, 20}, {320, 90});
    Theme::MakePanel(*base, "Foot", {320, 90}, true);

    Node* wheelNode = Centred(*stand, "Wheel", {0, 0}, {kWheelSize, kWheelSize});
    bv::Image* wheel = Theme::MakePicture(*wheelNode, "ui/wheel", Theme::AccentOrange);
    controller->Wheel = wheel;
    for (const SpinWheelPrize& prize : SpinWheelPrize::Table()) {
        // The sector's middle angle gives both the place and the tilt of its picture and label. A
        // sector from 0 to 60 has its middle at 30, which puts the picture at about {119, 205}
        // from the wheel's centre.
        float mid = (prize.from + prize.to) / 2;
        std::string slot = std::to_string(prize.slot);
        Node* itemNode =
            Centred(*wheelNode, "Item" + slot, OnWheel(mid, kRim * 0.68f), {kItemSize, kItemSize}, mid);
        // The list follows the order of the table, while the node names use the slot number; an
        // index into it is therefore a table position.
        controller->items.emplace_back(Theme::MakePicture(*itemNode, SlotPicture(prize.kind), Theme::Accent));
        bv::Text* label =
            Theme::MakeLabel(*wheelNode, "ItemLabel" + slot, prize.label, Theme::SmallSize + 10, {140, 70});
        // A child of the wheel rather than of the picture, so its distance from the centre is
        // measured directly.
        label->GetNode()->transform.anchoredPosition = OnWheel(mid, kRim * 0.38f);
        label->GetNode()->transform.rotation = mid;
        // Pegs carry no picture: the artwork draws them; they only mark where the pointer ticks.
        Centred(*wheelNode, "Node" + slot, OnWheel(prize.from, kPegRadius), {32, 32});
    }

    // The centre lies at 380 + 66 - 44 = 402 above the wheel's middle, so the tip reaches down to
    // 336. That is inside the peg circle at about 362, so passing pegs meet the pointer.
    Node* pointer = Centred(*stand, "Stopper", {0, kWheelSize / 2 + kPointerSize.y / 2 - 44}, kPointerSize);
    Theme::MakePicture(*pointer, "ui/wheel_pointer", Theme::Wrong);
    auto* stoper = pointer->Add<SpinWheelStoper>();
    stoper->wheel = wheelNode;
    // Copied from the node after it has been placed, so a change to the position above carries
    // over.
    stoper->restPosition = pointer->transform.anchoredPosition;
    controller->stopper = stoper;

    // The three spin buttons share one size and one spot and would cover each other; the
    // controller receives them all so that it can choose which one shows.
    const Vec2 buttonSize{680, 150};
    const Vec2 buttonAt{0, 1010};
    Node* start = Theme::MakeButton(body, "StartBtn", "FREE SPIN", "StartRotation(false)",
                                    call([](DailySpinWheel& d) { d.StartRotation(false); }),
                                    Theme::ButtonStyle::Green, buttonSize);
    Theme::Place(*start, {0.5f, 0}, buttonAt, buttonSize);
    Node* video = Theme::MakeButton(body, "VideoBtn", "WATCH A VIDEO TO SPIN", "StartRotation(true)",
                                    call([](DailySpinWheel& d) { d.StartRotation(true); }),
                                    Theme::ButtonStyle::Blue, buttonSize);
    Theme::Place(*video, {0.5f, 0}, buttonAt, buttonSize);
    // Passes false just like the free spin button: the argument sets apart the video spin alone,
    // so the controller cannot tell a diamond spin from a free one by it.
    Node* diamond = Theme::MakeButton(body, "DiamondBtn", "SPIN FOR 3", "StartRotation(false)",
                                      call([](DailySpinWheel& d) { d.StartRotation(false); }),
                                      Theme::ButtonStyle::Orange, buttonSize);
    Theme::Place(*diamond, {0.5f, 0}, buttonAt, buttonSize);
    // Moves the label left to make room for the gem, which covers 155 to 235 right of the button's
    // middle.
    if (Node* label = diamond->Find("Label"))
        label->transform.anchoredPosition.x = -70;
    Node* gem = Theme::Place(*diamond->CreateChild("DiamondIcon"), {0.5f, 0.5f}, {195, -4}, {80, 80});
    Theme::MakePicture(*gem, "ui/diamond", Theme::Blue);
    controller->startButton = start->Get<bv::Button>();
    controller->videoButton = video->Get<bv::Button>();
    controller->diamondButton = diamond->Get<bv::Button>();

    bv::Text* hint = Theme::MakeLabel(body, "SpinHintTxt", "A free spin every hour", Theme::SmallSize,
                                      {760, 60}, Theme::TextLight);
    Theme::Place(*hint->GetNode(), {0.5f, 0}, {0, 1130}, {760, 60});

    // The collect panel covers the dialog while a prize waits.
    Node* collect = dialog.root->CreateChild("CollectPanel");
    collect->transform.Stretch();
    auto* dim = collect->Add<bv::Image>();
    dim->shape = bv::Image::Shape::Rect;
    dim->color = Theme::Dim;
    // The sheet takes the taps, so the buttons beneath it cannot be pressed while a prize is
    // waiting.
    dim->raycastTarget = true;
    Node* box = Theme::MakePanel(*collect, "CollectBox", {760, 820}, true);
    Node* ribbon = Theme::MakeRibbon(*box, "CollectTitle", "YOU WON", 700, true);
    // Centred on the box's top edge, so half the ribbon stands above it. Passing its own size back
    // keeps the one MakeRibbon chose.
    Theme::Place(*ribbon, {0.5f, 0}, {0, 0}, ribbon->transform.sizeDelta);
    Node* itemNode = Theme::Place(*box->CreateChild("ItemImage"), {0.5f, 0}, {0, 300}, {240, 240});
    // The coin is the starting picture; the controller gets this image and the text below through
    // `item` to show the prize.
    controller->item.image = Theme::MakePicture(*itemNode, "ui/coin", Theme::Accent);
    bv::Text* itemText = Theme::MakeLabel(*box, "ItemTxt", "", Theme::TitleSize, {500, 110}, Theme::Accent);
    Theme::Place(*itemText->GetNode(), {0.5f, 0}, {0, 500}, {500, 110});
    controller->item.text = itemText;
    Node* collectBtn = Theme::MakeButton(*box, "CollectBtn", "COLLECT", "OnCollectBtnClick",
                                         call([](DailySpinWheel& d) { d.OnCollectBtnClick(); }),
                                         Theme::ButtonStyle::Green, {480, 150});
    Theme::Place(*collectBtn, {0.5f, 0}, {0, 680}, {480, 150});
    // Hidden before the PopupAnimation is added, so the component does not start on a visible
    // panel.
    collect->SetActive(false);
    auto* collectPop = collect->Add<PopupAnimation>();
    // Points at the box, not at the dimmed sheet that carries the component.
    collectPop->panel = box;
    controller->CollectPanel = collect;
    controller->collectPopup = collectPop;

    controller->popElements = {dialog.close, dialog.title, start, video, diamond, hint->GetNode()};
    // Maps the progress of a spin from 0 to 1 onto a quick start and a long slowdown: halfway
    // through the time the curve has already reached about 0.94.
    controller->animationCurve = [](float progress) { return bv::Evaluate(bv::Ease::OutQuart, progress); };

    // Each effect source carries its SoundCheck, so the sound switch silences the wheel too.
    Node* spinNode = node.CreateChild("SpinSound");
    auto* spinSound = spinNode->Add<bv::AudioSource>();
    spinSound->clip = "sounds/spin";
    spinNode->Add<SoundCheck>();
    controller->SpinSound = spinSound;
    Node* bonusNode = node.CreateChild("BonusSound");
    auto* bonusSound = bonusNode->Add<bv::AudioSource>();
    bonusSound->clip = "sounds/bonus";
    bonusNode->Add<SoundCheck>();
    controller->BonusSound = bonusSound;
}

}  // namespace DailySpinDialog

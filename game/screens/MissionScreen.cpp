/*
 * Builds the content of the missions page: a column of mission panels, a chest box below it and a
 * star that starts hidden. Register stores the figure designs of the star and the chest. Build
 * creates one MissionManager and gives its address to the panels and the chest box, while the
 * manager's own fields receive those components, so each side can reach the other. A tap on a
 * claim button or on the ready chest goes straight to the component of that box. Only starting
 * states are set here.
 */
#include "game/screens/MissionScreen.h"

#include <string>

#include "engine/Figure.h"
#include "engine/Node.h"
#include "engine/UiComponents.h"
#include "game/rewards/BigRewardMission.h"
#include "game/rewards/DailyMission.h"
#include "game/rewards/MissionManager.h"
#include "game/screens/Theme.h"

using bv::Node;
using bv::Vec2;

namespace MissionScreenUi {
namespace {

// Register stores the designs under these names and the builders ask for them by the same names,
// so both sides have to go through the constants.
constexpr const char* kStarDesign = "MissionStar";
constexpr const char* kChestDesign = "MissionChest";
constexpr int kPanels = 4;
constexpr float kPanelWidth = 880, kPanelHeight = 165, kPanelGap = 12, kListTop = 105;
// One panel and its gap take 165 + 12 = 177, so this is 105 + 4 * 177 + 14 = 827, while the last
// panel ends at 801. A change of kPanels moves the chest box and the star along with the list.
constexpr float kBigRewardTop = kListTop + kPanels * (kPanelHeight + kPanelGap) + 14;

// Puts the picture in the middle of its parent. A caller that wants another spot, as for the star,
// calls Theme::Place again on the image's node.
bv::Image* Picture(Node& parent, const std::string& name, const std::string& picture, Vec2 size,
                   bv::Color fallback) {
    Node* node = Theme::Place(*parent.CreateChild(name), {0.5f, 0.5f}, {0, 0}, size);
    return Theme::MakePicture(*node, picture, fallback);
}

// A dark track with a horizontal fill "Fill" (returned) and the count "BarTxt" over it.
bv::Image* MakeBar(Node& parent, Vec2 anchor, Vec2 at, Vec2 size, bv::Color color, bv::Text*& text) {
    Node* track = Theme::Place(*parent.CreateChild("BarTrack"), anchor, at, size);
    Theme::MakeShape(*track, bv::Image::Shape::RoundedRect, {0, 0, 0, 0.45f}, size.y / 2);
    Node* fillNode = track->CreateChild("Bar");
    // Stretched to the track and then made 8 smaller each way, the fill leaves a dark rim of 4.
    // Its radius shrinks to match: a track 46 high has radius 23, its fill 19.
    fillNode->transform.Stretch();
    fillNode->transform.sizeDelta = {-8, -8};
    bv::Image* fill = Theme::MakeShape(*fillNode, bv::Image::Shape::RoundedRect, color, (size.y - 8) / 2);
    // Progress shows through fillAmount, not through the node's width, so the bar keeps its size
    // while it fills. It starts empty, in step with the "0/0" label.
    fill->fill = bv::Image::Fill::Horizontal;
    fill->fillOrigin = 0;
    fill->fillAmount = 0;
    // The letter size follows the track's height: 46 gives 28 after the cast cuts 28.52, and 60
    // gives 37.
    text = Theme::MakeLabel(*track, "BarTxt", "0/0", static_cast<int>(size.y * 0.62f), size);
    return fill;
}

// The index counts from 0 but the node names from 1. `top` is the panel's centre, not its edge:
// 187.5 for index 0 and 718.5 for index 3.
DailyMission* BuildPanel(Node& list, MissionManager& manager, int index) {
    const float top = kListTop + index * (kPanelHeight + kPanelGap) + kPanelHeight / 2;
    Node* panel = Theme::Place(*list.CreateChild("DailyMission" + std::to_string(index + 1)), {0.5f, 0},
                               {0, top}, {kPanelWidth, kPanelHeight});
    Theme::MakeShape(*panel, bv::Image::Shape::RoundedRect, Theme::Panel, 28);
    auto* mission = panel->Add<DailyMission>();
    mission->MissionManager = &manager;

    // The label and the bar are both centred on x 320 and 580 wide, so they span 30 to 610 and
    // stay clear of the claim button, which starts at 640.
    bv::Text* text = Theme::MakeLabel(*panel, "MissionLabel", "", Theme::SmallSize, {580, 90},
                                      Theme::TextLight, false, bv::Text::Align::Left);
    Theme::Place(*text->GetNode(), {0, 0}, {320, 50}, {580, 84});
    mission->MissionTxt = text;
    bv::Text* barText = nullptr;
    mission->Bar = MakeBar(*panel, {0, 0}, {320, 122}, {580, 46}, Theme::Correct, barText);
    mission->BarTxt = barText;

    // The three looks are placed on this same point, so they would cover one another if more than
    // one were active.
    const Vec2 lookAt{kPanelWidth - 130, kPanelHeight / 2};
    Node* going = Theme::Place(*panel->CreateChild("Mission"), {0, 0}, lookAt, {200, 140});
    Picture(*going, "Tick", "ui/tick_inactive", {110, 110}, Theme::Grey);
    mission->Mission = going;

    // The handler holds a Ref and asks it at the tap, so a tap that comes after the mission is
    // gone does nothing.
    bv::Ref<DailyMission> self(mission);
    Node* claim = Theme::MakeButton(*panel, "MissionReady", "CLAIM", "OnClaimed",
                                    [self] {
                                        if (DailyMission* m = self.Get())
                                            m->OnClaimed();
                                    },
                                    Theme::ButtonStyle::Green, {220, 110});
    Theme::Place(*claim, {0, 0}, lookAt, {220, 110});
    mission->MissionReady = claim;

    Node* done = Theme::Place(*panel->CreateChild("MissionCompleted"), {0, 0}, lookAt, {200, 140});
    Picture(*done, "Tick", "ui/tick_active", {120, 120}, Theme::Correct);
    mission->MissionCompleted = done;

    // A new panel shows none of its looks until one of them is switched on.
    for (Node* look : {going, claim, done})
        look->SetActive(false);
    return mission;
}

// The box is placed by its centre, so 110, half of its height of 220, is added to put its top edge
// at kBigRewardTop.
BigRewardMission* BuildBigReward(Node& content, MissionManager& manager) {
    Node* box = Theme::Place(*content.CreateChild("BigRewardMission"), {0.5f, 0}, {0, kBigRewardTop + 110},
                             {kPanelWidth, 220});
    Theme::MakeShape(*box, bv::Image::Shape::RoundedRect, Theme::Panel, 28);
    auto* big = box->Add<BigRewardMission>();
    big->MissionManager = &manager;

    bv::Text* caption = Theme::MakeLabel(*box, "BigRewardTxt", "DAILY CHEST", Theme::BodySize, {560, 70},
                                         Theme::Accent, true, bv::Text::Align::Left);
    Theme::Place(*caption->GetNode(), {0, 0}, {320, 60}, {560, 70});
    bv::Text* barText = nullptr;
    big->Bar = MakeBar(*box, {0, 0}, {320, 150}, {560, 60}, Theme::Accent, barText);
    big->BarTxt = barText;

    Node* holder =
        Theme::Place(*box->CreateChild("ChestHolder"), {0, 0}, {kPanelWidth - 140, 110}, {220, 220});
    // The closed and the ready chest share one holder and stand in for each other. The closed one
    // starts visible and the ready one hidden; the component keeps the first as a node and the
    // second as a figure.
    big->Chest =
        Picture(*holder, "ClosedChest", "ui/chest_closed", {190, 190}, Theme::AccentOrange)->GetNode();
    bv::Image* ready = Picture(*holder, "ReadyChest", "ui/chest_ready", {200, 200}, Theme::Accent);
    // The button gets its taps through this picture, so the picture has to be a raycast target.
    ready->raycastTarget = true;
    auto* figure = ready->GetNode()->Add<bv::Figure>();
    figure->SetDesign(kChestDesign);
    bv::Ref<BigRewardMission> self(big);
    ready->GetNode()->Add<bv::Button>()->SetHandler("ClaimReward", [self] {
        if (BigRewardMission* b = self.Get())
            b->ClaimReward();
    });
    ready->GetNode()->SetActive(false);
    big->ReadyChest = figure;
    return big;
}

}  // namespace

void Register() {
    bv::FigureDesign star;
    // All three skin names lead to the same picture, so the choice of skin does not change the
    // star's look.
    for (const char* skin : {"4", "5", "6"})
        star.skins[skin] = "ui/star";
    // Pops up over the claimed panel and flies down into the big-reward bar (offsets: y up).
    star.clips["animation"] = {1.2,
                               {{0.0, {0, 0}, {0.2f, 0.2f}, 0, 1},
                                {0.3, {0, 60}, {1.4f, 1.4f}, -15, 1},
                                {0.6, {0, 60}, {1.2f, 1.2f}, 15, 1},
                                {1.1, {0, -420}, {0.6f, 0.6f}, 0, 1},
                                {1.2, {0, -420}, {0.3f, 0.3f}, 0, 0}}};
    bv::Figure::RegisterDesign(kStarDesign, std::move(star));

    bv::FigureDesign chest;
    chest.skins["ready"] = "ui/chest_ready";
    // The first and last keys are equal, so the clip can repeat without a jump.
    chest.clips["animation"] = {1.0,
                                {{0.0, {0, 0}, {1, 1}, 0, 1},
                                 {0.25, {0, 10}, {1.08f, 1.08f}, -5, 1},
                                 {0.5, {0, 0}, {1, 1}, 0, 1},
                                 {0.75, {0, 10}, {1.08f, 1.08f}, 5, 1},
                                 {1.0, {0, 0}, {1, 1}, 0, 1}}};
    bv::Figure::RegisterDesign(kChestDesign, std::move(chest));
}

void Build(Node& content) {
    Node* page = content.CreateChild("MissionManager");
    page->transform.Stretch();
    auto* manager = page->Add<MissionManager>();

    Node* list = page->CreateChild("MissionList");
    list->transform.Stretch();
    // The panels are added in index order, so DailyMissions[0] is the top panel "DailyMission1".
    for (int i = 0; i < kPanels; ++i)
        manager->DailyMissions.push_back(BuildPanel(*list, *manager, i));
    manager->BigReward = BuildBigReward(*page, *manager);

    bv::Image* star = Picture(*page, "StarAnimation", "ui/star", {150, 150}, Theme::Accent);
    // The star rests at 827 - 260 = 567 from the top. Its clip drops it by 420 to 987, close to
    // the centre of the chest's bar at 827 + 150 = 977, so these numbers have to change together.
    Theme::Place(*star->GetNode(), {0.5f, 0}, {0, kBigRewardTop - 260}, {150, 150});
    auto* figure = star->GetNode()->Add<bv::Figure>();
    figure->SetDesign(kStarDesign);
    star->GetNode()->SetActive(false);
    manager->StarAnimation = figure;
}

}  // namespace MissionScreenUi

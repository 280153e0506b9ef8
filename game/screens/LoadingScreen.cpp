/*
 * Builds the loading screen in one pass and leaves its running to LoadingManager. Register makes
 * the screen available under its scene name; when Build runs, it creates the manager before the
 * panels, because their builders write parts straight into it. All three mode panels are built,
 * whichever mode is chosen, and each adds its moving parts to the one shared FlyInParts list in
 * build order, so the list holds parts of the unselected panels too. GameManager may be absent:
 * the screen is then built for classic mode with the default flag.
 */
#include "game/screens/LoadingScreen.h"

#include <cmath>
#include <string>
#include <vector>

#include "engine/Ease.h"
#include "engine/Figure.h"
#include "engine/Node.h"
#include "engine/Random.h"
#include "engine/Tweens.h"
#include "engine/UiComponents.h"
#include "game/core/GameManager.h"
#include "game/quiz/LoadingManager.h"
#include "game/screens/SceneScreens.h"
#include "game/screens/Theme.h"

using bv::Node;
using bv::Vec2;

namespace LoadingScreenUi {
namespace {

const std::vector<std::string> kTips{
    "Canberra, not Sydney, is the capital of Australia.",
    "Africa has 54 countries, more than any other continent.",
    "Russia stretches across eleven time zones.",
    "Lake Baikal in Siberia is the deepest lake on Earth.",
    "Vatican City is the smallest country in the world.",
    "Greenland is the largest island on Earth.",
    "The Amazon carries more water than any other river.",
    "Mount Everest stands on the border of Nepal and China.",
    "Chile is more than 4,000 km long and rarely wider than 350 km.",
    "Mongolia is the most thinly populated country on Earth.",
};

// The six continents of the race, by map skin, around the clock.
const char* const kRaceMaps[] = {"europe", "asia", "oceania", "south-america", "africa", "north-america"};

// Shows the named picture with its proportions kept or, when Theme::UsePicture returns false, a
// plain shape in the fallback colour. The fallback is set only in that case, so it does not tint a
// picture that was found. The image takes no taps.
bv::Image* Picture(Node& node, const std::string& name, bv::Color fallback, bv::Image::Shape shape) {
    auto* image = node.Add<bv::Image>();
    image->raycastTarget = false;
    image->preserveAspect = true;
    if (!Theme::UsePicture(*image, name)) {
        image->shape = shape;
        image->color = fallback;
    }
    return image;
}

bv::Image* Disc(Node& node, bv::Color color) {
    auto* image = node.Add<bv::Image>();
    image->shape = bv::Image::Shape::Circle;
    image->color = color;
    image->raycastTarget = false;
    return image;
}

// The passport booklet: a dark red cover with a gilt frame, the picture and its title.
Node* BuildPassport(Node& parent, LoadingManager& manager) {
    Node* card = Theme::Place(*parent.CreateChild("Passport"), {0.5f, 0.5f}, {300, 280}, {300, 400});
    card->transform.rotation = 8;
    auto* border = card->Add<bv::Image>();
    border->shape = bv::Image::Shape::RoundedRect;
    border->cornerRadius = 26;
    border->color = Theme::Outline;
    border->raycastTarget = false;
    Node* cover = card->CreateChild("Cover");
    cover->transform.Stretch();
    // Stretched to the card, the cover is then made 14 smaller, so 7 of the border shows on each
    // side: 300 x 400 gives 286 x 386. The picture in the frame below gets its gilt ring, 8 wide,
    // by the same means.
    cover->transform.sizeDelta = {-14, -14};
    auto* coverImage = cover->Add<bv::Image>();
    coverImage->shape = bv::Image::Shape::RoundedRect;
    coverImage->cornerRadius = 20;
    coverImage->color = {0.55f, 0.11f, 0.22f, 1};
    coverImage->raycastTarget = false;

    Theme::MakeLabel(*cover, "PassportTitle", "PASSPORT", Theme::SmallSize, {250, 56}, Theme::Accent, false)
        ->GetNode()
        ->transform.anchoredPosition = {0, 140};
    Node* frame = Theme::Place(*cover->CreateChild("Frame"), {0.5f, 0.5f}, {0, 10}, {220, 220});
    Disc(*frame, Theme::Accent);
    Node* picture = frame->CreateChild("PassportImg");
    picture->transform.Stretch();
    picture->transform.sizeDelta = {-16, -16};
    // The default stays when there is no GameManager or the player has no country code; the code
    // is read only after both checks.
    std::string flag = "flags/US";
    if (GameManager::instance && GameManager::instance->Player.CountryCode)
        flag = "flags/" + *GameManager::instance->Player.CountryCode;
    manager.PassportImg = Picture(*picture, flag, Theme::PanelLight, bv::Image::Shape::Circle);
    Theme::MakeLabel(*cover, "PassportName", "BRAINVOY", Theme::SmallSize - 10, {250, 44}, Theme::Accent,
                     false)
        ->GetNode()
        ->transform.anchoredPosition = {0, -150};
    return card;
}

// `shown`: the panel of the mode being loaded. The others stay hidden for the whole screen, so
// their maps (640 x 640 each) are not decoded; their discs keep the plain colour.
Node* BuildClassicPanel(Node& area, LoadingManager& manager, bool shown) {
    Node* panel = area.CreateChild("CM_MapPanel");
    panel->transform.Stretch();
    Node* ribbon = Theme::MakeRibbon(*panel, "CM_Title", "CLASSIC MODE", 820);
    Theme::Place(*ribbon, {0.5f, 0}, {0, 70}, ribbon->transform.sizeDelta);

    Node* mapFrame = Theme::Place(*panel->CreateChild("MapFrame"), {0.5f, 0.5f}, {-40, 60}, {700, 700});
    Disc(*mapFrame, {1, 1, 1, 0.08f});
    Node* map = mapFrame->CreateChild("Map");
    map->transform.Stretch();
    map->transform.sizeDelta = {-60, -60};
    Picture(*map, shown ? "maps/europe" : "", Theme::Blue, bv::Image::Shape::Circle);
    // The figure sits on the node that already has the picture. The design name must be the one
    // Register uses, and the manager reaches the map's skins and clip through this pointer.
    auto* figure = map->Add<bv::Figure>();
    figure->SetDesign("LoadingMap");
    manager.Map = figure;

    Node* passport = BuildPassport(*panel, manager);
    manager.FlyInParts.push_back(mapFrame);
    manager.FlyInParts.push_back(passport);
    return panel;
}

Node* BuildRacePanel(Node& area, LoadingManager& manager, bool shown) {
    Node* panel = area.CreateChild("RAT_MapPanel");
    panel->transform.Stretch();
    Node* ribbon = Theme::MakeRibbon(*panel, "RAT_Title", "RACE AGAINST TIME", 860, true);
    Theme::Place(*ribbon, {0.5f, 0}, {0, 70}, ribbon->transform.sizeDelta);

    Node* ring = Theme::Place(*panel->CreateChild("Continents"), {0.5f, 0.5f}, {0, 60}, {760, 760});
    for (int i = 0; i < 6; ++i) {
        // Starts at -90 degrees, which is the top because y runs down here, and goes clockwise;
        // six maps in steps of 60 close the circle. The second map is at -30 degrees: x = 290 *
        // 0.866 = 251, y = 290 * -0.5 = -145, to the upper right. Neighbours are 290 apart, which
        // leaves 70 between maps of 220.
        float angle = (-90.f + 60.f * i) * 3.14159265f / 180.f;
        Vec2 spot{290 * std::cos(angle), 290 * std::sin(angle)};
        Node* map = Theme::Place(*ring->CreateChild(std::string("Map_") + kRaceMaps[i]), {0.5f, 0.5f}, spot,
                                 {220, 220});
        Picture(*map, shown ? std::string("maps/") + kRaceMaps[i] : "", Theme::Blue,
                bv::Image::Shape::Circle);
        manager.FlyInParts.push_back(map);
    }
    Node* clockSpot = Theme::Place(*ring->CreateChild("ClockSpot"), {0.5f, 0.5f}, {0, 0}, {300, 300});
    bv::Image* fill = Theme::MakeClock(*clockSpot, "RAT_Clock", "RAT_TimeTxt", 300);
    fill->fillAmount = 1;
    // Looked up by the name just given to MakeClock, so the two must match. The full ring and the
    // 45 are a still picture; nothing here counts down.
    if (auto* seconds = clockSpot->Find("RAT_TimeTxt")->Get<bv::Text>())
        seconds->text = "45";
    // One way takes 0.8 seconds, so a beat to 1.06 and back takes 1.6, and it repeats without end.
    // The pulse is put on the fill's parent, while clockSpot is the node listed to fly in.
    bv::Tweens::Scale(*fill->GetNode()->Parent(), 1.06f, 0.8)
        .SetEase(bv::Ease::InOutSine)
        .SetLoops(-1, bv::LoopType::Yoyo);
    manager.FlyInParts.push_back(clockSpot);
    return panel;
}

Node* BuildMatchPanel(Node& area, LoadingManager& manager) {
    Node* panel = area.CreateChild("MP_MapPanel");
    panel->transform.Stretch();
    Node* ribbon = Theme::MakeRibbon(*panel, "MP_Title", "ONE AGAINST ONE", 820);
    Theme::Place(*ribbon, {0.5f, 0}, {0, 70}, ribbon->transform.sizeDelta);

    struct Side {
        const char* name;
        float x;
        const char* picture;
    };
    for (const Side& side :
         {Side{"Player1", -250, "DummyPics/player01"}, Side{"Player2", 250, "DummyPics/player02"}}) {
        Node* frame = Theme::Place(*panel->CreateChild(side.name), {0.5f, 0.5f}, {side.x, 60}, {340, 340});
        Disc(*frame, Theme::Outline);
        Node* face = frame->CreateChild("Pic");
        face->transform.Stretch();
        face->transform.sizeDelta = {-20, -20};
        Picture(*face, side.picture, Theme::PanelLight, bv::Image::Shape::Circle);
        manager.FlyInParts.push_back(frame);
    }
    bv::Text* versus =
        Theme::MakeLabel(*panel, "VersusTxt", "VS", Theme::TitleSize + 20, {220, 160}, Theme::Accent);
    // anchoredPosition counts y upwards and Theme::Place downwards, so -60 here is the same height
    // as the players' 60. The label is 220 wide over a gap of 160 between the discs, and coming
    // after them it lies on top.
    versus->GetNode()->transform.anchoredPosition = {0, -60};
    manager.FlyInParts.push_back(versus->GetNode());
    return panel;
}

void BuildInfoDialog(Node& canvas, LoadingManager& manager) {
    // One handler serves both ways out, the dialog's own button and MAIN MENU. It holds the
    // manager by reference, so the manager must live as long as these buttons; both are under the
    // same canvas.
    auto quit = [&manager] { manager.QuitGame(); };
    Theme::Dialog dialog = Theme::MakeDialog(canvas, "InfoDialog", "OOPS!", {900, 700}, "QuitGame", quit);
    manager.InfoTxt =
        Theme::MakeLabel(*dialog.body, "InfoTxt", "", Theme::BodySize, {780, 300}, Theme::TextLight);
    manager.InfoTxt->GetNode()->transform.anchoredPosition = {0, 70};
    Theme::MakeButton(*dialog.body, "QuitBtn", "MAIN MENU", "QuitGame", quit, Theme::ButtonStyle::Orange,
                      {520, 150})
        ->transform.anchoredPosition = {0, -170};
    dialog.root->SetActive(false);
    manager.InfoDialog = dialog.root;
}

}  // namespace

void Build(Node& canvas) {
    Theme::MakeBackground(canvas);
    auto* manager = canvas.CreateChild("LoadingManager")->Add<LoadingManager>();
    if (GameManager::instance)
        manager->Continents = GameManager::instance->QuizContinent;

    // The map area hangs from the top and spans 80 to 1200. The parts below it are anchored to the
    // bottom instead, so on a taller screen the extra height opens between the map and the
    // category.
    Node* area = Theme::Place(*canvas.CreateChild("MapArea"), {0.5f, 0}, {0, 640}, {1080, 1120});
    const GameType mode =
        GameManager::instance ? GameManager::instance->SelectedGameType : GameType::ClassicMode;
    manager->CM_MapPanel = BuildClassicPanel(*area, *manager, mode == GameType::ClassicMode);
    manager->RAT_MapPanel = BuildRacePanel(*area, *manager, mode == GameType::RaceAgainstTime);
    manager->MP_MapPanel = BuildMatchPanel(*area, *manager);

    bv::Text* category =
        Theme::MakeLabel(canvas, "CategoryTxt", "", Theme::HeadingSize, {900, 100}, Theme::Accent);
    // Measured up from the bottom edge, the tip takes 85 to 335, the progress block 370 to 570 and
    // the category 590 to 690; a change in one height must fit these gaps of 35 and 20.
    Theme::Place(*category->GetNode(), {0.5f, 1}, {0, -640}, {900, 100});
    manager->CategoryTxt = category;
    manager->FlyInParts.push_back(category->GetNode());

    Node* progress = Theme::Place(*canvas.CreateChild("Progress"), {0.5f, 1}, {0, -470}, {900, 200});
    bv::Text* label =
        Theme::MakeLabel(*progress, "LoadingTxt", "Packing your questions...", Theme::SmallSize, {860, 64});
    label->GetNode()->transform.anchoredPosition = {0, -50};
    bv::Slider* slider = Theme::MakeProgressBar(*progress, "LoadingSlider", {820, 72}, Theme::Accent);
    slider->GetNode()->transform.anchoredPosition = {0, 40};
    manager->LoadingSlider = slider;
    manager->FlyInParts.push_back(progress);

    Node* tip = Theme::MakePanel(canvas, "TipPanel", {920, 250});
    Theme::Place(*tip, {0.5f, 1}, {0, -210}, {920, 250});
    Theme::MakeLabel(*tip, "TipTitle", "DID YOU KNOW?", Theme::SmallSize, {820, 56}, Theme::Accent)
        ->GetNode()
        ->transform.anchoredPosition = {0, 70};
    Theme::MakeLabel(*tip, "TipTxt", kTips[bv::Random::Range(0, static_cast<int>(kTips.size()))],
                     Theme::SmallSize, {820, 130}, Theme::TextLight, false)
        ->GetNode()
        ->transform.anchoredPosition = {0, -30};
    manager->FlyInParts.push_back(tip);

    BuildInfoDialog(canvas, *manager);
}

void Register() {
    // Each skin bears the plain map name and points to that map's picture. In the clip, the width
    // goes from 0.06 at the start to 1.06 at 0.32 and to 1 at 0.5, which is also the clip's
    // length, so a new length needs its last key moved as well.
    bv::FigureDesign design;
    for (const char* skin : kRaceMaps)
        design.skins[skin] = std::string("maps/") + skin;
    // The map unfolds from a narrow strip, overshoots a little and settles.
    design.clips["folding"] = bv::FigureClip{
        0.5,
        {{0, {0, 0}, {0.06f, 1}, -6, 0.4f}, {0.32, {0, 0}, {1.06f, 1}, 2, 1}, {0.5, {0, 0}, {1, 1}, 0, 1}}};
    bv::Figure::RegisterDesign("LoadingMap", std::move(design));
    SceneScreens::Set("06_Loading", Build);
}

}  // namespace LoadingScreenUi

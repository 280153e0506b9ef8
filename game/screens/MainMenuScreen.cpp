/*
 * Lays out the hub between games as a tree of nodes and hands the parts that change at run time to
 * the managers that drive them. The home page is built first among the manager's users, because it
 * creates the MainMenuManager whose fields the chest, the timed buttons, the top bar and the mode
 * chooser then fill in. The bottom bar looks its pages up by name, so it is built after them, and
 * the chooser comes last so that it lies over the rest. Clicks travel back through checked
 * references to the managers. Register ties the builder, its figures and a scripted swipe to the
 * program at start-up.
 */
#include "game/screens/MainMenuScreen.h"

#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/Figure.h"
#include "engine/Node.h"
#include "engine/Touches.h"
#include "engine/UiComponents.h"
#include "game/automation/ScriptRunner.h"
#include "game/core/GameManager.h"
#include "game/leaderboard/LeaderboardManager.h"
#include "game/menus/BottomMenuManager.h"
#include "game/menus/HomeScreenAnimation.h"
#include "game/menus/MainMenuManager.h"
#include "game/menus/MainMenuTransition.h"
#include "game/menus/ModeSelectAnimation.h"
#include "game/menus/Settings.h"
#include "game/menus/TopMenuManager.h"
#include "game/rewards/LifeManager.h"
#include "game/screens/CategoryScreen.h"
#include "game/screens/LeaderboardScreen.h"
#include "game/screens/MissionScreen.h"
#include "game/screens/SceneScreens.h"
#include "game/screens/ShopScreen.h"
#include "game/screens/Theme.h"

using bv::Node;
using bv::Vec2;

namespace MainMenuScreenUi {
namespace {

// Each of these names is used twice: RegisterFigures stores a design under it, and a builder below
// asks for that design with SetDesign. Both sides must use the same constant, or the figure has no
// design to play.
constexpr const char* kSpinFigure = "MainMenuSpinWheel";
constexpr const char* kMiniGameFigure = "MainMenuMiniGame";
constexpr const char* kChestFigure = "MainMenuChest";
constexpr const char* kStarFigure = "MainMenuChestStar";

// Where the star counter and the chest sit on the home page (canvas pixels, y down).
constexpr Vec2 kChestAt{-360, 640};
// The star clip derives its climb from the distance between these two points, 920 - 640 = 280, so
// moving either one vertically keeps the flight's height right. The clip's sideways drift of 40 is
// a fixed number and does not follow.
constexpr Vec2 kStarAt{-360, 920};

// A picture node, or a drawn disc of `fallback` when the picture is missing.
bv::Image* Picture(Node& parent, const std::string& name, const std::string& picture, Vec2 size,
                   bv::Color fallback = Theme::PanelLight) {
    // Starts centred in the parent. Callers that want the picture elsewhere place the returned
    // image's node again or change its anchoredPosition.
    Node* node = Theme::Place(*parent.CreateChild(name), {0.5f, 0.5f}, {0, 0}, size);
    return Theme::MakePicture(*node, picture, fallback);
}

// A short text on its own dark pill: the chest, spin and mini-game captions.
bv::Text* Pill(Node& parent, const std::string& textName, Vec2 at, Vec2 size) {
    // The font follows the pill's height: a height of 70 gives 38.5, cut to 38. The text starts
    // blank and is left for the manager to fill.
    bv::Text* text = Theme::MakeLabel(parent, textName, "", static_cast<int>(size.y * 0.55f), size);
    Theme::Place(*text->GetNode(), {0.5f, 0}, at, size);
    // The dark shape goes on the text's own node, so hiding or moving that node takes the pill
    // with it. A radius of half the height makes the ends full half circles.
    Theme::MakeShape(*text->GetNode(), bv::Image::Shape::RoundedRect, {0, 0, 0, 0.45f}, size.y / 2);
    return text;
}

using MenuCall = void (*)(MainMenuManager&);
// Turns a captureless lambda into a click handler for the menu. The reference is looked up at the
// moment of the click and not when the button is built, so a click that finds no menu does
// nothing.
std::function<void()> Call(bv::Ref<MainMenuManager> menu, MenuCall call) {
    return [menu, call] {
        if (MainMenuManager* m = menu.Get())
            call(*m);
    };
}

// A round button on the home page: a soft disc behind its picture and a caption over its foot.
Node* HomeButton(Node& page, const std::string& name, const std::string& handler,
                 std::function<void()> onClick, Vec2 at, const std::string& caption) {
    // Callers add their pictures to the returned node after the caption already exists, which
    // would put the caption beneath them. They therefore fetch the child named "Caption" and make
    // it the last sibling once their pictures are in.
    Node* button = Theme::Place(*page.CreateChild(name), {0.5f, 0}, at, {250, 250});
    Theme::MakeShape(*button, bv::Image::Shape::Circle, {1, 1, 1, 0.10f}, 0, true);
    button->Add<bv::Button>()->SetHandler(handler, std::move(onClick));
    // Offsets written straight to the transform count upwards, while those given to Theme::Place
    // count downwards. Here -112 is near the foot: the button reaches 125 below its centre, so the
    // caption's middle is 13 above the lower edge.
    Theme::MakeLabel(*button, "Caption", caption, Theme::SmallSize, {260, 56}, Theme::Accent)
        ->GetNode()
        ->transform.anchoredPosition = {0, -112};
    return button;
}

// Needs a finished MainMenuManager, because it stores the player, coin and diamond parts in it.
// The lives and their countdown go to a separate TopMenuManager that sits on the bar itself.
void BuildTopBar(Node& canvas, MainMenuManager& menu) {
    // Below the banner strip at the top of the screen.
    Node* bar = Theme::Place(*canvas.CreateChild("TopBar"), {0.5f, 0}, {0, 320}, {1080, 300});
    bv::Ref<MainMenuManager> self(&menu);

    // Made before the portrait because MakePortrait takes this text as an argument. It is then
    // placed to the right of the picture: the portrait ends at x = 155 and the name box starts at
    // 460 - 280 = 180.
    menu.PlayerNameTxt = Theme::MakeLabel(*bar, "PlayerNameTxt", "", Theme::BodySize, {560, 80},
                                          Theme::TextLight, true, bv::Text::Align::Left);
    Theme::Place(*menu.PlayerNameTxt->GetNode(), {0, 0}, {460, 70}, {560, 80});
    // Keeps a long name on one line instead of letting it break and grow downwards into the
    // counters.
    menu.PlayerNameTxt->wrap = false;
    Theme::Portrait portrait = Theme::MakePortrait(*bar, "Portrait", 120, menu.PlayerNameTxt.Get(),
                                                   "PlayerInitialTxt", "PlayerPicture");
    Theme::Place(*portrait.root, {0, 0}, {95, 70}, {120, 120});
    menu.PlayerInitialTxt = portrait.initial;
    menu.PlayerPicture = portrait.picture;

    Node* signOut = Theme::MakeButton(*bar, "SignOutBtn", "SIGN OUT", "SignOut",
                                      Call(self, [](MainMenuManager& m) { m.SignOut(); }),
                                      Theme::ButtonStyle::Grey, {230, 84});
    Theme::Place(*signOut, {1, 0}, {-140, 70}, {230, 84});
    // Holds a reference to the canvas and not a plain pointer, since the handler outlives this
    // function. The settings panel is opened on that canvas, so it is not tied to the bar's own
    // area.
    auto openSettings = [canvasRef = bv::Ref<Node>(&canvas)] {
        if (Node* c = canvasRef.Get())
            Settings::Open(*c);
    };
    Node* settings = Theme::MakeIconButton(*bar, "SettingsBtn", "ui/settings", "OpenSettings", openSettings,
                                           "\u2699", {96, 96});
    Theme::Place(*settings, {1, 0}, {-320, 70}, {96, 96});

    struct Counter {
        const char* name;
        const char* icon;
        const char* text;
        bv::Color color;
        float x;
    };
    // The order matters: texts is filled in the same order and read by position below, with 0 for
    // lives, 1 for coins and 2 for diamonds. A counter inserted in front of another shifts those
    // positions.
    const Counter counters[] = {{"LifeCounter", "ui/heart", "LifeTxt", Theme::Wrong, -350},
                                {"CoinCounter", "ui/coin", "CoinTxt", Theme::Accent, 0},
                                {"DiamondCounter", "ui/diamond", "DiamondTxt", Theme::Blue, 350}};
    std::vector<bv::Text*> texts;
    for (const Counter& c : counters) {
        Node* counter = Theme::MakeCounter(*bar, c.name, c.icon, c.text, "", c.color, {300, 96});
        Theme::Place(*counter, {0.5f, 0}, {c.x, 190}, {300, 96});
        // Relies on MakeCounter naming the text node with the name passed to it, so that the text
        // can be found again under the counter.
        texts.push_back(counter->Find(c.text)->Get<bv::Text>());
    }
    bv::Text* timer =
        Theme::MakeLabel(*bar, "NextLifeTimerTxt", "", Theme::SmallSize - 4, {300, 50}, Theme::TextLight);
    // Tucked under the life counter. That counter is centred at 190 and 96 high, so it ends at
    // 238, and this 50 high line centred at 268 starts at 243.
    Theme::Place(*timer->GetNode(), {0.5f, 0}, {-330, 268}, {240, 50});

    menu.CoinTxt = texts[1];
    menu.DiamondTxt = texts[2];
    auto* lives = bar->Add<TopMenuManager>();
    lives->LifeTxt = texts[0];
    lives->NextLifeTimerTxt = timer;
}

// The closed chest and the ready figure have the same size and place, so one can replace the other
// without a jump. The figure starts hidden, and both are handed to the manager.
void BuildHomeChest(Node& page, MainMenuManager& menu) {
    bv::Ref<MainMenuManager> self(&menu);
    Node* chest =
        HomeButton(page, "ChestBtn", "ClaimChestReward",
                   Call(self, [](MainMenuManager& m) { m.ClaimChestReward(); }), kChestAt, "STAR CHEST");
    menu.ChestIcon =
        Picture(*chest, "ChestIcon", "ui/chest_closed", {210, 210}, Theme::AccentOrange)->GetNode();
    bv::Image* ready = Picture(*chest, "ChestFigure", "ui/chest_ready", {210, 210}, Theme::Accent);
    auto* readyFigure = ready->GetNode()->Add<bv::Figure>();
    readyFigure->SetDesign(kChestFigure);
    ready->GetNode()->SetActive(false);
    menu.ChestFigure = readyFigure;
    // The two chest pictures were added after the caption, so it has to be moved to the end to be
    // drawn over them.
    chest->Find("Caption")->SetAsLastSibling();
    // A child of the page and not of the button, so its position is in page pixels: 640 + 170 =
    // 810. The button ends at 640 + 125 = 765 and the 70 high pill starts at 775.
    menu.ChestTxt = Pill(page, "ChestTxt", {kChestAt.x, kChestAt.y + 170}, {220, 70});

    Node* stars = Theme::Place(*page.CreateChild("StarCounter"), {0.5f, 0}, kStarAt, {220, 86});
    Theme::MakeShape(*stars, bv::Image::Shape::RoundedRect, {0, 0, 0, 0.35f}, 43);
    bv::Image* star = Picture(*stars, "StarIcon", "ui/star", {100, 100}, Theme::Accent);
    Theme::Place(*star->GetNode(), {0, 0.5f}, {40, 0}, {100, 100});
    // The manager gets the icon's node and, below, the count's text, which shows 0 until something
    // sets it.
    menu.StarIcon = star->GetNode();
    bv::Text* count = Theme::MakeLabel(*stars, "StarTxt", "0", Theme::BodySize, {110, 80});
    count->GetNode()->transform.anchoredPosition = {40, 0};
    menu.StarTxt = count;

    // The stars fly from the counter up into the chest.
    bv::Image* flying = Picture(page, "ChestStar", "ui/star", {90, 90}, Theme::Accent);
    // Also a child of the page, since its flight leaves the counter. It starts 40 left of the
    // counter's middle, at x = -400, and the clip's drift of 40 brings it to -360, the chest's own
    // x.
    Theme::Place(*flying->GetNode(), {0.5f, 0}, {kStarAt.x - 40, kStarAt.y}, {90, 90});
    auto* flyingFigure = flying->GetNode()->Add<bv::Figure>();
    flyingFigure->SetDesign(kStarFigure);
    flying->GetNode()->SetActive(false);
    menu.ChestStar = flyingFigure;
}

// Spin and card game follow one pattern: a still picture, a hidden figure over it and a timer pill
// 170 below the button's middle (640 to 810, 1000 to 1170). The manager receives the three parts
// of each.
void BuildTimedButtons(Node& page, MainMenuManager& menu) {
    bv::Ref<MainMenuManager> self(&menu);
    Node* spin =
        HomeButton(page, "SpinWheelBtn", "OpenSpinWheel",
                   Call(self, [](MainMenuManager& m) { m.OpenSpinWheel(); }), {360, 640}, "LUCKY SPIN");
    menu.SpinWheelIcon = Picture(*spin, "SpinWheelIcon", "ui/wheel", {210, 210}, Theme::AccentOrange);
    bv::Image* wheel = Picture(*spin, "SpinWheelFigure", "ui/wheel", {210, 210}, Theme::AccentOrange);
    auto* wheelFigure = wheel->GetNode()->Add<bv::Figure>();
    wheelFigure->SetDesign(kSpinFigure);
    wheel->GetNode()->SetActive(false);
    menu.SpinWheelFigure = wheelFigure;
    // Hangs on the button and not on the wheel's node, so it stays still while the wheel figure
    // turns. The wheel is 210 across, so an offset of 105 upwards centres the pointer on its rim.
    Picture(*spin, "Pointer", "ui/wheel_pointer", {50, 68}, Theme::Wrong)
        ->GetNode()
        ->transform.anchoredPosition = {0, 105};
    spin->Find("Caption")->SetAsLastSibling();
    menu.SpinWheelTimerTxt = Pill(page, "SpinWheelTimerTxt", {360, 810}, {240, 70});

    Node* cards =
        HomeButton(page, "MiniGameBtn", "OpenMiniGame",
                   Call(self, [](MainMenuManager& m) { m.OpenMiniGame(); }), {360, 1000}, "CARD GAME");
    bv::Image* back = Picture(*cards, "MiniGameIcon", "ui/card_back", {120, 168}, Theme::Blue);
    // The back and the front are shifted 34 to either side and tilted opposite ways, which fans
    // them out like a held hand. The front is added second and so overlaps the back.
    back->GetNode()->transform.anchoredPosition = {-34, 8};
    back->GetNode()->transform.rotation = -12;
    menu.MiniGameIcon = back;
    bv::Image* front = Picture(*cards, "MiniGameFigure", "ui/card_front_gold", {120, 168}, Theme::Accent);
    front->GetNode()->transform.anchoredPosition = {34, 8};
    front->GetNode()->transform.rotation = 10;
    auto* frontFigure = front->GetNode()->Add<bv::Figure>();
    frontFigure->SetDesign(kMiniGameFigure);
    front->GetNode()->SetActive(false);
    menu.MiniGameFigure = frontFigure;
    cards->Find("Caption")->SetAsLastSibling();
    menu.MiniGameTimerTxt = Pill(page, "MiniGameTimerTxt", {360, 1170}, {240, 70});
}

Node* BuildPassport(Node& page) {
    Node* passport = Theme::Place(*page.CreateChild("Passport"), {0.5f, 0}, {0, 880}, {420, 560});
    Theme::MakeShape(*passport, bv::Image::Shape::RoundedRect, Theme::Outline, 36);
    Node* cover = Theme::MakeFill(*passport, "Cover", 8);
    Theme::MakeShape(*cover, bv::Image::Shape::RoundedRect, bv::Color::Rgb(0x8a1f3c), 30);
    Node* frame = Theme::MakeFill(*cover, "Frame", 18);
    auto* frameImage = Theme::MakeShape(*frame, bv::Image::Shape::RoundedRect, Theme::Accent, 20);
    frameImage->color.a = 0.9f;
    Node* inner = Theme::MakeFill(*frame, "Inner", 5);
    Theme::MakeShape(*inner, bv::Image::Shape::RoundedRect, bv::Color::Rgb(0x8a1f3c), 16);
    Theme::MakeLabel(*inner, "PassportTxt", "PASSPORT", Theme::BodySize, {340, 70}, Theme::Accent)
        ->GetNode()
        ->transform.anchoredPosition = {0, 190};
    // The globe turns to the continent the next classic game is about.
    const std::string skin = CategoryScreenUi::MapSkin(CategoryScreenUi::NextContinent());
    // Europe stands in when there is no skin name for the next continent, so the path never ends
    // at the folder.
    bv::Image* globe = Picture(*inner, "Globe", "maps/" + (skin.empty() ? std::string("europe") : skin),
                               {270, 270}, Theme::Blue);
    globe->GetNode()->transform.anchoredPosition = {0, 10};
    Theme::MakeLabel(*inner, "BrandTxt", "BRAINVOY", Theme::SmallSize, {340, 60}, Theme::Accent)
        ->GetNode()
        ->transform.anchoredPosition = {0, -185};
    return passport;
}

// The manager is added before its parts because the two builders below write straight into its
// fields. It is also passed out through menuOut, since the top bar and the mode chooser need it
// later.
void BuildHome(Node& page, MainMenuManager*& menuOut) {
    auto* menu = page.Add<MainMenuManager>();
    menuOut = menu;
    BuildHomeChest(page, *menu);
    BuildTimedButtons(page, *menu);
    Node* passport = BuildPassport(page);
    bv::Ref<MainMenuManager> self(menu);
    Node* play = Theme::MakeButton(page, "PlayBtn", "PLAY", "OpenModeSelectPanel",
                                   Call(self, [](MainMenuManager& m) { m.OpenModeSelectPanel(); }),
                                   Theme::ButtonStyle::Green, {620, 200});
    // Low enough that no empty band is left above the bottom bar.
    Theme::Place(*play, {0.5f, 0}, {0, 1500}, {620, 200});
    // Replaces the size MakeButton gave the label, because this button is much larger than the
    // others.
    play->Find("Label")->Get<bv::Text>()->fontSize = Theme::TitleSize;
    auto* entrance = page.Add<HomeScreenAnimation>();
    // The entrance animates these two nodes, so both must exist before they are handed over.
    entrance->passport = passport;
    entrance->playButton = play;
}

// A page whose feature is not in the game yet: its title and the empty panel its content goes in.
void BuildFeaturePage(Node& page, const std::string& title, bool blue) {
    // The name "Content" is a contract: Build looks this panel up by it and lets each feature fill
    // it.
    Node* content = Theme::MakePanel(page, "Content", {940, 1080}, true);
    Theme::Place(*content, {0.5f, 0}, {0, 1110}, {940, 1080});
    Node* ribbon = Theme::MakeRibbon(page, "Title", title, 800, blue);
    // The panel is centred at 1110 and 1080 high, so its top edge is at 570. Centring the ribbon
    // at 575 makes it straddle that edge, and passing its own sizeDelta keeps the size MakeRibbon
    // chose.
    Theme::Place(*ribbon, {0.5f, 0}, {0, 575}, ribbon->transform.sizeDelta);
}

Node* MakePage(Node& pages, const std::string& name) {
    Node* page = Theme::MakeFill(pages, name);
    // The home page gets a transition too, although it is the one shown first, because it is left
    // and returned to like the others.
    page->Add<MainMenuTransition>();
    return page;
}

// The podium drawn as the leaderboard's icon.
void DrawPodium(Node& icon) {
    struct Step {
        float x, height;
        const char* place;
    };
    // Left to right the places are 2, 1, 3, as on a real podium. The blocks are 32 wide and 34
    // apart, which leaves a gap of 2.
    for (const Step& step : {Step{-34, 44, "2"}, Step{0, 70, "1"}, Step{34, 30, "3"}}) {
        Node* block = icon.CreateChild(std::string("Step") + step.place);
        block->transform.anchorMin = block->transform.anchorMax = {0.5f, 0.1f};
        // A pivot at the bottom middle makes each block grow upwards from one shared base line, so
        // differing heights do not need differing positions. That line is a tenth of the icon's
        // height above its foot.
        block->transform.pivot = {0.5f, 0};
        block->transform.anchoredPosition = {step.x, 0};
        block->transform.sizeDelta = {32, step.height};
        Theme::MakeShape(*block, bv::Image::Shape::RoundedRect,
                         step.place[0] == '1' ? Theme::Accent : Theme::PanelLight, 6);
    }
}

// One row of the bottom bar's table. The node field names the button, while page starts the names
// of its two looks and of its handler. The index is what the press method receives when the button
// is clicked.
struct PageButton {
    const char* node;
    const char* page;
    const char* label;
    const char* icon;
    int index;
    void (BottomMenuManager::*press)(int);
};

// Makes one of the two looks of a button, and is called twice for each. The active look has a
// larger icon on a ringed disc and a brighter, larger label. Both are returned hidden, so a button
// shows neither until a look is switched on.
void BuildLook(Node& button, const std::string& name, const PageButton& entry, bool active, bv::Node*& out) {
    Node* look = Theme::MakeFill(button, name);
    // MakeFill stretches a node to its parent, where sizeDelta would be a difference from the
    // parent's size. Drawing both anchors together at the centre first makes the next line a plain
    // size of 260 by 200.
    look->transform.anchorMin = look->transform.anchorMax = {0.5f, 0.5f};
    look->transform.sizeDelta = {260, 200};
    float iconSize = active ? 120 : 96;
    if (active) {
        Node* disc = Theme::Place(*look->CreateChild("Disc"), {0.5f, 0.5f}, {0, -18}, {170, 170});
        Theme::MakeShape(*disc, bv::Image::Shape::Circle, Theme::Outline);
        Theme::MakeShape(*Theme::MakeFill(*disc, "Face", 8), bv::Image::Shape::Circle, Theme::AccentOrange);
    }
    Node* icon = Theme::Place(*look->CreateChild("Icon"), {0.5f, 0.5f}, {0, active ? -18.f : -14.f},
                              {iconSize, iconSize});
    // An entry with no icon path gets the podium drawn from shapes, and no picture is looked up
    // for it.
    if (entry.icon[0] == '\0') {
        DrawPodium(*icon);
    } else {
        auto* image = icon->Add<bv::Image>();
        image->raycastTarget = false;
        image->preserveAspect = true;
        if (!Theme::UsePicture(*image, entry.icon))
            image->color = Theme::PanelLight;
        // Comes after the fallback colour on purpose of order: in the inactive look this dim tint
        // wins whether or not the picture was found.
        if (!active)
            image->color = {0.75f, 0.75f, 0.85f, 0.8f};
    }
    Theme::MakeLabel(*look, "Label", entry.label, active ? Theme::SmallSize : Theme::SmallSize - 8, {250, 50},
                     active ? Theme::TextLight : Theme::Grey, active)
        ->GetNode()
        ->transform.anchoredPosition = {0, active ? -100.f : -76.f};
    look->SetActive(false);
    out = look;
}

// Returns the count's text, while the thing that is hidden is the badge around it. To show a
// count, the text's parent must be made active as well. The offset places it up and to the right
// of the icon.
bv::Text* MissionBadge(Node& look, const std::string& name, const std::string& textName) {
    Node* badge = Theme::Place(*look.CreateChild(name), {0.5f, 0.5f}, {58, -64}, {64, 64});
    Theme::MakeShape(*badge, bv::Image::Shape::Circle, Theme::Outline);
    Theme::MakeShape(*Theme::MakeFill(*badge, "Face", 5), bv::Image::Shape::Circle, Theme::Wrong);
    badge->SetActive(false);
    return Theme::MakeLabel(*badge, textName, "0", Theme::SmallSize - 4, {56, 56});
}

// Expects the four pages to exist already, because it finds them by name at the end and stores
// them in the manager.
void BuildBottomBar(Node& canvas, Node& pages) {
    Node* bar = Theme::Place(*canvas.CreateChild("BottomBar"), {0.5f, 1}, {0, -110}, {1080, 220});
    Theme::MakeShape(*bar, bv::Image::Shape::Rect, Theme::Outline, 0, true);
    Node* strip = Theme::MakeFill(*bar, "Strip");
    strip->transform.sizeDelta = {0, -8};
    strip->transform.anchoredPosition = {0, -4};
    Theme::MakeShape(*strip, bv::Image::Shape::Rect, bv::Color::Rgb(0x1c1450));

    auto* manager = bar->Add<BottomMenuManager>();
    bv::Ref<BottomMenuManager> self(manager);
    // The loop pairs this table with the two arrays below by position and not by index, so the
    // three must keep the same order. Otherwise a button would switch another page's looks.
    const PageButton buttons[] = {
        {"LeaderboardBtn", "Leaderboard", "RANKS", "", BottomMenuManager::LeaderboardPage,
         &BottomMenuManager::OnLeaderboardBtnClick},
        {"ShopBtn", "Shop", "SHOP", "ui/diamond", BottomMenuManager::ShopPage,
         &BottomMenuManager::OnShopBtnClick},
        {"HomeBtn", "Home", "HOME", "maps/europe", BottomMenuManager::HomePage,
         &BottomMenuManager::OnHomeBtnClick},
        {"MissionBtn", "Mission", "MISSIONS", "ui/tick_active", BottomMenuManager::MissionPage,
         &BottomMenuManager::OnMissionBtnClick},
    };
    bv::Ref<Node>* actives[] = {&manager->LeaderboardActive, &manager->ShopActive, &manager->HomeActive,
                                &manager->MissionActive};
    bv::Ref<Node>* inactives[] = {&manager->LeaderboardInactive, &manager->ShopInactive,
                                  &manager->HomeInactive, &manager->MissionInactive};
    for (int i = 0; i < 4; ++i) {
        const PageButton& entry = buttons[i];
        // The anchors fall at 0.125, 0.375, 0.625 and 0.875 of the width. On a bar 1080 wide that
        // is 135, 405, 675 and 945, so buttons 270 wide meet edge to edge without overlapping.
        Node* button =
            Theme::Place(*bar->CreateChild(entry.node), {0.125f + 0.25f * i, 0.5f}, {0, 0}, {270, 220});
        Theme::MakeShape(*button, bv::Image::Shape::Rect, {0, 0, 0, 0}, 0, true);
        // Copied out of the table because the click handler keeps them: the table is a local array
        // and is gone once this function returns.
        auto press = entry.press;
        int page = entry.index;
        // The handler's name is put together from the row, for example "OnShopBtnClick(1)" for the
        // shop. The click itself calls the method pointer and does not depend on that text.
        button->Add<bv::Button>()->SetHandler(
            std::string("On") + entry.page + "BtnClick(" + std::to_string(page) + ")", [self, press, page] {
                if (BottomMenuManager* m = self.Get())
                    (m->*press)(page);
            });
        Node* inactive = nullptr;
        Node* active = nullptr;
        BuildLook(*button, std::string(entry.page) + "Inactive", entry, false, inactive);
        BuildLook(*button, std::string(entry.page) + "Active", entry, true, active);
        *inactives[i] = inactive;
        *actives[i] = active;
        // Both looks get a badge of their own, since they replace one another and the count should
        // be visible in either.
        if (page == BottomMenuManager::MissionPage) {
            manager->MissionTxt = MissionBadge(*inactive, "MissionBadge", "MissionTxt");
            manager->MissionActiveTxt = MissionBadge(*active, "MissionActiveBadge", "MissionActiveTxt");
        }
    }
    // These names must match the ones Build gives to MakePage.
    manager->LeaderboardScreen = pages.Find("LeaderboardScreen");
    manager->ShopScreen = pages.Find("ShopScreen");
    manager->HomeScreen = pages.Find("HomeScreen");
    manager->MissionScreen = pages.Find("MissionScreen");
}

// One option of the mode chooser: its icon and label first (the chooser pops those two), then
// its description.
Node* ModeOption(Node& panel, MainMenuManager& menu, const std::string& name, GameType type, bv::Color color,
                 float y, const std::string& title, const std::string& description,
                 const std::function<void(Node& icon)>& drawIcon) {
    // Callers pass 300, 580 and 860 for y. With a height of 240 that leaves 40 between
    // neighbouring options.
    Node* option = Theme::Place(*panel.CreateChild(name), {0.5f, 0}, {0, y}, {780, 240});
    Theme::MakeShape(*option, bv::Image::Shape::RoundedRect, color, 40, true);
    Node* icon = Theme::Place(*option->CreateChild("Icon"), {0, 0.5f}, {125, 0}, {180, 180});
    drawIcon(*icon);
    bv::Text* label = Theme::MakeLabel(*option, "Text", title, Theme::HeadingSize, {520, 90}, {0, 0, 0, 1},
                                       false, bv::Text::Align::Left);
    // Title and description share a left edge at 510 - 260 = 250, clear of the icon, which ends at
    // 215. Their offsets of -32 and 42 put the title above the middle and the description below
    // it.
    Theme::Place(*label->GetNode(), {0, 0.5f}, {510, -32}, {520, 90});
    bv::Text* desc = Theme::MakeLabel(*option, "Desc", description, Theme::SmallSize - 4, {520, 70},
                                      {0.08f, 0.04f, 0.2f, 1}, false, bv::Text::Align::Left);
    Theme::Place(*desc->GetNode(), {0, 0.5f}, {510, 42}, {520, 70});

    bv::Ref<MainMenuManager> self(&menu);
    bv::Ref<bv::Text> text(label);
    auto* button = option->Add<bv::Button>();
    // The type is copied into the handler, so each option starts its own mode. The number in the
    // name is the enum's value.
    button->SetHandler("SelectMode(" + std::to_string(static_cast<int>(type)) + ")", [self, type] {
        if (MainMenuManager* m = self.Get())
            m->SelectMode(type);
    });
    // Press and release are separate from the click: they recolour the label while the finger is
    // down. Each checks both the menu and the text, because either reference may have become empty
    // by then.
    button->onPointerDown = [self, text] {
        if (self && text)
            self->OnSelectTxtColor(*text);
    };
    button->onPointerUp = [self, text] {
        if (self && text)
            self->OnUnSelectTxtColor(*text);
    };
    return option;
}

// Turns the icon's own node into the outline and lays the coloured face 7 inside it, so whatever
// the caller adds next is drawn on the face.
void IconDisc(Node& icon, bv::Color color) {
    Theme::MakeShape(icon, bv::Image::Shape::Circle, Theme::Outline);
    Theme::MakeShape(*Theme::MakeFill(icon, "Face", 7), bv::Image::Shape::Circle, color);
}

void BuildModeChooser(Node& canvas, MainMenuManager& menu) {
    Node* chooser = Theme::MakeFill(canvas, "ModeSelectPanel");
    chooser->SetActive(false);
    Node* overlay = Theme::MakeFill(*chooser, "Overlay");
    // Spans the whole canvas beneath the panel, dimming the menu behind the chooser.
    Theme::MakeShape(*overlay, bv::Image::Shape::Rect, Theme::Dim, 0, true);

    Node* panel = Theme::MakePanel(*chooser, "Panel", {900, 1140});
    Theme::Place(*panel, {0.5f, 0}, {0, 1010}, {900, 1140});
    Node* header = Theme::MakeRibbon(*panel, "Header", "CHOOSE A MODE", 860);
    // Centred on the panel's top edge, so half of the ribbon stands above the panel. The panel
    // itself runs from 1010 - 570 = 440 down to 1580.
    Theme::Place(*header, {0.5f, 0}, {0, 0}, header->transform.sizeDelta);
    bv::Ref<MainMenuManager> self(&menu);
    Node* close =
        Theme::MakeIconButton(*panel, "CloseBtn", "ui/cross", "OnClose",
                              Call(self, [](MainMenuManager& m) { m.CloseModeSelectPanel(); }), "X");
    Theme::Place(*close, {1, 0}, {-24, 24}, {120, 120});

    // A braced list is evaluated from left to right, so the options are created in the order they
    // appear from top to bottom, and the animation receives them in that order.
    std::vector<bv::Ref<Node>> options{
        ModeOption(*panel, menu, "ClassicModeBtn", GameType::ClassicMode, Theme::AccentOrange, 300, "CLASSIC",
                   "10 questions from one continent",
                   [](Node& icon) {
                       IconDisc(icon, Theme::Blue);
                       Picture(icon, "Globe", "maps/europe", {160, 160}, Theme::Blue);
                   }),
        ModeOption(*panel, menu, "RaceAgainstTimeBtn", GameType::RaceAgainstTime, Theme::Correct, 580,
                   "RACE THE CLOCK", "45 seconds across the world",
                   [](Node& icon) {
                       bv::Image* fill = Theme::MakeClock(icon, "Clock", "ClockTxt", 180);
                       // A still picture of a clock, three quarters full. The 45 is plain text
                       // that repeats the description and has to be changed along with it.
                       fill->fillAmount = 0.75f;
                       icon.Find("ClockTxt")->Get<bv::Text>()->text = "45";
                   }),
        ModeOption(*panel, menu, "ChallangeModeBtn", GameType::ChallangeMode, Theme::Blue, 860, "CHALLENGE",
                   "One against one, 7 questions",
                   [](Node& icon) {
                       IconDisc(icon, Theme::Wrong);
                       Theme::MakeLabel(icon, "VsTxt", "VS", Theme::HeadingSize, {150, 100});
                   }),
    };
    // The chooser is inactive while its animation is added, so its first showing pops it in.
    auto* animation = chooser->Add<ModeSelectAnimation>();
    animation->options = options;
    // Fills optionTexts in the order of options, so that the same position in both lists means the
    // same option.
    for (auto& option : options)
        animation->optionTexts.push_back(option->Find("Text")->Get<bv::Text>());
    animation->panel = panel;
    animation->closeBtn = close;
    animation->header = header;
    animation->overlay = overlay;
    menu.ModeSelectPanel = chooser;
}

// Stores the designs under the names the builders ask for. A clip gives its length and then its
// key frames, each starting with a time, an offset and a scale, followed by the rotation. The last
// key's time equals the clip's length.
void RegisterFigures() {
    bv::FigureDesign wheel;
    wheel.skins["wheel"] = "ui/wheel";
    // One full turn in 3 seconds. Ending at 360 shows the same picture as starting at 0, so the
    // clip can repeat without a visible jump.
    wheel.clips["animation"] = {3.0, {{0.0, {0, 0}, {1, 1}, 0, 1}, {3.0, {0, 0}, {1, 1}, 360, 1}}};
    bv::Figure::RegisterDesign(kSpinFigure, std::move(wheel));

    bv::FigureDesign cards;
    cards.skins["card"] = "ui/card_front_gold";
    // Rises and tilts by 8 one way at 0.4, returns to rest at 0.8, then does the same the other
    // way at 1.2. The first and last keys are equal, so a repeat joins smoothly.
    cards.clips["animation"] = {1.6,
                                {{0.0, {0, 0}, {1, 1}, 0, 1},
                                 {0.4, {0, 8}, {1.06f, 1.06f}, -8, 1},
                                 {0.8, {0, 0}, {1, 1}, 0, 1},
                                 {1.2, {0, 8}, {1.06f, 1.06f}, 8, 1},
                                 {1.6, {0, 0}, {1, 1}, 0, 1}}};
    bv::Figure::RegisterDesign(kMiniGameFigure, std::move(cards));

    bv::FigureDesign chest;
    chest.skins["ready"] = "ui/chest_ready";
    // Two hops, the second weaker: 14 high with a scale of 1.08, then 6 high with 1.04. It also
    // ends in the pose it began with.
    chest.clips["animation"] = {1.2,
                                {{0.0, {0, 0}, {1, 1}, 0, 1},
                                 {0.3, {0, 14}, {1.08f, 1.08f}, -4, 1},
                                 {0.6, {0, 0}, {1, 1}, 0, 1},
                                 {0.9, {0, 6}, {1.04f, 1.04f}, 4, 1},
                                 {1.2, {0, 0}, {1, 1}, 0, 1}}};
    bv::Figure::RegisterDesign(kChestFigure, std::move(chest));

    // From the star counter up into the chest (engine offsets: y up).
    bv::FigureDesign star;
    // The skins are named "1" up to MaxStarSkin and share one picture, so any number in that range
    // can be chosen by name.
    for (int n = 1; n <= MainMenuManager::MaxStarSkin; ++n)
        star.skins[std::to_string(n)] = "ui/star";
    // Screen positions grow downwards and clip offsets upwards, so taking the chest's y from the
    // counter's gives a positive climb: 920 - 640 = 280.
    const float rise = kStarAt.y - kChestAt.y;
    // The star pops up to 1.3 times its size, then shrinks on the way. It reaches the chest at 0.8
    // and spends the rest of the second there, shrinking to 0.2 without moving further.
    star.clips["animation"] = {1.0,
                               {{0.0, {0, 0}, {0.6f, 0.6f}, 0, 1},
                                {0.25, {10, 40}, {1.3f, 1.3f}, -20, 1},
                                {0.8, {40, rise}, {0.7f, 0.7f}, 20, 1},
                                {1.0, {40, rise}, {0.2f, 0.2f}, 0, 0}}};
    bv::Figure::RegisterDesign(kStarFigure, std::move(star));
}

// Checks the words and the presence of the menu before touching anything, so a failed command sets
// the error and feeds no touches.
bool Swipe(ScriptRunner& runner, const ScriptRunner::Line& line, std::string& error) {
    const std::string usage = "usage: swipe left|right|up|down";
    if (line.words.size() != 2) {
        error = usage;
        return false;
    }
    const std::string& direction = line.words[1];
    // Held with y pointing up, so "up" is +300. The sign is turned round when the touches are fed.
    Vec2 move;
    if (direction == "left")
        move = {-300, 0};
    else if (direction == "right")
        move = {300, 0};
    else if (direction == "up")
        move = {0, 300};
    else if (direction == "down")
        move = {0, -300};
    else {
        error = usage;
        return false;
    }
    // The bar found here is not used further; the search makes a swipe on another screen fail with
    // a message instead of passing unnoticed.
    std::vector<BottomMenuManager*> bars;
    runner.GetEngine().SceneRoot().GetAllInChildren(bars, false);
    if (bars.empty()) {
        error = "expected the main menu's bottom bar, found none";
        return false;
    }
    // The touches a finger makes (canvas pixels, y down), fed as the window feeds a drag.
    const Vec2 canvas = runner.GetEngine().CanvasSize();
    const Vec2 start{canvas.x / 2, canvas.y / 2};
    const std::pair<bv::TouchPhase, float> steps[] = {
        {bv::TouchPhase::Began, 0}, {bv::TouchPhase::Moved, 0.5f}, {bv::TouchPhase::Ended, 1}};
    // The finger goes down at the centre, is halfway at the second touch and lifts at the full
    // distance. For "up" the y offsets are 0, -150 and -300.
    for (const auto& [phase, part] : steps) {
        bv::Touches::Feed(phase, {start.x + move.x * part, start.y - move.y * part});
        // One step after each touch lets the program handle the phases one at a time, as it would
        // with a real drag.
        runner.Step(1);
    }
    return true;
}

}  // namespace

// The order of the calls carries the dependencies: the home page yields the menu, the top bar
// yields the coin icon the leaderboard needs, and the bottom bar needs the pages.
void Build(Node& canvas) {
    Theme::MakeBackground(canvas);
    Node* pages = Theme::MakeFill(canvas, "Pages");
    Node* leaderboard = MakePage(*pages, "LeaderboardScreen");
    BuildFeaturePage(*leaderboard, "LEADERBOARD", true);
    Node* shop = MakePage(*pages, "ShopScreen");
    BuildFeaturePage(*shop, "SHOP", false);
    ShopScreenUi::Build(*shop->Find("Content"));
    Node* home = MakePage(*pages, "HomeScreen");
    MainMenuManager* menu = nullptr;
    BuildHome(*home, menu);
    Node* missions = MakePage(*pages, "MissionScreen");
    BuildFeaturePage(*missions, "MISSIONS", false);
    MissionScreenUi::Build(*missions->Find("Content"));
    // The home page is left out and so is the one visible at the start. The others are both shrunk
    // to nothing and inactive, so activating one is not enough to make it visible: its scale must
    // grow as well.
    for (Node* page : {leaderboard, shop, missions}) {
        page->transform.scale = {0, 0};
        page->SetActive(false);
    }
    menu->canvas = &canvas;

    BuildTopBar(canvas, *menu);
    // Works only after BuildTopBar, which creates the counter, and relies on MakeCounter calling
    // the picture's node "Icon".
    Node* coinIcon = canvas.Find("CoinCounter")->Find("Icon");
    // The field keeps the node that the leaderboard's builder returns its component on, not the
    // component itself.
    menu->LeaderboardManager =
        LeaderboardScreen::Build(*leaderboard->Find("Content"), canvas, coinIcon)->GetNode();
    BuildBottomBar(canvas, *pages);
    // Added to the canvas last, so the chooser covers the pages and both bars when it is shown.
    BuildModeChooser(canvas, *menu);
}

// Has to run before the scene is built or a script uses the command. The designs are registered
// first, so they are in place when the builder asks for them.
void Register() {
    RegisterFigures();
    SceneScreens::Set("01_MainMenu", Build);
    ScriptRunner::RegisterCommand("swipe", Swipe);
}

}  // namespace MainMenuScreenUi

/*
 * Builds the result screen of a two-player match and fills the fields of one MultiplayerGameOver
 * with the nodes it will drive. Register stores the title designs before it sets Build as the
 * scene's builder, since Build looks the designs up. Build lays out the title with its stars, the
 * two player cards, the rematch line and tag, the waiting bar and the buttons, and ends with two
 * hidden dialogs. Parts meant for later start inactive or at scale zero. Clicks go back to the
 * controller, either directly or through its pointer-down and pointer-up methods.
 */
#include "game/screens/MultiGameOverScreen.h"

#include <string>

#include "engine/AudioSource.h"
#include "engine/Engine.h"
#include "engine/Figure.h"
#include "engine/Node.h"
#include "engine/Resources.h"
#include "engine/Tweens.h"
#include "engine/UiComponents.h"
#include "game/multiplayer/ChallangeAnimationPopUp.h"
#include "game/multiplayer/MultiplayerGameOver.h"
#include "game/screens/MatchCards.h"
#include "game/screens/SceneScreens.h"
#include "game/screens/Theme.h"

using bv::Node;
using bv::Vec2;

namespace MultiGameOverScreen {
namespace {

// Distance of the cards' centre from the top of the screen; the rematch line is placed from it
// too, so the two move together.
constexpr float kPlayersY = 900;
constexpr float kCardSize = 260;
// The VS tag and its line, shown once a rematch is asked, this far below the cards' centre: midway
// between the first card's name (its centre moved 250 up) and the second card's portrait (340 down).
constexpr float kRematchVsY = 60;

// Gives null for a picture that has no asset path, without trying to load it. Callers test for
// null and choose a plain look instead.
bv::PicturePtr Picture(const char* name) {
    return bv::Resources::AssetPath(name).empty() ? nullptr : bv::Resources::LoadPicture(name);
}

// Wraps an action on the controller as a click handler. The Ref is asked at the click, not when
// the button is built, so a click after the controller is gone does nothing.
template <class Action>
std::function<void()> Call(bv::Ref<MultiplayerGameOver> self, Action action) {
    return [self, action] {
        if (MultiplayerGameOver* m = self.Get())
            action(*m);
    };
}

// A button whose press shrinks it and whose release runs its action after the scale back.
Node* PressButton(Node& parent, MultiplayerGameOver& screen, const std::string& name,
                  const std::string& label, const std::string& handler, Theme::ButtonStyle style, Vec2 size) {
    bv::Ref<MultiplayerGameOver> self(&screen);
    // No action is given here because the press and the release are set on the button below. The
    // handler name is still passed on.
    Node* node = Theme::MakeButton(parent, name, label, handler, nullptr, style, size);
    bv::Ref<Node> target(node);
    auto* button = node->Get<bv::Button>();
    // The controller and the button sit on different nodes, so either may go first; both
    // references are tested before use.
    button->onPointerDown = [self, target] {
        if (self && target)
            self->OnButtonPointerDown(*target);
    };
    // The click hands over only the node. OnButtonPointerUp therefore has to work out from it
    // which action to run, and a new button made this way needs support there.
    button->onClick = [self, target] {
        if (self && target)
            self->OnButtonPointerUp(*target);
    };
    return node;
}

// Each design has one clip, named after its result, and a skin called "default". TitleView reads
// that skin with at(), which throws if the name is missing. In each clip the time of the last key
// equals the duration, so a change to one needs the other.
void RegisterTitleDesigns() {
    auto clip = [](std::vector<bv::FigureKey> keys, double duration) {
        bv::FigureClip c;
        c.duration = duration;
        c.keys = std::move(keys);
        return c;
    };
    bv::FigureDesign win;
    win.skins["default"] = "ui/star";
    win.clips["win"] = clip({{0, {0, 0}, {0, 0}, 0, 1},
                             {0.3, {0, 20}, {1.3f, 1.3f}, 20, 1},
                             {0.6, {0, 0}, {1, 1}, 0, 1},
                             {1.2, {0, 0}, {1.1f, 1.1f}, -8, 1},
                             {1.8, {0, 0}, {1, 1}, 0, 1}},
                            1.8);
    bv::Figure::RegisterDesign("ResultWin", win);
    bv::FigureDesign lose;
    lose.skins["default"] = "ui/star_inactive";
    lose.clips["lose"] = clip(
        {{0, {0, 60}, {1, 1}, 0, 0}, {0.6, {0, 0}, {1, 1}, -10, 1}, {1.2, {0, -10}, {0.95f, 0.95f}, 0, 1}},
        1.2);
    bv::Figure::RegisterDesign("ResultLose", lose);
    bv::FigureDesign tie;
    tie.skins["default"] = "ui/star";
    tie.clips["tie"] = clip(
        {{0, {0, 0}, {0, 0}, 0, 1}, {0.4, {0, 0}, {1.15f, 1.15f}, 0, 1}, {0.8, {0, 0}, {1, 1}, 0, 1}}, 0.8);
    bv::Figure::RegisterDesign("ResultTie", tie);
}

// Makes one hidden result figure. The three calls use the same x of 320, so the views lie on top
// of each other and only one should be active at a time.
bv::Figure* TitleView(Node& parent, const std::string& name, const std::string& design, float x) {
    Node* node = Theme::Place(*parent.CreateChild(name), {0.5f, 0.5f}, {x, -95}, {110, 110});
    auto* image = node->Add<bv::Image>();
    image->raycastTarget = false;
    image->preserveAspect = true;
    const bv::FigureDesign* found = bv::Figure::FindDesign(design);
    // An unregistered design or a picture that cannot be used leaves an accent-coloured circle.
    // The test for null comes first because the second half reads through `found`.
    if (!found || !Theme::UsePicture(*image, found->skins.at("default")))
        image->shape = bv::Image::Shape::Circle, image->color = Theme::Accent;
    auto* figure = node->Add<bv::Figure>();
    figure->SetDesign(design);
    node->SetActive(false);
    return figure;
}

// Builds the title picture, the result figures and the stars in one group, and stores the pictures
// that the controller can swap in. Any of these pictures may be null when its asset is absent.
void BuildTitle(Node& screen, MultiplayerGameOver& m) {
    Node* group = Theme::Place(*screen.CreateChild("TitleGroup"), {0.5f, 0}, {0, 290}, {760, 300});
    Node* title = Theme::MakeFill(*group, "Title");
    auto* image = title->Add<bv::Image>();
    image->raycastTarget = false;
    image->preserveAspect = true;
    m.YouWinSprite = Picture("ui/result_win");
    m.YouLoseSprite = Picture("ui/result_lose");
    m.YouTieSprite = Picture("ui/result_tie");
    // The tie picture is only the starting look. Without it the image is made fully transparent,
    // so that no plain block shows in its place.
    if (m.YouTieSprite)
        image->SetPicture(m.YouTieSprite, "YouTieSprite");
    else
        image->color = {0, 0, 0, 0};
    m.Title = image;
    m.WinView = TitleView(*group, "WinView", "ResultWin", 320);
    m.LoseView = TitleView(*group, "LoseView", "ResultLose", 320);
    m.TieView = TitleView(*group, "TieView", "ResultTie", 320);

    // Under the title's group, so the stars leave with the title when a rematch is asked.
    Node* stars = Theme::Place(*group->CreateChild("Stars"), {0.5f, 0}, {0, 400}, {520, 150});
    m.ActiveStar = Picture("ui/star");
    m.InActiveStar = Picture("ui/star_inactive");
    const char* names[] = {"Star1", "Star2", "Star3"};
    // The stars stand at x -170, 0 and 170. The middle one is larger, 150 against 120, and sits 22
    // higher, since these offsets count downwards: -12 against 10.
    for (int i = 0; i < 3; ++i) {
        float size = i == 1 ? 150.f : 120.f;
        Node* star = Theme::Place(*stars->CreateChild(names[i]), {0.5f, 0.5f},
                                  {-170.f + 170.f * i, i == 1 ? -12.f : 10.f}, {size, size});
        auto* starImage = star->Add<bv::Image>();
        starImage->raycastTarget = false;
        starImage->preserveAspect = true;
        // Every star starts unlit; a circle stands in when the picture is absent.
        if (m.InActiveStar)
            starImage->SetPicture(m.InActiveStar, "InActiveStar");
        else
            starImage->shape = bv::Image::Shape::Circle;
        (i == 0 ? m.Star1 : i == 1 ? m.Star2 : m.Star3) = starImage;
    }
}

// Builds one player's card with its score panel and loss mark. The number picks the node names,
// the placeholder portrait and the controller's fields: 1 fills the P1 fields, any other value the
// P2 fields.
void BuildSide(Node& players, MultiplayerGameOver& m, int number, float x, bv::Color ring) {
    const std::string prefix = "P" + std::to_string(number) + "_";
    MatchCards::Card card =
        MatchCards::MakeCard(players, "Player" + std::to_string(number), prefix, kCardSize,
                             number == 1 ? "DummyPics/player01" : "DummyPics/player02", ring);
    card.root->transform.anchoredPosition = {x, 0};
    // Anchored to the card's bottom edge with its centre 80 below it. At a height of 140 the panel
    // starts 10 under the card.
    Node* panel =
        Theme::Place(*card.root->CreateChild(prefix + "ScorePanel"), {0.5f, 1}, {0, 80}, {300, 140});
    Theme::MakeShape(*panel, bv::Image::Shape::RoundedRect, {0, 0, 0, 0.35f}, 36);
    bv::Text* score =
        Theme::MakeLabel(*panel, prefix + "Score", "0", Theme::TitleSize, {280, 90}, Theme::Accent);
    // Unlike the offsets given to Theme::Place, anchoredPosition counts upwards: the score sits 18
    // above the panel's centre and the row with the correct answers 44 below it.
    score->GetNode()->transform.anchoredPosition = {0, 18};
    bv::Text* xp = Theme::MakeLabel(*panel, prefix + "XP", "0", Theme::SmallSize, {120, 44});
    xp->GetNode()->transform.anchoredPosition = {40, -44};
    bv::Text* xpCaption = Theme::MakeLabel(*panel, prefix + "XPCaption", "correct", Theme::SmallSize - 8,
                                           {160, 44}, Theme::TextLight, false);
    xpCaption->GetNode()->transform.anchoredPosition = {-50, -44};

    // The loss mark lies tilted across the card and stays hidden until this player is shown as the
    // loser.
    Node* lost = Theme::Place(*card.root->CreateChild(prefix + "Lose"), {0.5f, 0}, {0, 150}, {250, 90});
    lost->transform.rotation = -14;
    Theme::MakeShape(*lost, bv::Image::Shape::RoundedRect, Theme::Wrong, 20);
    Theme::MakeLabel(*lost, "LoseTxt", "LOST", Theme::HeadingSize, {230, 80});
    lost->SetActive(false);

    if (number == 1) {
        m.Player1 = card.root, m.P1_Pic = card.pic, m.P1_Flag = card.flag, m.P1_Name = card.name;
        m.P1_Score = score, m.P1_XP = xp, m.P1_ScorePanel = panel, m.P1_Lose = lost;
    } else {
        m.Player2 = card.root, m.P2_Pic = card.pic, m.P2_Flag = card.flag, m.P2_Name = card.name;
        m.P2_Score = score, m.P2_XP = xp, m.P2_ScorePanel = panel, m.P2_Lose = lost;
    }
}

// Builds the rematch request and the refusal, both hidden. Their rows are placed by centre from
// the top of the body: buttons 140 high at 420 and 590 leave a gap of 30.
void BuildDialogs(Node& canvas, MultiplayerGameOver& m) {
    bv::Ref<MultiplayerGameOver> self(&m);
    auto home = Call(self, [](MultiplayerGameOver& s) { s.OnClose(true); });

    Theme::Dialog challenge =
        Theme::MakeDialog(canvas, "ChallangePopUp", "REMATCH?", {900, 900}, "OnClose(true)", home);
    m.ChallangedPopUpTxt = Theme::MakeLabel(*challenge.body, "ChallangedPopUpTxt", "", Theme::BodySize,
                                            {780, 200}, Theme::TextLight);
    Theme::Place(*m.ChallangedPopUpTxt->GetNode(), {0.5f, 0}, {0, 130}, {780, 200});
    m.ChallangePopUpTimerTxt = Theme::MakeLabel(*challenge.body, "ChallangePopUpTimerTxt", "",
                                                Theme::HeadingSize, {300, 90}, Theme::Accent);
    Theme::Place(*m.ChallangePopUpTimerTxt->GetNode(), {0.5f, 0}, {0, 290}, {300, 90});
    // Accepting a request names the same handler as the REMATCH button on the screen, so that one
    // method has to cover both asking and accepting.
    Node* accept = PressButton(*challenge.body, m, "AcceptBtn", "ACCEPT", "OnRevengeBtnClick",
                               Theme::ButtonStyle::Green, {600, 140});
    Theme::Place(*accept, {0.5f, 0}, {0, 420}, {600, 140});
    // The screen's button panel also has a "ChallangeBtn", so a search by that name from the
    // canvas could find either one.
    Node* leave = PressButton(*challenge.body, m, "ChallangeBtn", "NEW OPPONENT", "OnChallangeBtnClick",
                              Theme::ButtonStyle::Blue, {600, 140});
    Theme::Place(*leave, {0.5f, 0}, {0, 590}, {600, 140});
    // The animation component sits on the dialog's root but is given the inner panel to work on.
    // The refusal dialog has no such component.
    auto* animation = challenge.root->Add<ChallangeAnimationPopUp>();
    animation->PopUp = challenge.panel;
    m.challangeAnimation = animation;
    challenge.root->SetActive(false);
    m.ChallangePopUp = challenge.root;

    Theme::Dialog declined =
        Theme::MakeDialog(canvas, "ChallangeDeclinedPopUp", "NO REMATCH", {900, 900}, "OnClose(true)", home);
    m.ChallangeDeclinedPopUpTxt = Theme::MakeLabel(*declined.body, "ChallangeDeclinedPopUpTxt", "",
                                                   Theme::BodySize, {780, 200}, Theme::TextLight);
    Theme::Place(*m.ChallangeDeclinedPopUpTxt->GetNode(), {0.5f, 0}, {0, 130}, {780, 200});
    // The buttons of this dialog call the controller directly on a click, without the press and
    // release steps that PressButton adds.
    Node* fresh = Theme::MakeButton(*declined.body, "NewOpponentBtn", "NEW OPPONENT", "OnChallangeBtnClick",
                                    Call(self, [](MultiplayerGameOver& s) { s.OnChallangeBtnClick(); }),
                                    Theme::ButtonStyle::Green, {600, 140});
    Theme::Place(*fresh, {0.5f, 0}, {0, 420}, {600, 140});
    Node* menu = Theme::MakeButton(*declined.body, "HomeBtn", "MAIN MENU", "OnClose(true)", home,
                                   Theme::ButtonStyle::Orange, {600, 140});
    Theme::Place(*menu, {0.5f, 0}, {0, 590}, {600, 140});
    declined.root->SetActive(false);
    m.ChallangeDeclinedPopUp = declined.root;
}

}  // namespace

void Build(Node& canvas) {
    Theme::MakeBackground(canvas);
    bv::Image* backdropImage = MatchCards::MakeBackdrop(canvas);
    // The controller has a node of its own beside "ResultScreen", so it is not a child of the
    // screen it drives. It has to exist before the builders below, which fill its fields.
    auto* m = canvas.CreateChild("MultiplayerGameOver")->Add<MultiplayerGameOver>();
    m->BackgroundColor = backdropImage;
    bv::Ref<MultiplayerGameOver> self(m);

    Node* screen = Theme::MakeFill(canvas, "ResultScreen");
    m->ResultScreen = screen;
    BuildTitle(*screen, *m);

    Node* line =
        Theme::Place(*screen->CreateChild("Line"), {0.5f, 0}, {0, kPlayersY + kRematchVsY}, {900, 18});
    Theme::MakeShape(*line, bv::Image::Shape::RoundedRect, Theme::Accent, 9);
    // At zero width the line is invisible but already in place, so raising the x scale to 1 opens
    // it from its centre.
    line->transform.scale = {0, 1};
    m->Line = line;
    Node* players = Theme::Place(*screen->CreateChild("Players"), {0.5f, 0}, {0, kPlayersY}, {1080, 600});
    BuildSide(*players, *m, 1, -260, Theme::Blue);
    BuildSide(*players, *m, 2, 260, Theme::Wrong);
    bv::Image* vs = MatchCards::MakeVersus(*players, 190, "");
    vs->GetNode()->SetName("VSTag");
    // The minus sign is needed because anchoredPosition counts upwards. The tag lands at 900 + 60
    // = 960 from the top, the same height as the line.
    vs->GetNode()->transform.anchoredPosition = {0, -kRematchVsY};
    vs->GetNode()->transform.scale = {0, 0};
    m->VSTag = vs->GetNode();
    // The letters have a zero scale of their own inside the tag, so both scales must be raised
    // before they show. If the child is not found, VSTagTxt is not set here.
    if (Node* letters = vs->GetNode()->Find("VSLabel")) {
        letters->SetName("VSTagTxt");
        letters->transform.scale = {0, 0};
        m->VSTagTxt = letters;
    }

    // The bar covers 1485 to 1635 from the top, inside the area of the button panel, 1190 to 1750.
    // Its zero width keeps it out of sight while the buttons are shown.
    Node* bar = Theme::Place(*screen->CreateChild("LoadingBar"), {0.5f, 0}, {0, 1560}, {760, 150});
    bv::Slider* slider = Theme::MakeBusyBar(*bar, "WaitBar", {720, 44}, Theme::Accent);
    slider->GetNode()->transform.anchoredPosition = {0, -40};
    m->TimerTxt = Theme::MakeLabel(*bar, "TimerTxt", "", Theme::HeadingSize, {300, 80}, Theme::Accent);
    m->TimerTxt->GetNode()->transform.anchoredPosition = {0, 40};
    bar->transform.scale = {0, 1};
    m->LoadingBar = bar;

    // The rows are set upwards from the panel's centre at 1470: 110, -70 and -230 put the button
    // centres at 1360, 1540 and 1700 from the top.
    Node* buttons = Theme::Place(*screen->CreateChild("ButtonPanel"), {0.5f, 0}, {0, 1470}, {1000, 560});
    Node* rematch = PressButton(*buttons, *m, "RevengeBtn", "REMATCH", "OnRevengeBtnClick",
                                Theme::ButtonStyle::Green, {620, 160});
    rematch->transform.anchoredPosition = {0, 110};
    Node* other = PressButton(*buttons, *m, "ChallangeBtn", "NEW OPPONENT", "OnChallangeBtnClick",
                              Theme::ButtonStyle::Blue, {620, 150});
    other->transform.anchoredPosition = {0, -70};
    // This button closes the screen straight from the click and does not pass through
    // OnButtonPointerUp, unlike the two above it.
    Node* menu = Theme::MakeButton(*buttons, "MenuBtn", "MAIN MENU", "OnClose(true)",
                                   Call(self, [](MultiplayerGameOver& s) { s.OnClose(true); }),
                                   Theme::ButtonStyle::Orange, {520, 130});
    menu->transform.anchoredPosition = {0, -230};
    m->ButtonPanel = buttons;

    Node* close =
        Theme::MakeIconButton(*screen, "CloseBtn", "ui/cross", "OnClose(true)",
                              Call(self, [](MultiplayerGameOver& s) { s.OnClose(true); }), "X", {120, 120});
    Theme::Place(*close, {0, 0}, {95, 100}, {120, 120});

    Node* sound = canvas.CreateChild("ResultSound");
    m->audioSource = sound->Add<bv::AudioSource>();
    // The dialogs become children of the canvas, not of "ResultScreen", and are added after
    // everything else. They do not depend on whether that screen is active.
    BuildDialogs(canvas, *m);
}

void Register(bv::Engine&) {
    // This has to come before the scene is built: TitleView looks the designs up while building
    // and falls back to circles if they are not there.
    RegisterTitleDesigns();
    SceneScreens::Set("09_MultiGameOver", Build);
}

}  // namespace MultiGameOverScreen

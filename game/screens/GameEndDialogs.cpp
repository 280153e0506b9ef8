/*
 * Turns the state of the current game into result and quit dialogs, one builder per engine
 * resource. Register ties the resource names to the builders; a builder then adds the controller
 * to its node, reads the game figures it shows, lays out the themed panel and binds the buttons to
 * the controller. Three builders share CM_GameEnd and differ in the step count their confirm
 * button passes. The race dialog uses GameEndPopUp instead, whose fields have to be wired before
 * the result is handed to it.
 */
#include "game/screens/GameEndDialogs.h"

#include <algorithm>
#include <string>
#include <vector>

#include "engine/AudioSource.h"
#include "engine/Engine.h"
#include "engine/Figure.h"
#include "engine/Node.h"
#include "engine/Tweens.h"
#include "engine/UiComponents.h"
#include "game/core/GameManager.h"
#include "game/menus/PopupAnimation.h"
#include "game/quiz/CM_GameEnd.h"
#include "game/quiz/GameEndPopUp.h"
#include "game/quiz/QuizContent.h"
#include "game/quiz/QuizManager.h"
#include "game/screens/ConfettiBurst.h"
#include "game/screens/ProgressTrackUi.h"
#include "game/screens/Theme.h"

using bv::Node;
using bv::Vec2;

namespace GameEndDialogs {
namespace {

constexpr const char* kTitleFigure = "DialogTitle";

// What the dialogs tell about the game that just ended.
struct GameFigures {
    int correct = 0;
    int questions = 0;
    int reached = 0;  // the question the game ended on, from 1
    int xp = 0;
};

// Copies the figures once, so an open dialog does not follow later changes in QuizManager.
// CurrentQuestion counts from 0, hence the + 1, and the cap covers an index already past the last
// question: index 10 of 10 gives min(11, 10) = 10. The inner max keeps that cap at 1 or more when
// the question count is 0. Without a game the defaults stay, so reached is then 0.
GameFigures ReadGame() {
    GameFigures figures;
    if (const QuizManager* game = QuizManager::Instance) {
        figures.correct = game->TotalCorrectAnswer;
        figures.questions = game->TotalQuestion;
        figures.reached = std::min(game->CurrentQuestion + 1, std::max(1, game->TotalQuestion));
        figures.xp = game->XPGained;
    }
    return figures;
}

// The chest progress stored with the player at the moment the dialog is built, or 0 when there is
// no GameManager.
int TrackState() {
    return GameManager::instance ? GameManager::instance->Player.CM_State : 0;
}

// The controller's handler bound through a handle, so a tap after the dialog went does nothing.
template <class Controller, class Action>
std::function<void()> Call(Controller* controller, Action action) {
    // The controller type comes from the argument, so one helper serves both CM_GameEnd and
    // GameEndPopUp. The result is an ordinary copyable function, which lets the builders give one
    // handler to a button and to the back action.
    bv::Ref<Controller> self(controller);
    return [self, action] {
        if (Controller* c = self.Get())
            action(*c);
    };
}

// Anchors the node to the middle of its parent's top edge: a larger y lies further down, and x
// moves it off centre. Positions written straight into anchoredPosition in this file run the other
// way, with positive y upward.
void PlaceAt(Node& node, float y, Vec2 size, float x = 0) {
    Theme::Place(node, {0.5f, 0}, {x, y}, size);
}

bv::Text* Label(Node& parent, const std::string& name, const std::string& text, int size, float y, Vec2 box,
                bv::Color color = Theme::TextLight, bool outline = true) {
    bv::Text* label = Theme::MakeLabel(parent, name, text, size, box, color, outline);
    PlaceAt(*label->GetNode(), y, box);
    return label;
}

// The new node is not placed here; the caller sets its position, as Stars does for its three
// pictures.
Node* Icon(Node& parent, const std::string& name, const std::string& picture, bv::Color fallback, Vec2 size) {
    Node* node = parent.CreateChild(name);
    node->transform.sizeDelta = size;
    Theme::MakePicture(*node, picture, fallback);
    return node;
}

// A light box with a caption above a big number.
bv::Text* StatBox(Node& parent, const std::string& name, const std::string& caption,
                  const std::string& textName, const std::string& value, float y, Vec2 size,
                  Vec2 offset = {0, 0}) {
    // Returns the number's text rather than the box, since the number is what a controller
    // updates; BuildLost climbs back to the box through Parent(). The inner layout follows from
    // size: in a box of 340 by 220 the caption sits 60 above the centre and the number gets an
    // area of 300 by 130.
    Node* box = Theme::MakePanel(parent, name, size, true);
    Theme::Place(*box, {0.5f, 0}, {offset.x, y}, size);
    Theme::MakeLabel(*box, "Caption", caption, Theme::SmallSize, {size.x - 40, 60}, Theme::TextDark, false)
        ->GetNode()
        ->transform.anchoredPosition = {0, size.y / 2 - 50};
    bv::Text* number = Theme::MakeLabel(*box, textName, value, Theme::TitleSize + 10,
                                        {size.x - 40, size.y - 90}, Theme::Accent);
    number->GetNode()->transform.anchoredPosition = {0, -28};
    return number;
}

// The title text bounces with the figure; the ribbon under it widens in.
void DressTitle(CM_GameEnd& controller, const Theme::Dialog& dialog) {
    // The popup is taken from the dialog's root, so the dialog has to exist before this runs. If
    // the ribbon has no TitleTxt child, controller.title stays unset.
    controller.ribbon = dialog.title;
    if (Node* text = dialog.title->Find("TitleTxt")) {
        auto* figure = text->Add<bv::Figure>();
        figure->SetDesign(kTitleFigure);
        controller.title = figure;
    }
    controller.popup = dialog.root->Get<PopupAnimation>();
}

// The stars of a won game: three for 90 % right or more, two for 60 %, else one.
int RatingStars(const GameFigures& game) {
    // A game without questions still gets one star, and the division below never sees a zero.
    if (game.questions <= 0)
        return 1;
    // Multiplying first keeps the share from being cut to 0, and the division then drops the
    // fraction: 8 of 9 gives 88 and two stars, 9 of 10 gives 90 and three.
    int percent = game.correct * 100 / game.questions;
    return percent >= 90 ? 3 : percent >= 60 ? 2 : 1;
}

Node* Stars(Node& body, int lit, float y) {
    Node* row = body.CreateChild("Stars");
    PlaceAt(*row, y, {600, 220});
    // Stars light up from the left. The middle one is larger and sits higher, while the outer two
    // stand 190 to either side and tilt by 12 in opposite directions.
    for (int i = 0; i < 3; ++i) {
        bool on = i < lit;
        float size = i == 1 ? 200 : 160;
        Node* star = Icon(*row, "Star" + std::to_string(i), on ? "ui/star" : "ui/star_inactive",
                          on ? Theme::Accent : Theme::Grey, {size, size});
        star->transform.anchoredPosition = {(i - 1) * 190.f, i == 1 ? 20.f : -10.f};
        star->transform.rotation = (i - 1) * 12.f;
    }
    return row;
}

Node* TrackSection(Node& body, int state, float y) {
    Node* section = body.CreateChild("TrackSection");
    PlaceAt(*section, y, {800, 230});
    Theme::MakeLabel(*section, "TrackTxt", "CHEST PROGRESS", Theme::SmallSize, {760, 56}, Theme::Accent)
        ->GetNode()
        ->transform.anchoredPosition = {0, 80};
    // Progress beyond the last step is drawn as a full track.
    Node* track = ProgressTrackUi::Build(*section, "Track", std::min(state, ProgressTrackUi::Steps), 780);
    track->transform.anchoredPosition = {0, -20};
    return section;
}

void RegisterTitleFigure() {
    bv::FigureDesign design;
    // The first and last keys hold the same values, so the text ends at its normal size and place
    // after swinging through 1.18, 0.94 and 1.05. The last key's time equals the clip's length of
    // 0.6; change the two together.
    design.clips["animation"] = bv::FigureClip{0.6,
                                               {{0, {0, 0}, {1, 1}, 0, 1},
                                                {0.15, {0, 8}, {1.18f, 1.18f}, -3, 1},
                                                {0.3, {0, 0}, {0.94f, 0.94f}, 2, 1},
                                                {0.45, {0, 0}, {1.05f, 1.05f}, 0, 1},
                                                {0.6, {0, 0}, {1, 1}, 0, 1}}};
    bv::Figure::RegisterDesign(kTitleFigure, std::move(design));
}

}  // namespace

// The title figure is registered along with the dialogs because DressTitle refers to it by name,
// so this has to run before the first dialog is opened.
void Register(bv::Engine& engine) {
    RegisterTitleFigure();
    engine.RegisterPrefab(CM_GameEnd::WonResource, BuildWon);
    engine.RegisterPrefab(CM_GameEnd::LostResource, BuildLost);
    engine.RegisterPrefab(CM_GameEnd::QuitResource, BuildAreYouSure);
    engine.RegisterPrefab(GameEndPopUp::Resource, BuildRaceOver);
}

void BuildWon(Node& node) {
    node.transform.Stretch();
    auto* controller = node.Add<CM_GameEnd>();
    const GameFigures game = ReadGame();
    // Taken as the progress before this win is counted. Nothing in this builder writes CM_State:
    // the dialog only previews the step, and the confirm button reports it to the controller.
    const int state = TrackState();

    // No close handler is passed, so the ways out wired here are CONTINUE and the back action.
    Theme::Dialog dialog = Theme::MakeDialog(node, "Backdrop", "WELL DONE!", {920, 1300}, "", nullptr);
    DressTitle(*controller, dialog);
    Node& body = *dialog.body;

    Node* stars = Stars(body, RatingStars(game), 150);
    bv::Text* score =
        Label(body, "ScoreTxt", std::to_string(game.correct) + "/" + std::to_string(game.questions),
              Theme::TitleSize + 16, 330, {700, 120}, Theme::Accent);
    bv::Text* caption =
        Label(body, "ScoreCaption", "CORRECT ANSWERS", Theme::SmallSize, 410, {700, 56}, Theme::TextLight);
    Node* xp = Theme::MakeCounter(body, "XPCounter", "ui/xp", "XPTxt", "+" + std::to_string(game.xp) + " XP",
                                  Theme::Blue, {360, 100});
    PlaceAt(*xp, 520, {360, 100});

    Node* section = TrackSection(body, state, 720);
    // The step this win earns lights up once the dialog has settled.
    if (Node* track = section->Find("Track")) {
        // The cap leaves an already full track full.
        const int next = std::min(state + CM_GameEnd::WonSteps, ProgressTrackUi::Steps);
        auto sequence = bv::Tweens::NewSequence(*track);
        sequence->InsertCallback(0.9, [track, next] { ProgressTrackUi::Show(*track, next); });
        // Stations are named from State0, so the old progress is also the index of the station
        // this win fills: going from 2 to 3 punches State2. A full track punches its last station,
        // as there is no later one. The punch starts at 0.9, together with the redraw.
        if (Node* station =
                track->Find("State" + std::to_string(std::min(state, ProgressTrackUi::Steps - 1))))
            sequence->Insert(0.9, bv::Tweens::PunchScale(*station, {0.5f, 0.5f}, 0.5, 6).shared_from_this());
    }
    Label(body, "TrackHint", "Win 6 games to open the chest!", Theme::SmallSize, 850, {760, 56},
          Theme::TextLight, false);

    auto confirmWon = Call(controller, [](CM_GameEnd& c) { c.OnConfirmClick(CM_GameEnd::WonSteps); });
    Node* confirm = Theme::MakeButton(body, "ConfirmBtn", "CONTINUE", "OnConfirmClick(1)", confirmWon,
                                      Theme::ButtonStyle::Green, {560, 160});
    // Going back counts as CONTINUE and passes WonSteps too, so leaving that way does not lose the
    // step.
    controller->onBack = confirmWon;
    PlaceAt(*confirm, 1000, {560, 160});

    // Listed from the top of the panel to the bottom. Rows go in as whole nodes, so their inner
    // pictures and texts move with them.
    controller->popElements = {stars, score->GetNode(), caption->GetNode(), xp, section, confirm};
}

void BuildLost(Node& node) {
    node.transform.Stretch();
    auto* controller = node.Add<CM_GameEnd>();
    const GameFigures game = ReadGame();

    Theme::Dialog dialog = Theme::MakeDialog(node, "Backdrop", "GAME OVER", {920, 1060}, "", nullptr);
    DressTitle(*controller, dialog);
    Node& body = *dialog.body;

    // The ribbon says it: no second banner under it.
    bv::Text* reached = Label(
        body, "ReachedTxt",
        "You made it to question " + std::to_string(game.reached) + " of " + std::to_string(game.questions),
        Theme::BodySize, 110, {780, 70});
    // The two boxes are 340 wide and centred 190 to either side of the middle, which leaves a gap
    // of 40 between them.
    bv::Text* score = StatBox(body, "ScoreBox", "CORRECT", "ScoreTxt", std::to_string(game.correct), 280,
                              {340, 220}, {-190, 0});
    bv::Text* xp = StatBox(body, "XPBox", "XP GAINED", "XPTxt", "+" + std::to_string(game.xp), 280,
                           {340, 220}, {190, 0});
    // Shown for information only: unlike in BuildWon, no sequence moves the track on, and the
    // confirm button passes LostSteps.
    Node* section = TrackSection(body, TrackState(), 555);
    auto confirmLost = Call(controller, [](CM_GameEnd& c) { c.OnConfirmClick(CM_GameEnd::LostSteps); });
    Node* confirm = Theme::MakeButton(body, "ConfirmBtn", "CONTINUE", "OnConfirmClick(0)", confirmLost,
                                      Theme::ButtonStyle::Orange, {560, 160});
    controller->onBack = confirmLost;
    PlaceAt(*confirm, 775, {560, 160});

    // StatBox returned the number texts, so Parent() is needed to name the whole boxes; otherwise
    // the numbers would be listed without their frames and captions.
    controller->popElements = {reached->GetNode(), score->GetNode()->Parent(), xp->GetNode()->Parent(),
                               section, confirm};
}

void BuildAreYouSure(Node& node) {
    node.transform.Stretch();
    auto* controller = node.Add<CM_GameEnd>();
    // Made before the dialog because MakeDialog takes it for the close button. STAY uses the same
    // handler, so both ways of declining end in OnCloseBtnClick.
    auto stay = Call(controller, [](CM_GameEnd& c) { c.OnCloseBtnClick(); });

    Theme::Dialog dialog =
        Theme::MakeDialog(node, "Backdrop", "QUIT GAME?", {880, 760}, "OnCloseBtnClick", stay);
    DressTitle(*controller, dialog);
    Node& body = *dialog.body;

    bv::Text* message = Label(
        body, "MessageTxt", "Leave this game?\nThe XP and mission progress you have earned so far are kept.",
        Theme::BodySize, 190, {740, 220});
    Node* stayBtn = Theme::MakeButton(body, "StayBtn", "STAY", "OnCloseBtnClick", stay,
                                      Theme::ButtonStyle::Green, {340, 150});
    PlaceAt(*stayBtn, 430, {340, 150}, -190);
    // The one button here that confirms leaving; it passes QuitSteps instead of the won or lost
    // count.
    Node* quit =
        Theme::MakeButton(body, "QuitBtn", "QUIT", "OnConfirmClick(0)",
                          Call(controller, [](CM_GameEnd& c) { c.OnConfirmClick(CM_GameEnd::QuitSteps); }),
                          Theme::ButtonStyle::Red, {340, 150});
    PlaceAt(*quit, 430, {340, 150}, 190);

    controller->popElements = {dialog.close, message->GetNode(), stayBtn, quit};
    // The panel on screen is the one whose close button opened the dialog; SetValue, when the
    // panel calls it, names it again.
    if (QuizManager::Instance)
        controller->content = QuizManager::Instance->Current();
}

void BuildRaceOver(Node& node) {
    node.transform.Stretch();
    auto* controller = node.Add<GameEndPopUp>();
    controller->audioSource = node.Add<bv::AudioSource>();
    // Shared by the close button and MAIN MENU, so both leave through OnClose(true).
    auto close = Call(controller, [](GameEndPopUp& c) { c.OnClose(true); });

    Theme::Dialog dialog =
        Theme::MakeDialog(node, "Backdrop", "TIME'S UP!", {920, 1320}, "OnClose(true)", close);
    Node& body = *dialog.body;

    // The zeros in the score, best and star texts are starting values. They stand if there is no
    // game; otherwise the update near the end is given the real figures.
    controller->ScoreTxt = StatBox(body, "ScoreBox", "SCORE", "ScoreTxt", "0", 170, {380, 250}, {-200, 0});
    controller->HighScoreTxt =
        StatBox(body, "HighScoreBox", "BEST", "HighScoreTxt", "0", 170, {380, 250}, {200, 0});

    Node* starsRow = body.CreateChild("StarsRow");
    PlaceAt(*starsRow, 400, {600, 150});
    Node* star = Icon(*starsRow, "StarIcon", "ui/star", Theme::Accent, {130, 130});
    star->transform.anchoredPosition = {-120, 0};
    bv::Text* stars =
        Theme::MakeLabel(*starsRow, "StarsTxt", "0", Theme::TitleSize + 20, {240, 140}, Theme::Accent);
    stars->GetNode()->transform.anchoredPosition = {60, 0};
    controller->StarsTxt = stars;
    Label(body, "StarsCaption", "STARS EARNED", Theme::SmallSize, 490, {600, 56});

    Node* video = Theme::MakeButton(body, "VideoBtn", "WATCH: x2 STARS", "OnVideoAdClick",
                                    Call(controller, [](GameEndPopUp& c) { c.OnVideoAdClick(); }),
                                    Theme::ButtonStyle::Blue, {660, 150});
    PlaceAt(*video, 640, {660, 150});
    controller->VideoBtn = video;
    // The pulse runs on the label, not on the button node, so the button's own scale stays free
    // for other effects.
    bv::Tweens::Scale(*video->Find("Label"), 1.05f, 0.7)
        .SetEase(bv::Ease::InOutSine)
        .SetLoops(-1, bv::LoopType::Yoyo);
    Node* again = Theme::MakeButton(body, "PlayAgainBtn", "PLAY AGAIN", "OnPlayAgainBtnClick",
                                    Call(controller, [](GameEndPopUp& c) { c.OnPlayAgainBtnClick(); }),
                                    Theme::ButtonStyle::Green, {660, 150});
    PlaceAt(*again, 820, {660, 150});
    Node* home = Theme::MakeButton(body, "HomeBtn", "MAIN MENU", "OnClose(true)", close,
                                   Theme::ButtonStyle::Grey, {660, 130});
    PlaceAt(*home, 990, {660, 130});

    // The slips and the banner hang under one parent, and the controller receives that parent, so
    // a single SetActive shows or hides both. It is switched off only after its contents are
    // complete.
    Node* confetti = node.CreateChild("Confetti");
    confetti->transform.Stretch();
    Node* slips = confetti->CreateChild("Slips");
    slips->transform.Stretch();
    slips->Add<ConfettiBurst>();
    bv::Text* best = Theme::MakeLabel(*confetti, "NewBestTxt", "NEW HIGH SCORE!", Theme::TitleSize,
                                      {960, 130}, Theme::Accent);
    Theme::Place(*best->GetNode(), {0.5f, 0}, {0, 120}, {960, 130});
    bv::Tweens::Scale(*best->GetNode(), 1.08f, 0.5)
        .SetEase(bv::Ease::InOutSine)
        .SetLoops(-1, bv::LoopType::Yoyo);
    confetti->SetActive(false);
    controller->Confetti = confetti;
    // The game's result, as the controller hands it over; a later UpdatePopUpValues from the
    // controller finds the high score already stored and shows the same.
    if (const QuizManager* game = QuizManager::Instance) {
        // Without a GameManager the best score to compare with is 0.
        int highScore = GameManager::instance ? GameManager::instance->Player.RAT_HighScore : 0;
        // Comes after the wiring because the controller needs its text, button and confetti fields
        // set by then. The layout check below has to stay after this call, so that it sees the
        // state in which the update leaves the video button.
        controller->UpdatePopUpValues(game->TotalCorrectAnswer, highScore, game->StarGained);
    }
    // Without the doubling offer the two other buttons close up under the stars, on a shorter panel.
    if (!video->ActiveSelf()) {
        // Both buttons move up by 180, the distance between the video and play-again rows (820 -
        // 640), and the panel loses the same 180, going from 1320 to 1140. If one row moves, all
        // of these values have to follow.
        PlaceAt(*again, 640, {660, 150});
        PlaceAt(*home, 810, {660, 130});
        dialog.panel->transform.sizeDelta.y -= 180;
    }
}

}  // namespace GameEndDialogs

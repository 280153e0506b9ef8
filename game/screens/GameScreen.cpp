/*
 * Builds the game scene and the question panels shown in it. Build creates the QuizManager first,
 * then lets each part builder add its nodes to the canvas and store them in the manager's fields.
 * The panels are not made with the screen: the manager receives two functions that build one on
 * demand, for the classic or the race layout. A panel borrows the clock and the effect zone from
 * the controller and its canvas, so the clock must exist before a panel is built. Register
 * supplies the scene builder and the named effects.
 */
#include "game/screens/GameScreen.h"

#include <string>

#include "engine/AudioSource.h"
#include "engine/Engine.h"
#include "engine/Figure.h"
#include "engine/Node.h"
#include "engine/Resources.h"
#include "engine/UiComponents.h"
#include "game/core/GameManager.h"
#include "game/menus/TextFlyEffect.h"
#include "game/quiz/PowerUpManager.h"
#include "game/quiz/QuizContent.h"
#include "game/quiz/QuizManager.h"
#include "game/screens/ContinueOfferUi.h"
#include "game/screens/SceneScreens.h"
#include "game/screens/Theme.h"

using bv::Node;
using bv::Vec2;

namespace GameScreen {
namespace {

constexpr float kClockSize = 220;
constexpr float kClockY = 300;
constexpr Vec2 kOptionSize{860, 140};
// Vertical positions are centres measured down from the top. The question card ends at 730 + 280 =
// 1010 and the first option starts at 1110 - 70 = 1040, which leaves 30 between them.
constexpr float kFirstOptionY = 1110;
// The option height of 140 plus a gap of 18, so the option with index 2 is centred at 1110 + 316 =
// 1426.
constexpr float kOptionStep = 158;

// Gives null for a picture without an asset path, so callers can test for it; BuildOption then
// draws a plain shape.
bv::PicturePtr OptionPicture(const std::string& name) {
    return bv::Resources::AssetPath(name).empty() ? nullptr : bv::Resources::LoadPicture(name);
}

// Press feedback of the screen's round buttons.
void PressFeedback(Node& button) {
    // A node without a button is left alone. On the others the two pointer callbacks are replaced,
    // not added to.
    auto* b = button.Get<bv::Button>();
    if (!b)
        return;
    // The node is held through a handle and the manager is looked up at each press, so a press
    // after either has gone does nothing.
    bv::Ref<Node> target(&button);
    b->onPointerDown = [target] {
        if (QuizManager::Instance && target)
            QuizManager::Instance->OnButtonPointerDown(*target);
    };
    b->onPointerUp = [target] {
        if (QuizManager::Instance && target)
            QuizManager::Instance->OnButtonPointerUp(*target);
    };
}

void BuildTopBar(Node& canvas, QuizManager& qm) {
    Node* bar = Theme::Place(*canvas.CreateChild("TopBar"), {0.5f, 0}, {0, 100}, {1080, 200});

    // The frame is the outline-coloured shape showing around a smaller face. The face is 12 less
    // in each direction, 6 per side, and its corner radius is also 6 less (34 against 40), which
    // keeps the rim even around the corners.
    Node* counter = Theme::Place(*bar->CreateChild("QuestionCounter"), {0.5f, 0.5f}, {0, -5}, {360, 130});
    Theme::MakeShape(*counter, bv::Image::Shape::RoundedRect, Theme::Outline, 40);
    Node* face = counter->CreateChild("Face");
    face->transform.Stretch();
    face->transform.sizeDelta = {-12, -12};
    Theme::MakeShape(*face, bv::Image::Shape::RoundedRect, Theme::Panel, 34);
    qm.QuestionTxt =
        Theme::MakeLabel(*counter, "QuestionTxt", "QUESTION\n1/10", Theme::SmallSize, {320, 110});

    Node* xp = Theme::MakeCounter(*bar, "XPCounter", "ui/xp", "XPText", "0", Theme::Blue, {250, 90});
    Theme::Place(*xp, {1, 0.5f}, {-150, -40}, xp->transform.sizeDelta);
    // The name searched for is the one given to MakeCounter above; the two have to be changed
    // together. The star counter works the same way.
    qm.XPText = xp->Find("XPText")->Get<bv::Text>();
    if (Node* icon = xp->Find("Icon"))
        Theme::MakeLabel(*icon, "XPMark", "XP", 30, {90, 60});
    Node* stars =
        Theme::MakeCounter(*bar, "StarCounter", "ui/star", "StarTxt", "0", Theme::Accent, {250, 90});
    Theme::Place(*stars, {1, 0.5f}, {-150, 65}, stars->transform.sizeDelta);
    qm.StarTxt = stars->Find("StarTxt")->Get<bv::Text>();
    // This assigns the list, while the clock and the power-up bar append to it. The top bar
    // therefore has to be built before them, or their entries would be lost.
    qm.popInOnOpen = {counter, xp, stars};
}

void BuildClockAt(Node& canvas, QuizManager& qm, float clockY) {
    // MakeClock returns the filling image, so the clock itself is reached through its parent.
    bv::Image* fill = Theme::MakeClock(canvas, "Clock", "TimerTxt", kClockSize);
    Node* clock = fill->GetNode()->Parent();
    Theme::Place(*clock, {0.5f, 0}, {0, clockY}, {kClockSize, kClockSize});
    qm.TimeFiller = fill;
    qm.TimerTxt = clock->Find("TimerTxt")->Get<bv::Text>();
    qm.popInOnOpen.emplace_back(clock);

    // The ticking sound is only prepared here, as a looping clip on its own node; starting it is
    // left to the holder of audioSource.
    Node* tick = canvas.CreateChild("ClockTicking");
    auto* audio = tick->Add<bv::AudioSource>();
    audio->clip = "sounds/clock_tick";
    audio->loop = true;
    qm.audioSource = audio;

    // BuildPanel finds this node by name, so the name must stay the same in both places. It begins
    // 230 - 100 = 130 right of the clock's centre, 20 clear of the clock's edge at 110.
    Theme::Place(*canvas.CreateChild("EffectZone"), {0.5f, 0}, {230, clockY}, {200, 100});

    // Starts on the clock's centre, the point from which the StarGain clip measures its flight.
    Node* star = Theme::Place(*canvas.CreateChild("StarAnimation"), {0.5f, 0}, {0, clockY}, {260, 260});
    auto* image = star->Add<bv::Image>();
    image->raycastTarget = false;
    image->preserveAspect = true;
    image->color = {1, 1, 1, 1};
    // Without the picture a circle in the accent colour stands in; white is set beforehand so that
    // a loaded picture keeps its own colours.
    if (!Theme::UsePicture(*image, "ui/star"))
        image->shape = bv::Image::Shape::Circle, image->color = Theme::Accent;
    auto* figure = star->Add<bv::Figure>();
    figure->SetDesign("StarGain");
    qm.starAnimation = figure;
    star->SetActive(false);
}

void BuildPowerUpBarOn(Node& canvas, QuizManager& qm) {
    Node* bar = Theme::Place(*canvas.CreateChild("PowerUpBar"), {0.5f, 1}, {0, -140}, {1000, 210});
    Theme::MakeShape(*bar, bv::Image::Shape::RoundedRect, {0, 0, 0, 0.3f}, 60);
    // Added while the bar is hidden, so that its first enabling sees the wired buttons.
    bar->SetActive(false);
    auto* powers = bar->Add<PowerUpManager>();
    // One row describes one power. The member pointers name the PowerUpManager fields that row
    // fills, so a single loop can wire all the buttons.
    struct PowerSpec {
        const char* name;
        const char* text;
        const char* icon;
        const char* inactiveIcon;
        const char* fallback;
        bv::Ref<bv::Image> PowerUpManager::*face;
        bv::Ref<bv::Text> PowerUpManager::*count;
        bv::PicturePtr PowerUpManager::*active;
        bv::PicturePtr PowerUpManager::*inactive;
    };
    // The order of the rows sets the number passed to SelectPower: the first row is power 1 and
    // the last is power 4. Moving a row changes what its button selects, and the table needs at
    // least PowerCount rows.
    const PowerSpec specs[] = {
        {"Power_2X_GO", "Power_2X_Txt", "ui/power_2x_active", "ui/power_2x_inactive", "2x",
         &PowerUpManager::Power_2X_GO, &PowerUpManager::Power_2X_Txt, &PowerUpManager::Img_Power_2X_Active,
         &PowerUpManager::Img_Power_2X_InActive},
        {"Power_Swap_GO", "Power_Swap_Txt", "ui/power_swap_active", "ui/power_swap_inactive", "S",
         &PowerUpManager::Power_Swap_GO, &PowerUpManager::Power_Swap_Txt,
         &PowerUpManager::Img_Power_Swap_Active, &PowerUpManager::Img_Power_Swap_InActive},
        {"Power_Reveal_GO", "Power_Reveal_Txt", "ui/power_reveal_active", "ui/power_reveal_inactive", "R",
         &PowerUpManager::Power_Reveal_GO, &PowerUpManager::Power_Reveal_Txt,
         &PowerUpManager::Img_Power_Reveal_Active, &PowerUpManager::Img_Power_Reveal_InActive},
        {"Power_Eliminate_GO", "Power_Eliminate_Txt", "ui/power_eliminate_active",
         "ui/power_eliminate_inactive", "-2", &PowerUpManager::Power_Eliminate_GO,
         &PowerUpManager::Power_Eliminate_Txt, &PowerUpManager::Img_Power_Eliminate_Active,
         &PowerUpManager::Img_Power_Eliminate_InActive},
    };
    bv::Ref<PowerUpManager> owner(powers);
    for (int i = 0; i < PowerUpManager::PowerCount; ++i) {
        const PowerSpec& design = specs[i];
        int type = i + 1;
        Node* button =
            Theme::MakeIconButton(*bar, design.name, design.icon, "SelectPower(" + std::to_string(type) + ")",
                                  [owner, type] {
                                      if (owner)
                                          owner->SelectPower(type);
                                  },
                                  design.fallback, {170, 170});
        // The centres fall at -375, -125, 125 and 375. With buttons 170 wide that leaves 80
        // between neighbours and 40 at each end of the 1000 wide bar.
        Theme::Place(*button, {0.5f, 0.5f}, {-375.f + 250.f * i, 0}, {170, 170});
        // Reaches 10 beyond the button on each side. It is moved to the first child position so
        // that it comes before the button's other children, and it stays hidden until selected
        // elsewhere.
        Node* outline = button->CreateChild("Outline");
        outline->transform.Stretch();
        outline->transform.sizeDelta = {20, 20};
        Theme::MakeShape(*outline, bv::Image::Shape::Circle, {1, 0.85f, 0.2f, 0.55f});
        outline->SetActive(false);
        outline->SetSiblingIndex(0);

        Node* badge = Theme::Place(*button->CreateChild("Badge"), {1, 0}, {-18, 18}, {72, 72});
        Theme::MakeShape(*badge, bv::Image::Shape::Circle, Theme::Outline);
        Node* badgeFace = badge->CreateChild("Face");
        badgeFace->transform.Stretch();
        badgeFace->transform.sizeDelta = {-10, -10};
        Theme::MakeShape(*badgeFace, bv::Image::Shape::Circle, Theme::Wrong);
        powers->*design.count = Theme::MakeLabel(*badge, design.text, "+", 34, {60, 60});
        powers->*design.face = button->Get<bv::Image>();
        // Either picture may be null when its asset is missing; the button's visible fallback text
        // is passed separately to MakeIconButton.
        powers->*design.active = OptionPicture(design.icon);
        powers->*design.inactive = OptionPicture(design.inactiveIcon);
        PressFeedback(*button);
        qm.popInOnOpen.emplace_back(button);
    }
    bar->SetActive(true);
    // The manager gets the bar's node, not the PowerUpManager component on it.
    qm.powerUpManager = bar;
}

// The node name counts from 1 but the answer index from 0: index 0 makes Option1, calls
// SelectAnswer(0) and shows the letter A.
void BuildOption(Node& parent, QuizContent& panel, int index) {
    std::string name = "Option" + std::to_string(index + 1);
    Node* option = Theme::Place(*parent.CreateChild(name), {0.5f, 0},
                                {0, kFirstOptionY + kOptionStep * index}, kOptionSize);
    auto* image = option->Add<bv::Image>();
    image->raycastTarget = true;
    // BuildPanel has to load the option pictures before it calls this. Without the normal picture
    // the option becomes a rounded shape whose radius is half its height, 70, so its ends are full
    // half circles.
    if (panel.NormalAnsOptionImage) {
        image->SetPicture(panel.NormalAnsOptionImage, "ui/option_normal");
    } else {
        image->shape = bv::Image::Shape::RoundedRect;
        image->cornerRadius = kOptionSize.y / 2;
    }
    auto* button = option->Add<bv::Button>();
    bv::Ref<QuizContent> owner(&panel);
    button->SetHandler("SelectAnswer(" + std::to_string(index) + ")", [owner, index] {
        if (owner)
            owner->SelectAnswer(index);
    });
    Theme::MakeLabel(*option, "Label", "", Theme::BodySize, {kOptionSize.x - 250, kOptionSize.y - 30},
                     Theme::TextDark, false);
    // The option's letter at its left, and at its right the mark the answer leaves: a tick on the
    // right option, a cross on a wrong pick, so the result never rests on colour alone.
    Node* letter = Theme::Place(*option->CreateChild("Letter"), {0, 0.5f}, {66, -2}, {84, 84});
    Theme::MakeShape(*letter, bv::Image::Shape::Circle, Theme::Outline);
    Theme::MakeLabel(*letter, "LetterTxt", std::string(1, char('A' + index)), Theme::BodySize, {70, 70});
    // Both marks take the same spot at the right edge and start hidden, so at most one of them
    // should be switched on at a time.
    for (const auto& [markName, glyph] : {std::pair{"Tick", "\u2713"}, std::pair{"Cross", "\u2717"}}) {
        Node* mark = Theme::Place(*option->CreateChild(markName), {1, 0.5f}, {-66, -2}, {84, 84});
        Theme::MakeShape(*mark, bv::Image::Shape::Circle, Theme::Outline);
        Node* face = Theme::MakeFill(*mark, "Face", 5);
        Theme::MakeShape(*face, bv::Image::Shape::Circle, Theme::TextLight);
        Theme::MakeLabel(*face, "MarkTxt", glyph, Theme::HeadingSize, {70, 70}, Theme::TextDark, false);
        mark->SetActive(false);
    }
    // Appended in call order. BuildPanel counts up from 0, so the position in Options matches the
    // index the button passes to SelectAnswer.
    panel.Options.emplace_back(button);
}

// The card carries two layouts over the same area, one for text alone and one with a picture, and
// the panel gets both nodes to choose between. Neither is switched off here.
void BuildCard(Node& panelNode, QuizContent& panel) {
    Node* card = Theme::MakePanel(panelNode, "QuestionCard", {960, 560});
    Theme::Place(*card, {0.5f, 0}, {0, 730}, {960, 560});
    panel.parts.emplace_back(card);

    Node* plain = card->CreateChild("QuestionWithOutImageGO");
    plain->transform.Stretch();
    panel.QuestionWithOutImageGO = plain;
    panel.QuestionNoImage = Theme::MakeLabel(*plain, "QuestionNoImage", "", Theme::HeadingSize, {860, 460});

    Node* pictured = card->CreateChild("QuestionWithImageGO");
    pictured->transform.Stretch();
    panel.QuestionWithImageGO = pictured;
    // In the card's height of 560 the frame covers 50 to 340 and the text below it 380 to 530,
    // leaving 40 between picture and text.
    Node* frame = Theme::Place(*pictured->CreateChild("PictureFrame"), {0.5f, 0}, {0, 195}, {380, 290});
    Theme::MakeShape(*frame, bv::Image::Shape::RoundedRect, Theme::Outline, 18);
    Node* picture = frame->CreateChild("QuestionImage");
    picture->transform.Stretch();
    picture->transform.sizeDelta = {-16, -16};
    auto* image = picture->Add<bv::Image>();
    image->raycastTarget = false;
    // Question pictures of different proportions are fitted without stretching into the 364 by 274
    // left inside the frame.
    image->preserveAspect = true;
    panel.QuestionImage = image;
    bv::Text* text = Theme::MakeLabel(*pictured, "QuestionWithImage", "", Theme::BodySize, {860, 150});
    Theme::Place(*text->GetNode(), {0.5f, 1}, {0, -105}, {860, 150});
    panel.QuestionWithImage = text;
}

void BuildGoalPill(Node& panelNode, QuizContent& panel) {
    // Level with the clock of this screen and left of it: the pill's right edge is at -185 and the
    // clock's left edge at -110. It uses the fixed kClockY, so it does not follow a clock placed
    // at another height.
    Node* pill = Theme::Place(*panelNode.CreateChild("GoalPill"), {0.5f, 0}, {-300, kClockY}, {230, 130});
    Theme::MakeShape(*pill, bv::Image::Shape::RoundedRect, {0, 0, 0, 0.35f}, 40);
    Theme::MakeLabel(*pill, "GoalTitle", "GOAL", Theme::SmallSize - 6, {200, 44}, Theme::Accent)
        ->GetNode()
        ->transform.anchoredPosition = {0, 30};
    panel.RAT_GoalTxt = Theme::MakeLabel(*pill, "RAT_GoalTxt", "0/5", Theme::BodySize, {200, 64});
    panel.RAT_GoalTxt->GetNode()->transform.anchoredPosition = {0, -22};
    panel.parts.emplace_back(pill);
}

void RegisterEffects(bv::Engine& engine) {
    // Returns a builder for one effect. The text and colour are captured by value because the
    // builder runs later, when the effect is instantiated and these arguments are gone.
    auto effect = [](const std::string& value, bv::Color color) {
        return [value, color](Node& node) {
            node.transform.sizeDelta = {200, 100};
            Theme::MakeLabel(node, "Text", value, Theme::HeadingSize, {200, 100}, color);
            node.Add<TextFlyEffect>();
        };
    };
    engine.RegisterPrefab("Effect/Effect+5", effect("+5", Theme::Correct));
    engine.RegisterPrefab("Effect/Effect-10", effect("-10", Theme::Wrong));
    engine.RegisterPrefab("Effect/Effect", effect("", Theme::Accent));
}

void RegisterStarAnimation() {
    bv::FigureDesign design;
    design.skins["1"] = "ui/star";
    bv::FigureClip clip;
    clip.duration = 1.2;
    // The star pops up at the clock, settles, then flies in a straight line to the star counter
    // while shrinking to nothing. The end point matches the layout: the counter is at 540 - 150 =
    // 390 right of the middle and 100 + 65 = 165 from the top, which is 135 above the clock at
    // 300. Moving the counter or the clock means changing the last two keys.
    clip.keys = {
        {0.0, {0, 0}, {0, 0}, 0, 1},     {0.3, {0, 0}, {1.4f, 1.4f}, -12, 1},
        {0.55, {0, 0}, {1, 1}, 8, 1},    {0.9, {260, 90}, {0.6f, 0.6f}, 0, 1},
        {1.2, {390, 135}, {0, 0}, 0, 0},
    };
    design.clips["animation"] = clip;
    bv::Figure::RegisterDesign("StarGain", design);
}

}  // namespace

// The pictures and the controller's shared parts are stored first, since the option builder reads
// them. The panel shows its time on the screen's single clock instead of having one of its own.
// The returned component belongs to the given node.
QuizContent* BuildPanel(Node& node, QuizManager& controller, bool race) {
    node.transform.Stretch();
    auto* panel = node.Add<QuizContent>();
    panel->CorrectAnsOptionImage = OptionPicture("ui/option_correct");
    panel->WrongAnsOptionImage = OptionPicture("ui/option_wrong");
    panel->NormalAnsOptionImage = OptionPicture("ui/option_normal");
    panel->DisabledAnsOptionImage = OptionPicture("ui/option_disabled");
    panel->FillerM1 = controller.TimeFiller;
    panel->TimerTxt = controller.TimerTxt;
    // Without a canvas the panel simply has no effect zone.
    if (bv::Node* canvas = controller.canvas.Get())
        panel->EffectZone = canvas->Find("EffectZone");
    panel->audioSource = node.Add<bv::AudioSource>();

    bv::Ref<QuizContent> owner(panel);
    Node* close = Theme::MakeIconButton(node, "CloseBtn", "ui/cross", "CloseGame",
                                        [owner] {
                                            if (owner)
                                                owner->CloseGame();
                                        },
                                        "X", {120, 120});
    Theme::Place(*close, {0, 0}, {95, 100}, {120, 120});
    PressFeedback(*close);
    panel->closeButton = close->Get<bv::Button>();

    if (race)
        BuildGoalPill(node, *panel);
    BuildCard(node, *panel);
    // Must run in ascending order, as each option appends itself to the panel's list.
    for (int i = 0; i < QuizContent::OptionCount; ++i)
        BuildOption(node, *panel, i);
    return panel;
}

void Build(Node& canvas) {
    Theme::MakeBackground(canvas);
    Node* controllerNode = canvas.CreateChild("QuizManager");
    auto* qm = controllerNode->Add<QuizManager>();
    // Set before any panel can be built, because BuildPanel searches this canvas for the effect
    // zone.
    qm->canvas = &canvas;

    BuildTopBar(canvas, *qm);
    BuildClockAt(canvas, *qm, kClockY);
    // Created between the clock and the power-up bar, so panels put into it later keep their place
    // in the child order, ahead of the bar and the continue offer.
    Node* area = canvas.CreateChild("QuizArea");
    area->transform.Stretch();
    qm->panelParent = area;
    BuildPowerUpBarOn(canvas, *qm);

    qm->AdPopUp = ContinueOfferUi::Build(canvas);

    bv::Ref<QuizManager> owner(qm);
    // The outer call fixes the layout, and the inner function receives the node when a panel is
    // wanted. It holds the manager through a handle and gives null if the manager has gone by
    // then.
    auto panelTemplate = [owner](bool race) {
        return [owner, race](Node& node) -> QuizContent* {
            return owner ? BuildPanel(node, *owner, race) : nullptr;
        };
    };
    qm->CM_QuizPanel = panelTemplate(false);
    qm->RAT_QuizPanel = panelTemplate(true);
}

// Lets another screen put the same clock, with its ticking, effect zone and star, at its own
// height. Like BuildPowerUpBar it appends to popInOnOpen, so a caller that assigns that list has
// to do so first.
void BuildClock(Node& canvas, QuizManager& controller, float y) {
    BuildClockAt(canvas, controller, y);
}

void BuildPowerUpBar(Node& canvas, QuizManager& controller) {
    BuildPowerUpBarOn(canvas, controller);
}

// The effects and the StarGain figure are found by name, so this has to run before the scene is
// opened.
void Register(bv::Engine& engine) {
    SceneScreens::Set("07_Game", Build);
    RegisterEffects(engine);
    RegisterStarAnimation();
}

}  // namespace GameScreen

/*
 * Builds the screen of the "08_MultiGame" scene and ties it to a QuizManager. Build adds the
 * manager first, because the helpers that run after it store the images, labels and nodes they
 * make in its fields. The question panel is not made along with the screen: Build leaves a
 * function in MP_QuizPanel that makes one on demand and puts the opponent's mark on its options.
 * Register hands Build to SceneScreens, which calls it with the scene's canvas.
 */
#include "game/screens/MultiGameScreen.h"

#include <string>

#include "engine/BackKey.h"
#include "engine/Behaviour.h"
#include "engine/Engine.h"
#include "engine/Node.h"
#include "engine/Resources.h"
#include "engine/UiComponents.h"
#include "game/multiplayer/MultiplayerManager.h"
#include "game/quiz/QuizContent.h"
#include "game/quiz/QuizManager.h"
#include "game/screens/GameScreen.h"
#include "game/screens/MatchCards.h"
#include "game/screens/SceneScreens.h"
#include "game/screens/Theme.h"

using bv::Node;
using bv::Vec2;

namespace MultiGameScreen {
namespace {

constexpr float kClockY = 250;
// Distance of a player from the canvas's centre line; Build passes it negated for player 1 and as
// it is for player 2.
constexpr float kPlayerX = 360;
constexpr float kMarkersY = 410;

// The back key on this screen: the panel on screen asks whether to quit.
class BackToQuit : public bv::Behaviour {
  public:
    void OnEnable() override {
        // Manager and panel are looked up when the key is pressed, not when the handler is set:
        // Build creates this node before the manager exists. With neither of them the press does
        // nothing.
        bv::BackKey::SetHandler(*this, [] {
            QuizManager* qm = QuizManager::Instance;
            if (QuizContent* panel = qm ? qm->Current() : nullptr)
                panel->CloseGame();
            else if (qm)
                qm->GoToHome();  // no game to ask about: nothing is lost by leaving
        });
    }
    void OnDisable() override { bv::BackKey::ClearHandler(*this); }
};

// Builds one player's column and files its parts under that player's fields in the manager. The
// node names come from `number`, so 1 gives "Player1", "Player1Pic", "Player1ScoreTxt" and so on.
// Any number other than 1 is stored as player 2.
void BuildPlayer(Node& canvas, QuizManager& qm, int number, float x, bv::Color ring) {
    const std::string id = "Player" + std::to_string(number);
    Node* player = Theme::Place(*canvas.CreateChild(id), {0.5f, 0}, {x, kClockY - 20}, {300, 260});
    Node* frame = Theme::Place(*player->CreateChild("Frame"), {0.5f, 0}, {0, 70}, {140, 140});
    Theme::MakeShape(*frame, bv::Image::Shape::Circle, Theme::Outline);
    // The circles are nested by growing insets: the ring at 6 leaves a rim of the outline visible,
    // and the face at 14 leaves a band of the ring's colour.
    Node* halo = Theme::MakeFill(*frame, "Ring", 6);
    Theme::MakeShape(*halo, bv::Image::Shape::Circle, ring);
    Node* face = Theme::MakeFill(*frame, id + "Pic", 14);
    auto* pic = face->Add<bv::Image>();
    pic->shape = bv::Image::Shape::Circle;
    pic->raycastTarget = false;
    // A placeholder portrait goes in first; if that picture cannot be used, the circle is filled
    // with a plain panel colour instead.
    if (!Theme::UsePicture(*pic, number == 1 ? "DummyPics/player01" : "DummyPics/player02"))
        pic->color = Theme::PanelLight;
    bv::Image* flag = MatchCards::MakeFlag(*frame, id + "Flag", 140);
    bv::Text* name = Theme::MakeLabel(*player, id + "Name", "", Theme::SmallSize, {300, 56});
    Theme::Place(*name->GetNode(), {0.5f, 0}, {0, 170}, {300, 56});
    Node* pill = Theme::Place(*player->CreateChild(id + "Score"), {0.5f, 0}, {0, 232}, {170, 70});
    Theme::MakeShape(*pill, bv::Image::Shape::RoundedRect, {0, 0, 0, 0.35f}, 35);
    bv::Text* score =
        Theme::MakeLabel(*pill, id + "ScoreTxt", "0", Theme::BodySize, {160, 64}, Theme::Accent);
    Node* effect = Theme::Place(*player->CreateChild(id + "ScoreEffect"), {0.5f, 0}, {0, 300}, {200, 100});
    // The manager has separate fields for the two players rather than an array, so a part added to
    // one branch needs its twin in the other.
    if (number == 1) {
        qm.Player1Pic = pic, qm.Player1Flag = flag, qm.Player1Name = name, qm.Player1ScoreTxt = score,
        qm.Player1ScoreEffect = effect;
    } else {
        qm.Player2Pic = pic, qm.Player2Flag = flag, qm.Player2Name = name, qm.Player2ScoreTxt = score,
        qm.Player2ScoreEffect = effect;
    }
    qm.popInOnOpen.emplace_back(player);
}

void BuildMarkers(Node& canvas, QuizManager& qm) {
    const int count = 7;
    Node* row = Theme::Place(*canvas.CreateChild("QuestionCnt"), {0.5f, 0}, {0, kMarkersY}, {620, 60});
    for (int i = 0; i < count; ++i) {
        // Marker centres are 90 apart and symmetric about the row's middle: i = 0 gives -270, i =
        // 3 gives 0 and i = 6 gives 270. With a size of 44 the row spans 584 of its 620. A
        // different count needs a new start value to stay centred.
        Node* marker = Theme::Place(*row->CreateChild("Marker" + std::to_string(i)), {0.5f, 0.5f},
                                    {-270.f + 90.f * i, 0}, {44, 44});
        auto* image = marker->Add<bv::Image>();
        image->raycastTarget = false;
        image->shape = bv::Image::Shape::Circle;
        qm.QuestionCnt.emplace_back(image);
    }
    // Yields null for a picture that has no asset path, without trying to load it, so
    // ActiveQuestion and InActiveQuestion can both be null.
    auto picture = [](const char* name) {
        return bv::Resources::AssetPath(name).empty() ? nullptr : bv::Resources::LoadPicture(name);
    };
    qm.ActiveQuestion = picture("ui/dot_active");
    qm.InActiveQuestion = picture("ui/dot_inactive");
    qm.popInOnOpen.emplace_back(row);
}

// The opponent's mark on an option: a small portrait at its right end.
void AddOpponentMark(bv::Button& option) {
    Node& node = *option.GetNode();
    Node* mark = Theme::Place(*node.CreateChild("OpponentMark"), {1, 0.5f}, {-175, 0}, {96, 96});
    // Index 1 makes the mark the option's second child, the place where the panel's layout
    // promises it.
    mark->SetSiblingIndex(1);
    Theme::MakeShape(*mark, bv::Image::Shape::Circle, Theme::Outline);
    Node* halo = Theme::MakeFill(*mark, "Ring", 5);
    Theme::MakeShape(*halo, bv::Image::Shape::Circle, Theme::Wrong);
    Node* face = Theme::MakeFill(*mark, "Face", 12);
    auto* pic = face->Add<bv::Image>();
    pic->shape = bv::Image::Shape::Circle;
    pic->raycastTarget = false;
    MultiplayerManager* match = MultiplayerManager::Instance;
    // The match's picture is read when the panel is built. Without a match or a picture the mark
    // takes the same placeholder as player 2 at the top, and then a plain colour.
    if (match && match->OpponentPic)
        pic->SetPicture(match->OpponentPic, "OpponentPic");
    else if (!Theme::UsePicture(*pic, "DummyPics/player02"))
        pic->color = Theme::PanelLight;
    // Built hidden, so that a new question does not show a pick before there is one.
    mark->SetActive(false);
}

}  // namespace

void Build(Node& canvas) {
    Theme::MakeBackground(canvas);
    canvas.CreateChild("BackKey")->Add<BackToQuit>();
    Node* controllerNode = canvas.CreateChild("QuizManager");
    auto* qm = controllerNode->Add<QuizManager>();
    qm->canvas = &canvas;

    BuildPlayer(canvas, *qm, 1, -kPlayerX, Theme::Blue);
    BuildPlayer(canvas, *qm, 2, kPlayerX, Theme::Wrong);
    GameScreen::BuildClock(canvas, *qm, kClockY);
    BuildMarkers(canvas, *qm);
    Node* area = canvas.CreateChild("QuizArea");
    area->transform.Stretch();
    qm->panelParent = area;
    GameScreen::BuildPowerUpBar(canvas, *qm);
    // Has to follow BuildPowerUpBar, because powerUpManager is read here to find the bar and its
    // buttons.
    if (Node* bar = qm->powerUpManager.Get()) {
        if (Node* swap = bar->Find("Power_Swap_GO"))
            swap->SetActive(false);
        float x = -250;
        // The three remaining buttons are spread to -250, 0 and 250, closing the gap left by the
        // swap. x advances even when a button is not found, so the others keep their places.
        for (const char* name : {"Power_2X_GO", "Power_Reveal_GO", "Power_Eliminate_GO"}) {
            if (Node* button = bar->Find(name))
                button->transform.anchoredPosition.x = x;
            x += 250;
        }
    }

    bv::Ref<QuizManager> owner(qm);
    // The function is kept and called later, so it holds the manager through a Ref and returns
    // null once that is gone. Empty entries among the panel's options are skipped.
    qm->MP_QuizPanel = [owner](Node& node) -> QuizContent* {
        if (!owner)
            return nullptr;
        QuizContent* panel = GameScreen::BuildPanel(node, *owner, false);
        for (auto& option : panel->Options)
            if (option)
                AddOpponentMark(*option);
        return panel;
    };
}

void Register(bv::Engine&) {
    SceneScreens::Set("08_MultiGame", Build);
}

}  // namespace MultiGameScreen

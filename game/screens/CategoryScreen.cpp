/*
 * Builds the category screen: life counter, close button, chest progress row and one passport card
 * per continent of the GameManager's rotation. Build creates the nodes, wires their buttons to a
 * CategoryManager and a StateManager, and hands the manager the list of elements to pop. NextIndex
 * picks the card to highlight, both at build time and later through the showNextCategory callback.
 * Without a GameManager the screen is still built, but has no passports. Register ties Build to
 * its scene name.
 */
#include "game/screens/CategoryScreen.h"

#include <map>
#include <vector>

#include "engine/Engine.h"
#include "engine/Node.h"
#include "engine/Tweens.h"
#include "engine/UiComponents.h"
#include "game/core/GameManager.h"
#include "game/quiz/CategoryManager.h"
#include "game/rewards/LifeManager.h"
#include "game/rewards/StateManager.h"
#include "game/screens/ProgressTrackUi.h"
#include "game/screens/SceneScreens.h"
#include "game/screens/Theme.h"

using bv::Node;
using bv::Vec2;

namespace CategoryScreenUi {
namespace {

// `skin` is the picture's name under "maps/", `title` the caption on the card and `cover` the
// booklet's colour. An empty skin or title marks a category without an entry; the pointers
// themselves are never null.
struct Continent {
    const char* skin;
    const char* title;
    bv::Color cover;
};

// Keyed by the category names as they stand in the rotation, which can differ from the skin:
// "Australia" uses "oceania".
const std::map<std::string, Continent>& Continents() {
    static const std::map<std::string, Continent> continents{
        {"Europe", {"europe", "EUROPE", bv::Color::Rgb(0x3157c9)}},
        {"Asia", {"asia", "ASIA", bv::Color::Rgb(0xc2344f)}},
        {"Africa", {"africa", "AFRICA", bv::Color::Rgb(0xd9822b)}},
        {"NorthAmerica", {"north-america", "NORTH AMERICA", bv::Color::Rgb(0x2f9b62)}},
        {"SouthAmerica", {"south-america", "SOUTH AMERICA", bv::Color::Rgb(0x8a3fc7)}},
        {"Australia", {"oceania", "OCEANIA", bv::Color::Rgb(0x1f9fb5)}},
    };
    return continents;
}

// Cards sit at x -240 and 240, so a width of 440 leaves 40 between the columns; a row step of 380
// leaves 20 between rows.
constexpr Vec2 kCard{440, 360};
constexpr float kRowStep = 380;

// Raycasts are off by default, so decoration laid over a card doesn't take the press meant for it.
bv::Image* Box(Node& node, bv::Color color, float radius, bool raycast = false) {
    auto* image = node.Add<bv::Image>();
    image->shape = bv::Image::Shape::RoundedRect;
    image->cornerRadius = radius;
    image->color = color;
    image->raycastTarget = raycast;
    return image;
}

// The node stretches with its parent and the negative sizeDelta shrinks it: an inset of 8 takes 16
// off the width and the height, 8 on each side.
Node* Inset(Node& parent, const std::string& name, float inset) {
    Node* node = parent.CreateChild(name);
    node->transform.Stretch();
    node->transform.sizeDelta = {-2 * inset, -2 * inset};
    return node;
}

// The passport of the continent the rotation plays next wears a gilt border and a NEXT badge.
void MarkNext(Node& card, bool next) {
    // Can be repeated on the same card: border and cover are set outright, and the badge is
    // created or removed only when its presence has to change.
    if (auto* border = card.Get<bv::Image>())
        border->color = next ? Theme::Accent : Theme::Outline;
    if (Node* cover = card.Find("Cover")) {
        // The cover lies on top of the card's own image, so a larger inset lets more of the border
        // show.
        const float inset = next ? 12 : 8;
        cover->transform.sizeDelta = {-2 * inset, -2 * inset};
    }
    Node* badge = card.Find("NextBadge");
    if (!next) {
        if (badge)
            bv::Engine::Current().Destroy(*badge);
        return;
    }
    // A badge already in place is kept; a second one would lie over it with a pulse of its own.
    if (badge)
        return;
    badge = Theme::Place(*card.CreateChild("NextBadge"), {1, 0}, {-40, 6}, {170, 70});
    // Radius 35 is half the height of 70, which gives round ends; the face is 60 high, hence 30.
    Box(*badge, Theme::Outline, 35);
    Box(*Inset(*badge, "Face", 5), Theme::Accent, 30);
    Theme::MakeLabel(*badge, "NextTxt", "NEXT", Theme::SmallSize, {150, 56}, Theme::TextDark, false);
    badge->transform.rotation = 10;
    // -1 loops without end, swinging between normal size and 1.1.
    bv::Tweens::Scale(*badge, 1.1f, 0.6).SetEase(bv::Ease::InOutSine).SetLoops(-1, bv::LoopType::Yoyo);
}

// A passport booklet: a coloured cover with a gilt-framed map and the continent's name.
Node* Passport(Node& grid, CategoryManager& manager, const std::string& category, Vec2 at, bool next) {
    // A category missing from the table still gets a working card: blue cover, its raw name as
    // title and a plain disc for the map.
    auto found = Continents().find(category);
    Continent look = found != Continents().end() ? found->second : Continent{"", "", Theme::Blue};
    std::string title = look.title[0] ? look.title : category;

    // The node's name is also its key: showNextCategory finds the card again by category + "Btn".
    Node* card = Theme::Place(*grid.CreateChild(category + "Btn"), {0.5f, 0}, at, kCard);
    // The card's own box is the one with raycasts on, so it takes presses for the whole booklet.
    Box(*card, Theme::Outline, 36, true);
    Node* cover = Inset(*card, "Cover", 8);
    Box(*cover, look.cover, 28);
    Node* shine = cover->CreateChild("Shine");
    // Anchored to the top 38% of the cover, so the highlight follows when MarkNext resizes the
    // cover.
    shine->transform.anchorMin = {0, 0.62f}, shine->transform.anchorMax = {1, 1};
    shine->transform.sizeDelta = {-30, -18};
    Box(*shine, {1, 1, 1, 0.12f}, 22);

    // Outlined: the yellow would not read on the lighter covers by itself.
    Theme::MakeLabel(*cover, "PassportTxt", "PASSPORT", Theme::SmallSize - 8, {360, 44}, Theme::Accent)
        ->GetNode()
        ->transform.anchoredPosition = {0, 140};
    Node* frame = Theme::Place(*cover->CreateChild("Frame"), {0.5f, 0.5f}, {0, -4}, {216, 216});
    auto* ring = frame->Add<bv::Image>();
    ring->shape = bv::Image::Shape::Circle;
    ring->color = Theme::Accent;
    ring->raycastTarget = false;
    Node* mapNode = Inset(*frame, "Map", 10);
    auto* map = mapNode->Add<bv::Image>();
    map->raycastTarget = false;
    map->preserveAspect = true;
    // The empty skin is tested first, so no picture is requested for an unknown category; the disc
    // also stands in when UsePicture returns false.
    if (!look.skin[0] || !Theme::UsePicture(*map, std::string("maps/") + look.skin)) {
        map->shape = bv::Image::Shape::Circle;
        map->color = Theme::PanelLight;
    }
    bv::Text* name = Theme::MakeLabel(*cover, "NameTxt", title, Theme::SmallSize + 4, {400, 60});
    name->GetNode()->transform.anchoredPosition = {0, -140};

    auto* button = card->Add<bv::Button>();
    // The handlers hold references instead of raw pointers and test them at each call, since the
    // manager or card may be gone by then.
    bv::Ref<CategoryManager> self(&manager);
    bv::Ref<bv::Image> picture(map);
    button->SetHandler("OnCategoryButtonClick", [self, picture] {
        if (CategoryManager* m = self.Get())
            m->OnCategoryButtonClick(picture.Get());
    });
    bv::Ref<Node> pressed(card);
    button->onPointerDown = [self, pressed] {
        if (self && pressed)
            self->OnButtonPointerDown(*pressed);
    };
    button->onPointerUp = [self, pressed] {
        if (self && pressed)
            self->OnButtonPointerUp(*pressed);
    };

    // Comes last because MarkNext looks up the card's image and its "Cover" child.
    MarkNext(*card, next);
    return card;
}

}  // namespace

// Gives an empty string for a category without an entry.
std::string MapSkin(const std::string& category) {
    auto found = Continents().find(category);
    return found == Continents().end() ? std::string() : found->second.skin;
}

namespace {
// Needs a GameManager, so callers test for one first. With six continents, QuizPlayed 2 gives 3,
// while 5 wraps to 0; a negative or too large value and an empty rotation give 0 too.
int NextIndex() {
    const auto& rotation = GameManager::instance->QuizContinent;
    const int count = static_cast<int>(rotation.size());
    int played = GameManager::instance->Player.QuizPlayed;
    return count > 0 && played >= 0 && played + 1 < count ? played + 1 : 0;
}
}  // namespace

std::string NextContinent() {
    // The empty rotation has to be caught here: NextIndex would return 0, which is no valid index
    // then.
    if (!GameManager::instance || GameManager::instance->QuizContinent.empty())
        return {};
    return GameManager::instance->QuizContinent[NextIndex()];
}

void Build(Node& canvas) {
    Theme::MakeBackground(canvas);
    auto* manager = canvas.CreateChild("CategoryManager")->Add<CategoryManager>();
    manager->canvas = &canvas;
    // Filled in the order in which the manager is to receive the elements: header, progress panel,
    // stations, chest, passports, close button, life counter.
    std::vector<bv::Ref<Node>> pops;

    Node* lives = Theme::MakeCounter(canvas, "LifeCounter", "ui/heart", "LifeAmount",
                                     std::to_string(LifeManager::Life), Theme::Wrong, {280, 96});
    Theme::Place(*lives, {0, 0}, {190, 100}, {280, 96});
    bv::Ref<CategoryManager> self(manager);
    Node* close = Theme::MakeIconButton(canvas, "CloseBtn", "ui/cross", "OnBackButton",
                                        [self] {
                                            if (CategoryManager* m = self.Get())
                                                m->OnBackButton();
                                        },
                                        "X", {120, 120});
    Theme::Place(*close, {1, 0}, {-90, 100}, {120, 120});

    Node* header = Theme::MakeRibbon(canvas, "Header", "CLASSIC MODE", 820);
    Theme::Place(*header, {0.5f, 0}, {0, 250}, header->transform.sizeDelta);
    bv::Text* hint = Theme::MakeLabel(canvas, "HintTxt", "Ten questions, one continent. Ready?",
                                      Theme::SmallSize, {960, 60});
    Theme::Place(*hint->GetNode(), {0.5f, 0}, {0, 375}, {960, 60});

    const int state = GameManager::instance ? GameManager::instance->Player.CM_State : 0;
    Node* progress = Theme::MakePanel(canvas, "ProgressPanel", {980, 270});
    Theme::Place(*progress, {0.5f, 0}, {0, 545}, {980, 270});
    bv::Text* caption =
        Theme::MakeLabel(*progress, "ProgressTxt", "", Theme::SmallSize, {900, 56}, Theme::Accent);
    caption->GetNode()->transform.anchoredPosition = {0, 82};
    // The track is built with the state as it is now; later changes reach it through the
    // StateManager added below, which calls ProgressTrackUi::Show.
    Node* track = ProgressTrackUi::Build(*progress, "Track", state, 900);
    track->transform.anchoredPosition = {0, -30};
    auto* row = track->Add<StateManager>();
    row->track = track;
    // StateManager toggles these two by the state, so the names must match those the track gives
    // its children.
    row->ChestIcon = track->Find("ChestIcon");
    row->ReadyChest = track->Find("ReadyChest");
    row->Caption = caption;
    row->showSteps = ProgressTrackUi::Show;
    // The ready chest is the claim button.
    Node* ready = track->Find("ReadyChest");
    // The track must contain "ReadyChest" with an image on it, as both are used without a test.
    // The image has to accept raycasts for the button to be pressed.
    ready->Get<bv::Image>()->raycastTarget = true;
    bv::Ref<StateManager> rowRef(row);
    ready->Add<bv::Button>()->SetHandler("OnChestClaim", [rowRef] {
        if (StateManager* r = rowRef.Get())
            r->OnChestClaim();
    });

    pops.push_back(header);
    pops.push_back(progress);
    // A station that isn't found is left out, so the list holds no null for it.
    for (int c = 0; c < ProgressTrackUi::Steps; ++c)
        if (Node* station = track->Find("State" + std::to_string(c)))
            pops.push_back(station);
    // Lists just the chest on view. StateManager switches chests at its own ChestSteps, so
    // ProgressTrackUi::Steps must have the same value for the two to agree.
    pops.push_back(track->Find(state >= ProgressTrackUi::Steps ? "ReadyChest" : "ChestIcon"));

    Node* grid = Theme::Place(*canvas.CreateChild("Passports"), {0.5f, 0}, {0, 1280}, {1000, 3 * kRowStep});
    if (GameManager::instance) {
        const auto& rotation = GameManager::instance->QuizContinent;
        const int count = static_cast<int>(rotation.size());
        const int next = NextIndex();
        for (int i = 0; i < count; ++i) {
            // Two cards to a row, filled from the left: i = 3 gives x 240 and y 190 + 1 * 380 =
            // 570. The integer division i / 2 is the row.
            Vec2 at{i % 2 == 0 ? -240.f : 240.f, kRowStep / 2 + (i / 2) * kRowStep};
            pops.push_back(Passport(*grid, *manager, rotation[i], at, i == next));
        }
        // A press that stays on the screen (no life left) has moved the rotation on.
        bv::Ref<Node> cards(grid);
        // Reads the rotation and the index afresh at each call and goes over every card, so the
        // old mark is cleared in the same pass that sets the new one.
        manager->showNextCategory = [cards] {
            if (!cards || !GameManager::instance)
                return;
            const auto& continents = GameManager::instance->QuizContinent;
            const int marked = NextIndex();
            for (int i = 0; i < static_cast<int>(continents.size()); ++i)
                if (Node* card = cards->Find(continents[i] + "Btn"))
                    MarkNext(*card, i == marked);
        };
    }
    pops.push_back(close);
    pops.push_back(lives);
    // Moved, so `pops` must not be used after this.
    manager->popElements = std::move(pops);
}

// Has to run before the scene "05_Category" is opened for Build to be found.
void Register() {
    SceneScreens::Set("05_Category", Build);
}

}  // namespace CategoryScreenUi

/*
 * Builds the leaderboard from plain nodes: the row templates, and a screen of three tabs with a
 * podium and list behind each. Register must run before a row is made by its template's name;
 * Build puts the manager on the content node and hands it the tabs, pages and list containers.
 * Rows and podium places both carry a LeaderboardItem whose fields point at the labels and
 * pictures made here, so an entry is shown by filling those fields. Positions given to
 * Theme::Place run down from the anchor, where y 0 is the top and 1 the bottom.
 */
#include "game/screens/LeaderboardScreen.h"

#include <string>

#include "engine/Engine.h"
#include "engine/Node.h"
#include "engine/UiComponents.h"
#include "game/leaderboard/LeaderboardItem.h"
#include "game/leaderboard/LeaderboardManager.h"
#include "game/screens/Theme.h"

using bv::Node;
using bv::Vec2;

namespace LeaderboardScreen {
namespace {

// Five rows stand under the podium in the list's 840 pixels on a 9:16 screen.
constexpr Vec2 kRowSize{880, 96};
constexpr float kListWidth = 900;
constexpr Vec2 kPodiumSize{880, 290};
// Narrower than the 295 between place centres, so neighbours keep a gap of 15, and the outer
// places end at 295 + 140 = 435, inside the podium's half width of 440.
constexpr float kPlaceWidth = 280;

const bv::Color kSilver = bv::Color::Rgb(0xcfd6e6);
const bv::Color kBronze = bv::Color::Rgb(0xd98a4e);

// An outlined rounded box of `color`; the face is the child "Face".
Node* Box(Node& node, bv::Color color, float radius, float outline = 6) {
    Theme::MakeShape(node, bv::Image::Shape::RoundedRect, Theme::Outline, radius);
    Node* face = Theme::MakeFill(node, "Face", outline);
    // The face's corners are rounded less by the outline's width, so the border stays even around
    // the bend: 26 outside gives 20 inside. A radius below the outline would go negative.
    Theme::MakeShape(*face, bv::Image::Shape::RoundedRect, color, radius - outline);
    return face;
}

// The flag: a faint card until a flag picture is set (the item shows it untinted then).
bv::Image* Flag(Node& parent, Vec2 anchor, Vec2 at, Vec2 size) {
    Node* frame = Theme::Place(*parent.CreateChild("FlagFrame"), anchor, at, {size.x + 8, size.y + 8});
    Theme::MakeShape(*frame, bv::Image::Shape::RoundedRect, Theme::Outline, 6);
    Node* flag = Theme::Place(*frame->CreateChild("Country"), {0.5f, 0.5f}, {0, 0}, size);
    return Theme::MakeShape(*flag, bv::Image::Shape::Rect, {1, 1, 1, 0.18f});
}

// A single-line label: too long a text ends in an ellipsis rather than wrapping or shrinking away.
bv::Text* Label(Node& parent, const std::string& name, const std::string& text, int size, Vec2 anchor,
                Vec2 at, Vec2 box, bv::Color color = Theme::TextLight, bool outline = true,
                bv::Text::Align align = bv::Text::Align::Center) {
    bv::Text* label = Theme::MakeLabel(parent, name, text, size, box, color, outline, align);
    Theme::Place(*label->GetNode(), anchor, at, box);
    label->wrap = false;
    return label;
}

// The "YOU" tag that tells the player's own row or place apart without its colour.
void YouTag(Node& parent, Vec2 anchor, Vec2 at) {
    Node* tag = Theme::Place(*parent.CreateChild("YouTag"), anchor, at, {84, 40});
    Theme::MakeShape(*tag, bv::Image::Shape::RoundedRect, Theme::Outline, 20);
    Label(*tag, "YouTxt", "YOU", Theme::SmallSize - 10, {0.5f, 0.5f}, {0, 0}, {76, 36}, Theme::Accent, false);
}

// PlayerWithCoin is the player's row too, so the player's look is chosen by testing for "not
// Other", and the button by testing for this kind.
enum class RowKind { Other, Player, PlayerWithCoin };

// Lays the row out from left to right with a running x, so the name gets whatever the disc, tag,
// flag, score and button leave over. Positions are relative to the face, which is 868 wide once
// the outline is taken off both sides.
void BuildRow(Node& row, RowKind kind) {
    row.transform.sizeDelta = kRowSize;
    const bool player = kind != RowKind::Other;
    auto* item = row.Add<LeaderboardItem>();
    Node* face = Box(row, player ? Theme::Accent : Theme::Panel, 26);
    const bv::Color ink = player ? Theme::TextDark : Theme::TextLight;

    // Every row shows its rank, the player's own too (which may be a podium place).
    Node* disc = Theme::Place(*face->CreateChild("RankDisc"), {0, 0.5f}, {52, 0}, {70, 70});
    Theme::MakeShape(*disc, bv::Image::Shape::Circle, player ? Theme::AccentOrange : Theme::Outline);
    item->Rank = Label(*disc, "Rank", "", Theme::SmallSize - 2, {0.5f, 0.5f}, {0, 0}, {64, 50},
                       player ? Theme::TextDark : Theme::TextLight, false);
    float x = 104;  // where the flag starts
    // The tag is 84 wide and placed by its centre, hence x + 42; with 12 of space after it, the
    // flag's start moves from 104 to 200.
    if (player) {
        YouTag(*face, {0, 0.5f}, {x + 42, 0});
        x += 96;
    }
    item->Country = Flag(*face, {0, 0.5f}, {x + 36, 0}, {72, 48});
    x += 90;

    const float scoreRight = kind == RowKind::PlayerWithCoin ? 650 : 850;
    // The score box is 140 wide and ends at scoreRight, so 150 leaves 10 between it and the name.
    // Another player's row gets 850 - 150 - 194 = 506 for the name, the player's row 410, and the
    // row with the button 210.
    const float nameWidth = scoreRight - 150 - x;
    item->Name = Label(*face, "Name", "", Theme::SmallSize, {0, 0.5f}, {x + nameWidth / 2, 0},
                       {nameWidth, 60}, ink, !player, bv::Text::Align::Left);
    item->Score = Label(*face, "Score", "", Theme::BodySize - 8, {0, 0.5f}, {scoreRight - 70, -8}, {140, 50},
                        ink, !player, bv::Text::Align::Right);
    Label(*face, "XPTxt", "XP", Theme::SmallSize - 12, {0, 0.5f}, {scoreRight - 25, 28}, {50, 28}, ink, false,
          bv::Text::Align::Right);

    if (kind != RowKind::PlayerWithCoin)
        return;
    // The handler holds a Ref rather than a bare pointer and asks it again on each press, so a
    // press after the item is gone does nothing.
    bv::Ref<LeaderboardItem> self(item);
    Node* button = Theme::MakeButton(*face, "CoinBtn", "", "OnClaim",
                                     [self] {
                                         if (LeaderboardItem* row = self.Get())
                                             row->OnClaim();
                                     },
                                     Theme::ButtonStyle::Green, {190, 80});
    Theme::Place(*button, {1, 0.5f}, {-106, 0}, {190, 80});
    item->CoinBtn = button->Get<bv::Image>();
    if (Node* label = button->Find("Label"))
        label->SetActive(false);
    Node* coin = Theme::Place(*button->CreateChild("Coin"), {0, 0.5f}, {46, -2}, {56, 56});
    bv::Image* coinImage = Theme::MakePicture(*coin, "ui/coin", Theme::Accent);
    // Both fields get the same image, so a change made through one shows in the other. These,
    // CoinBtn and CoinTxt are set here for this kind of row alone.
    item->Coin = coinImage;
    item->CoinIcon = coinImage;
    item->CoinTxt = Label(*button, "ClaimCoinTxt", "", Theme::BodySize - 8, {0, 0.5f}, {126, -2}, {100, 56});
}

struct PlaceLook {
    float x;
    float pedestal;
    bv::Color color;
};

// A podium place standing on its pedestal at the podium's foot: the flag, name and score of its
// entry once it has one; until then a quiet open seat.
void BuildPlace(Node& podium, int place, const PlaceLook& look) {
    const std::string rank = std::to_string(place);
    Node* node = Theme::Place(*podium.CreateChild("Place" + rank), {0.5f, 1}, {look.x, -kPodiumSize.y / 2},
                              {kPlaceWidth, kPodiumSize.y});
    auto* item = node->Add<LeaderboardItem>();

    Node* pedestal = Theme::Place(*node->CreateChild("Pedestal"), {0.5f, 1}, {0, -look.pedestal / 2},
                                  {250, look.pedestal});
    Node* face = Box(*pedestal, look.color, 20);
    item->Rank =
        Label(*face, "Rank", rank, Theme::HeadingSize, {0.5f, 0.5f}, {0, 2}, {200, look.pedestal - 12});

    // The parts above the pedestal are measured from this line. For place 1 it is 290 - 84 = 206,
    // which centres the score at 184, the name at 146 and the flag at 90. A taller pedestal pushes
    // them towards the podium's top edge.
    const float top = kPodiumSize.y - look.pedestal;  // the pedestal's top, from the place's top
    Node* highlight = Theme::Place(*node->CreateChild("Highlight"), {0.5f, 0}, {0, top - 84}, {272, 168});
    Theme::MakeShape(*highlight, bv::Image::Shape::RoundedRect, {1, 0.85f, 0.3f, 0.35f}, 26);
    YouTag(*highlight, {0, 0}, {46, 24});
    // Hidden at first, like Occupied, so a place without an entry shows its pedestal, rank and
    // Vacant look. Created before Occupied, it lies behind the name and flag.
    highlight->SetActive(false);
    item->Highlight = highlight;

    Node* occupied = Theme::MakeFill(*node, "Occupied");
    item->Score = Label(*occupied, "Score", "", Theme::SmallSize - 4, {0.5f, 0}, {0, top - 22}, {220, 40},
                        Theme::Accent);
    item->Name = Label(*occupied, "Name", "", Theme::SmallSize - 2, {0.5f, 0}, {0, top - 60}, {268, 46});
    item->Country = Flag(*occupied, {0.5f, 0}, {0, top - 116}, {84, 56});
    occupied->SetActive(false);
    item->Occupied = occupied;

    Node* vacant = Theme::MakeFill(*node, "Vacant");
    Node* seat = Theme::Place(*vacant->CreateChild("Seat"), {0.5f, 0}, {0, top - 96}, {92, 92});
    Theme::MakeShape(*seat, bv::Image::Shape::Circle, {1, 1, 1, 0.35f});
    Node* seatFace = Theme::MakeFill(*seat, "Face", 5);
    Theme::MakeShape(*seatFace, bv::Image::Shape::Circle, {0.16f, 0.1f, 0.37f, 0.55f});
    Label(*seatFace, "SeatTxt", "?", Theme::HeadingSize - 10, {0.5f, 0.5f}, {0, 0}, {70, 70},
          {1, 1, 1, 0.8f});
    Label(*vacant, "VacantTxt", "Open spot", Theme::SmallSize - 8, {0.5f, 0}, {0, top - 26}, {260, 40});
    item->Vacant = vacant;

    // The star is centred at 206 - 176 = 30 and ends at 58, right where the flag's frame begins,
    // so neither can grow without moving the other.
    if (place == 1) {
        Node* star = Theme::Place(*node->CreateChild("Crown"), {0.5f, 0}, {0, top - 176}, {56, 56});
        Theme::MakePicture(*star, "ui/star", Theme::Accent);
    }
}

Node* BuildPage(Node& content, const std::string& page, const std::string& list, const std::string& parent) {
    Node* node = Theme::Place(*content.CreateChild(page), {0.5f, 0}, {0, 636}, {kListWidth, 840});
    Node* view = Theme::MakeFill(*node, list);
    auto* scroll = view->Add<bv::ScrollView>();
    Node* container = view->CreateChild(parent);
    auto& t = container->transform;
    // The container hangs from the view's top left corner: unlike Theme::Place, the transform
    // counts y upwards, so 1 is the top. It starts as tall as the podium, its first child.
    t.anchorMin = t.anchorMax = {0, 1};
    t.pivot = {0, 1};
    t.sizeDelta = {kListWidth, kPodiumSize.y};
    scroll->content = container;

    Node* podium = container->CreateChild("Podium");
    podium->transform.sizeDelta = kPodiumSize;
    BuildPlace(*podium, 1, {0, 84, Theme::Accent});
    BuildPlace(*podium, 2, {-295, 62, kSilver});
    BuildPlace(*podium, 3, {295, 46, kBronze});
    LeaderboardManager::LayOutList(*container);
    return container;
}

// The index is both the argument of SetTab and the tab's position in the manager's Tabs, so Build
// must create the tabs in ascending order.
Node* BuildTab(Node& content, LeaderboardManager& manager, int index, const std::string& name,
               const std::string& label, float x) {
    Node* button = Theme::Place(*content.CreateChild(name), {0.5f, 0}, {x, 150}, {280, 92});
    Theme::MakeShape(*button, bv::Image::Shape::RoundedRect, {0, 0, 0, 0.3f}, 46, true);
    Node* selected = Theme::MakeFill(*button, "Selected");
    Box(*selected, Theme::AccentOrange, 46);
    Label(*button, "Label", label, Theme::SmallSize, {0.5f, 0.5f}, {0, 0}, {250, 70});
    bv::Ref<LeaderboardManager> self(&manager);
    button->Add<bv::Button>()->SetHandler("SetTab(" + std::to_string(index) + ")", [self, index] {
        if (LeaderboardManager* m = self.Get())
            m->SetTab(index);
    });
    return button;
}

}  // namespace

void Register(bv::Engine& engine) {
    engine.RegisterPrefab("Leaderboard/ScoreCard", [](Node& row) { BuildRow(row, RowKind::Other); });
    engine.RegisterPrefab("Leaderboard/MyScoreCard", [](Node& row) { BuildRow(row, RowKind::Player); });
    engine.RegisterPrefab("Leaderboard/MyScoreCardWithCoin",
                          [](Node& row) { BuildRow(row, RowKind::PlayerWithCoin); });
}

LeaderboardManager* Build(Node& content, Node& canvas, Node* coinIcon) {
    auto* manager = content.Add<LeaderboardManager>();
    const struct {
        const char* button;
        const char* label;
        const char* page;
        const char* list;
        const char* parent;
        bv::Ref<Node> LeaderboardManager::*field;
    } tabs[] = {
        {"GlobalTabBtn", "GLOBAL", "GlobalTab", "GlobalList", "GlobalParent",
         &LeaderboardManager::GlobalParent},
        {"CountryTabBtn", "COUNTRY", "CountryTab", "CountryList", "CountryParent",
         &LeaderboardManager::CountryParent},
        {"FriendsTabBtn", "FRIENDS", "FriendsTab", "FriendsList", "FriendParent",
         &LeaderboardManager::FriendParent},
    };
    for (int i = 0; i < 3; ++i) {
        manager->Tabs.push_back(
            BuildTab(content, *manager, i, tabs[i].button, tabs[i].label, (i - 1) * 295.f));
        Node* container = BuildPage(content, tabs[i].page, tabs[i].list, tabs[i].parent);
        // BuildPage returns the list container, whose parent is the scroll view and whose
        // grandparent is the page; the page is what Content holds. Another node put between them
        // would make this store the wrong one.
        manager->Content.push_back(container->Parent()->Parent());
        manager->*tabs[i].field = container;
    }
    manager->CoinIcon = coinIcon;
    manager->canvas = &canvas;
    return manager;
}

}  // namespace LeaderboardScreen

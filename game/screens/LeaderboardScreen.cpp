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

constexpr Vec2 kRowSize{880, 124};
constexpr float kListWidth = 900;
constexpr Vec2 kPodiumSize{880, 470};
constexpr float kPlaceWidth = 280;

const bv::Color kSilver = bv::Color::Rgb(0xcfd6e6);
const bv::Color kBronze = bv::Color::Rgb(0xd98a4e);

// An outlined rounded box of `color`; the face is the child "Face".
Node* Box(Node& node, bv::Color color, float radius, float outline = 6) {
    Theme::MakeShape(node, bv::Image::Shape::RoundedRect, Theme::Outline, radius);
    Node* face = Theme::MakeFill(node, "Face", outline);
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

bv::Text* Label(Node& parent, const std::string& name, const std::string& text, int size, Vec2 anchor,
                Vec2 at, Vec2 box, bv::Color color = Theme::TextLight, bool outline = true,
                bv::Text::Align align = bv::Text::Align::Center) {
    bv::Text* label = Theme::MakeLabel(parent, name, text, size, box, color, outline, align);
    Theme::Place(*label->GetNode(), anchor, at, box);
    return label;
}

enum class RowKind { Other, Player, PlayerWithCoin };

void BuildRow(Node& row, RowKind kind) {
    row.transform.sizeDelta = kRowSize;
    const bool player = kind != RowKind::Other;
    auto* item = row.Add<LeaderboardItem>();
    Node* face = Box(row, player ? Theme::Accent : Theme::Panel, 30);
    const bv::Color ink = player ? Theme::TextDark : Theme::TextLight;

    if (player) {
        // The player's own row is marked instead of ranked: its rank can be the podium's.
        Node* badge = Theme::Place(*face->CreateChild("YouBadge"), {0, 0.5f}, {62, 0}, {100, 64});
        Theme::MakeShape(*badge, bv::Image::Shape::RoundedRect, Theme::AccentOrange, 32);
        Label(*badge, "YouTxt", "YOU", Theme::SmallSize - 6, {0.5f, 0.5f}, {0, 0}, {90, 56});
    } else {
        Node* disc = Theme::Place(*face->CreateChild("RankDisc"), {0, 0.5f}, {62, 0}, {84, 84});
        Theme::MakeShape(*disc, bv::Image::Shape::Circle, Theme::Outline);
        item->Rank = Label(*disc, "Rank", "", Theme::SmallSize, {0.5f, 0.5f}, {0, 0}, {76, 60});
    }
    item->Country = Flag(*face, {0, 0.5f}, {170, 0}, {84, 56});

    const float nameWidth = kind == RowKind::PlayerWithCoin ? 260 : 440;
    item->Name = Label(*face, "Name", "", Theme::SmallSize + 2, {0, 0.5f}, {230 + nameWidth / 2, 0},
                       {nameWidth, 70}, ink, !player, bv::Text::Align::Left);
    const float scoreAt = kind == RowKind::PlayerWithCoin ? 570 : 760;
    item->Score = Label(*face, "Score", "", Theme::BodySize - 4, {0, 0.5f}, {scoreAt, -8}, {150, 56}, ink,
                        !player, bv::Text::Align::Right);
    Label(*face, "XPTxt", "XP", Theme::SmallSize - 14, {0, 0.5f}, {scoreAt + 50, 34}, {60, 30},
          player ? Theme::TextDark : Theme::Accent, false, bv::Text::Align::Right);

    if (kind != RowKind::PlayerWithCoin)
        return;
    bv::Ref<LeaderboardItem> self(item);
    Node* button = Theme::MakeButton(*face, "CoinBtn", "", "OnClaim",
                                     [self] {
                                         if (LeaderboardItem* row = self.Get())
                                             row->OnClaim();
                                     },
                                     Theme::ButtonStyle::Green, {200, 92});
    Theme::Place(*button, {1, 0.5f}, {-112, 0}, {200, 92});
    item->CoinBtn = button->Get<bv::Image>();
    if (Node* label = button->Find("Label"))
        label->SetActive(false);
    Node* coin = Theme::Place(*button->CreateChild("Coin"), {0, 0.5f}, {50, -2}, {62, 62});
    auto* coinImage = coin->Add<bv::Image>();
    coinImage->raycastTarget = false;
    coinImage->preserveAspect = true;
    if (!Theme::UsePicture(*coinImage, "ui/coin")) {
        coinImage->shape = bv::Image::Shape::Circle;
        coinImage->color = Theme::Accent;
    }
    item->Coin = coinImage;
    item->CoinIcon = coinImage;
    item->CoinTxt = Label(*button, "ClaimCoinTxt", "", Theme::BodySize - 6, {0, 0.5f}, {132, -2}, {110, 64});
}

struct PlaceLook {
    float x;
    float pedestal;
    bv::Color color;
};

// A podium place, standing on its pedestal at the podium's foot.
void BuildPlace(Node& podium, int place, const PlaceLook& look) {
    const std::string rank = std::to_string(place);
    Node* node = Theme::Place(*podium.CreateChild("Place" + rank), {0.5f, 1}, {look.x, -kPodiumSize.y / 2},
                              {kPlaceWidth, kPodiumSize.y});
    auto* item = node->Add<LeaderboardItem>();

    Node* pedestal = Theme::Place(*node->CreateChild("Pedestal"), {0.5f, 1}, {0, -look.pedestal / 2},
                                  {250, look.pedestal});
    Node* face = Box(*pedestal, look.color, 22);
    item->Rank = Label(*face, "Rank", rank, Theme::TitleSize, {0.5f, 0.5f}, {0, 4}, {200, 100});

    const float top = kPodiumSize.y - look.pedestal;  // the pedestal's top, from the place's top
    Node* highlight = Theme::Place(*node->CreateChild("Highlight"), {0.5f, 0}, {0, top - 124}, {270, 236});
    Theme::MakeShape(*highlight, bv::Image::Shape::RoundedRect, {1, 0.85f, 0.3f, 0.35f}, 30);
    highlight->SetActive(false);
    item->Highlight = highlight;

    item->Score =
        Label(*node, "Score", "0", Theme::SmallSize, {0.5f, 0}, {0, top - 36}, {220, 48}, Theme::Accent);
    item->Name = Label(*node, "Name", "---", Theme::SmallSize, {0.5f, 0}, {0, top - 88}, {264, 52});
    item->Country = Flag(*node, {0.5f, 0}, {0, top - 166}, {108, 72});
    if (place == 1) {
        Node* star = Theme::Place(*node->CreateChild("Crown"), {0.5f, 0}, {0, top - 236}, {70, 70});
        auto* image = star->Add<bv::Image>();
        image->raycastTarget = false;
        if (!Theme::UsePicture(*image, "ui/star")) {
            image->shape = bv::Image::Shape::Circle;
            image->color = Theme::Accent;
        }
    }
}

Node* BuildPage(Node& content, const std::string& page, const std::string& list, const std::string& parent) {
    Node* node = Theme::Place(*content.CreateChild(page), {0.5f, 0}, {0, 636}, {kListWidth, 840});
    Node* view = Theme::MakeFill(*node, list);
    auto* scroll = view->Add<bv::ScrollView>();
    Node* container = view->CreateChild(parent);
    auto& t = container->transform;
    t.anchorMin = t.anchorMax = {0, 1};
    t.pivot = {0, 1};
    t.sizeDelta = {kListWidth, kPodiumSize.y};
    scroll->content = container;

    Node* podium = container->CreateChild("Podium");
    podium->transform.sizeDelta = kPodiumSize;
    BuildPlace(*podium, 1, {0, 190, Theme::Accent});
    BuildPlace(*podium, 2, {-295, 140, kSilver});
    BuildPlace(*podium, 3, {295, 105, kBronze});
    LeaderboardManager::LayOutList(*container);
    return container;
}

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
        manager->Content.push_back(container->Parent()->Parent());
        manager->*tabs[i].field = container;
    }
    manager->CoinIcon = coinIcon;
    manager->canvas = &canvas;
    return manager;
}

}  // namespace LeaderboardScreen

/*
 * Fills the shop page with a scrolling list of offers and connects it to a ShopManager. Build puts
 * the manager on the panel, creates the scroll view and its content column, lets CoinOffers and
 * PowerUpOffers add a section each, and applies the layout last, when the cards exist. Both
 * sections make their cards' buttons with BuyButton, which also records the price nodes in the
 * manager's PriceText. Clicks go back to the manager through references that are checked at the
 * time of the click.
 */
#include "game/screens/ShopScreen.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "engine/Node.h"
#include "engine/UiComponents.h"
#include "game/rewards/ShopManager.h"
#include "game/screens/Theme.h"

using bv::Node;
using bv::Vec2;

namespace ShopScreenUi {
namespace {

constexpr float kInset = 30;
// The page's title ribbon hangs over the panel's top edge: the offers start below it.
constexpr float kTopInset = 120;
// The usable width is 880, and the card widths are chosen to fill it: three coin cards give 3 *
// 280 + 2 * 20 = 880, and four power-up cards give 4 * 205 + 3 * 20 = 880. A change to the inset,
// the spacing or a card's width has to keep both sums.
constexpr float kWidth = 940 - 2 * kInset;
constexpr float kHeaderHeight = 64;
constexpr float kCardHeight = 350;
constexpr float kCardSpacing = 20;
constexpr Vec2 kCoinCard{280, kCardHeight};
constexpr Vec2 kPowerCard{205, kCardHeight};

bv::Image* Picture(Node& parent, const std::string& name, const std::string& picture, Vec2 at, Vec2 size,
                   bv::Color fallback) {
    Node* node = Theme::Place(*parent.CreateChild(name), {0.5f, 0}, at, size);
    return Theme::MakePicture(*node, picture, fallback);
}

// The buy button at the card's foot: the currency's picture and the price, which the shop copies
// from the hidden plain label into the shown one.
Node* BuyButton(Node& card, float width, const std::string& handler, std::function<void()> onClick,
                const std::string& currency, bv::Color currencyColor, int price,
                std::vector<bv::Ref<Node>>& prices) {
    const Vec2 size{width - 30, 96};
    Node* button =
        Theme::MakeButton(card, "BuyBtn", "", handler, std::move(onClick), Theme::ButtonStyle::Green, size);
    // The centre lies 66 above the card's foot; with a height of 96 the button ends 18 short of
    // the edge.
    Theme::Place(*button, {0.5f, 0}, {0, kCardHeight - 66}, size);
    // Icon, a gap of 8 and the price are centred as one group. On a coin card of 280 the icon is
    // 58 and the text 120, so left is -93, the icon's centre -64 and the text's centre 33. On a
    // power-up card of 205 the icon shrinks to 51.25 and the text to 85.75, with left at -72.5.
    const float iconSize = std::min(58.f, width * 0.25f);
    const float textWidth = std::min(size.x - iconSize - 38, 120.f);
    const float left = -(iconSize + 8 + textWidth) / 2;
    Picture(*button, "Currency", currency, {left + iconSize / 2, 46}, {iconSize, iconSize}, currencyColor);

    Node* priceNode = Theme::Place(*button->CreateChild("Price"), {0.5f, 0},
                                   {left + iconSize + 8 + textWidth / 2, 46}, {textWidth, 70});
    const std::string priceText = std::to_string(price);
    // Left empty on purpose: the text arrives from the plain label beside it.
    Theme::MakeLabel(*priceNode, "PriceTxt", "", Theme::BodySize, {textWidth, 70}, Theme::TextLight, true,
                     bv::Text::Align::Left);
    bv::Text* plain = Theme::MakeLabel(*priceNode, "PricePlain", priceText, Theme::BodySize, {textWidth, 70},
                                       Theme::TextLight, false, bv::Text::Align::Left);
    // Hidden because this label only carries the price as data; shown, it would lie right over the
    // other one.
    plain->GetNode()->SetActive(false);
    // The price's parent node is recorded, not a label, so both labels must stay its children
    // under their names.
    prices.emplace_back(priceNode);
    return button;
}

// Adds a header and an empty grid to the content column and returns the grid for the caller to
// fill. `cards` must match the number of cards the caller then adds, as the grid's height is
// worked out from it.
Node* Section(Node& content, const std::string& name, const std::string& title, int columns, Vec2 cell,
              int cards) {
    bv::Text* header =
        Theme::MakeLabel(content, name + "Header", title, Theme::HeadingSize, {kWidth, kHeaderHeight},
                         Theme::TextLight, true, bv::Text::Align::Left);
    header->GetNode()->transform.sizeDelta = {kWidth, kHeaderHeight};
    Node* grid = content.CreateChild(name);
    // Rounds up, so a partly filled last row counts: 4 cards in 3 columns make 2 rows, and with
    // cells 350 high the grid is 2 * 350 + 20 = 720 high.
    int rows = (cards + columns - 1) / columns;
    grid->transform.sizeDelta = {kWidth, rows * cell.y + (rows - 1) * kCardSpacing};
    auto* layout = grid->Add<bv::LayoutGroup>();
    layout->kind = bv::LayoutGroup::Kind::Grid;
    layout->columns = columns;
    layout->cellSize = cell;
    layout->spacing = kCardSpacing;
    layout->fitContent = true;
    return grid;
}

void CoinOffers(Node& content, ShopManager& shop) {
    Node* grid = Section(content, "CoinOffers", "COINS", 3, kCoinCard, 3);
    bv::Ref<ShopManager> self(&shop);
    // Where the coins of a pile sit around the card's picture spot, one to three coins.
    const std::vector<std::vector<Vec2>> piles = {
        {{0, 0}}, {{-32, 10}, {32, -10}}, {{-46, 14}, {46, 14}, {0, -18}}};
    // Prices in diamonds, matched by index with `piles`: the offer for 5 shows one coin and the
    // one for 20 shows three. Another offer needs an entry in both lists as well as new counts in
    // the loop and the Section call.
    const int prices[] = {5, 10, 20};
    for (int i = 0; i < 3; ++i) {
        const int diamond = prices[i];
        // The manager's own conversion supplies the amount, which goes into the card's name and
        // its label, so the offer follows the rate by itself.
        const int coins = ShopManager::CoinsForDiamonds(diamond);
        Node* card = Theme::MakePanel(*grid, "Coins" + std::to_string(coins) + "Offer", kCoinCard);
        for (size_t c = 0; c < piles[i].size(); ++c) {
            Vec2 at = piles[i][c];
            Picture(*card, "Coin" + std::to_string(c + 1), "ui/coin", {at.x, 100 + at.y}, {120, 120},
                    Theme::Accent);
        }
        bv::Text* gain = Theme::MakeLabel(*card, "GainTxt", std::to_string(coins), Theme::HeadingSize,
                                          {kCoinCard.x - 20, 70}, Theme::Accent);
        Theme::Place(*gain->GetNode(), {0.5f, 0}, {0, 198}, {kCoinCard.x - 20, 70});
        // `diamond` is captured by value because the loop variable is gone by the time of a click.
        // The same number is charged, shown as the price and written into the handler's name.
        BuyButton(
            *card, kCoinCard.x, "RedeemCoin(" + std::to_string(diamond) + ")",
            [self, diamond] {
                if (ShopManager* s = self.Get())
                    s->RedeemCoin(diamond);
            },
            "ui/diamond", Theme::Blue, diamond, shop.PriceText);
    }
}

void PowerUpOffers(Node& content, ShopManager& shop) {
    Node* grid = Section(content, "PowerUpOffers", "POWER-UPS", 4, kPowerCard, 4);
    bv::Ref<ShopManager> self(&shop);
    // Describes one power-up card. The two member pointers say which manager method sells the
    // power-up and which manager field receives the label with the owned count, so one loop serves
    // the four kinds.
    struct Offer {
        const char* name;
        const char* handler;
        const char* picture;
        const char* title;
        void (ShopManager::*redeem)(int);
        bv::Ref<bv::Text> ShopManager::*count;
    };
    const Offer offers[] = {
        {"Power2X", "RedeemPower2X", "ui/power_2x_active", "DOUBLE", &ShopManager::RedeemPower2X,
         &ShopManager::Power2XTxt},
        {"PowerSwap", "RedeemPowerSwap", "ui/power_swap_active", "SWAP", &ShopManager::RedeemPowerSwap,
         &ShopManager::PowerSwapTxt},
        {"PowerReveal", "RedeemPowerReveal", "ui/power_reveal_active", "REVEAL",
         &ShopManager::RedeemPowerReveal, &ShopManager::PowerRevealTxt},
        {"PowerEliminate", "RedeemPowerEliminate", "ui/power_eliminate_active", "ELIMINATE",
         &ShopManager::RedeemPowerEliminate, &ShopManager::PowerEliminateTxt},
    };
    for (const Offer& offer : offers) {
        Node* card = Theme::MakePanel(*grid, std::string(offer.name) + "Offer", kPowerCard);
        bv::Image* icon = Picture(*card, "Icon", offer.picture, {0, 88}, {130, 130}, Theme::AccentOrange);

        // The owned count on a small red badge at the picture's upper right.
        Node* badge = Theme::Place(*icon->GetNode()->CreateChild("Badge"), {1, 0}, {-10, 14}, {64, 64});
        auto* rim = badge->Add<bv::Image>();
        rim->shape = bv::Image::Shape::Circle;
        rim->color = Theme::Outline;
        rim->raycastTarget = false;
        Node* face = badge->CreateChild("Face");
        face->transform.Stretch();
        face->transform.sizeDelta = {-10, -10};
        auto* faceImage = face->Add<bv::Image>();
        faceImage->shape = bv::Image::Shape::Circle;
        faceImage->color = Theme::Wrong;
        faceImage->raycastTarget = false;
        // Stores the new label in the field this offer names, for example Power2XTxt for the first
        // card. The "0" is a starting text, not the real count.
        shop.*offer.count =
            Theme::MakeLabel(*badge, std::string(offer.name) + "Txt", "0", Theme::SmallSize - 8, {56, 56});

        bv::Text* gain = Theme::MakeLabel(*card, "GainTxt", "x" + std::to_string(PowerUpBundle),
                                          Theme::HeadingSize, {kPowerCard.x - 20, 64}, Theme::Accent);
        Theme::Place(*gain->GetNode(), {0.5f, 0}, {0, 176}, {kPowerCard.x - 20, 64});
        bv::Text* title =
            Theme::MakeLabel(*card, "TitleTxt", offer.title, Theme::SmallSize - 10, {kPowerCard.x - 20, 40});
        Theme::Place(*title->GetNode(), {0.5f, 0}, {0, 220}, {kPowerCard.x - 20, 40});

        // Copied out so that the click callback holds the method pointer itself; `offers` is a
        // local array and does not outlive this function.
        auto redeem = offer.redeem;
        // The bundle size appears in the gain label, the handler's name and the call, each time
        // from PowerUpBundle, so the amount on the card and the amount requested cannot drift
        // apart.
        BuyButton(
            *card, kPowerCard.x, std::string(offer.handler) + "(" + std::to_string(PowerUpBundle) + ")",
            [self, redeem] {
                if (ShopManager* s = self.Get())
                    (s->*redeem)(PowerUpBundle);
            },
            "ui/coin", Theme::Accent, ShopManager::PowerUpPrice, shop.PriceText);
    }
}

}  // namespace

void Build(Node& panel) {
    auto* shop = panel.Add<ShopManager>();

    Node* scroll = panel.CreateChild("ShopScroll");
    scroll->transform.Stretch();
    // The stretched view is made 150 shorter than the panel and moved down by 45: of the 75 cut at
    // either end, the top gets 75 + 45 = 120 and the bottom 75 - 45 = 30, which are the two
    // insets.
    scroll->transform.sizeDelta = {-2 * kInset, -(kTopInset + kInset)};
    scroll->transform.anchoredPosition = {0, -(kTopInset - kInset) / 2};
    auto* view = scroll->Add<bv::ScrollView>();

    Node* content = scroll->CreateChild("ShopContent");
    // Anchor and pivot are both the upper left corner, so the list hangs from the top and grows
    // downwards as its height increases.
    content->transform.anchorMin = content->transform.anchorMax = {0, 1};
    content->transform.pivot = {0, 1};
    content->transform.anchoredPosition = {0, 0};
    // The height starts at 0 and is left to the layout, which has fitContent set.
    content->transform.sizeDelta = {kWidth, 0};
    auto* layout = content->Add<bv::LayoutGroup>();
    layout->kind = bv::LayoutGroup::Kind::Vertical;
    layout->spacing = 14;
    layout->paddingBottom = 10;
    layout->fitContent = true;
    view->content = content;
    shop->scrollRect = view;

    CoinOffers(*content, *shop);
    PowerUpOffers(*content, *shop);
    // Comes after both sections, because the layout can only place and measure cards that are
    // already there.
    bv::Layout::Apply(*content);
}

}  // namespace ShopScreenUi

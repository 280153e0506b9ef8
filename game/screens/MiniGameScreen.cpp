/*
 * Builds the card game scene: an entry page, a play page, three dialogs and the prefab for a page
 * of four cards. Build makes the whole tree under an inactive root, links the components to each
 * other and only then activates it. The entry page leads to the play page, whose component holds
 * the deport, quit and collect dialogs; these point back to it. Prize displays share one index,
 * which serves as prize type, picture and colour. Handlers hold Refs, so a press whose component
 * is gone does nothing.
 */
#include "game/screens/MiniGameScreen.h"

#include <array>
#include <string>

#include "engine/Engine.h"
#include "engine/Node.h"
#include "engine/UiComponents.h"
#include "game/menus/PopupAnimation.h"
#include "game/menus/RotateBy.h"
#include "game/rewards/GameCards.h"
#include "game/rewards/MiniGame.h"
#include "game/rewards/MiniGameCollectReward.h"
#include "game/rewards/MiniGameDeport.h"
#include "game/rewards/MiniGameMain.h"
#include "game/rewards/MiniGameManager.h"
#include "game/rewards/MiniGamePage.h"
#include "game/rewards/MiniGamePlay.h"
#include "game/rewards/MiniGameQuit.h"
#include "game/rewards/PrizeCard.h"
#include "game/rewards/PrizeItem.h"
#include "game/screens/SceneScreens.h"
#include "game/screens/Theme.h"

using bv::Node;
using bv::Vec2;

namespace MiniGameScreenUi {
namespace {

// The card size and gap set both the card area in BuildPlay and the card positions in BuildPage,
// so the two stay in step when these change.
constexpr Vec2 kCard{360, 500};
constexpr Vec2 kCardGap{40, 40};
constexpr float kStripSpacing = 150;
// Slots in view on the page strip. An odd count puts one slot exactly in the middle, where the
// CurrentPage disc stands.
constexpr int kStripSlots = 5;

// Indexed by the numeric value of PrizeType, as MakePrizeItem casts the same index to it. The
// order here and in kPrizeColors must follow that enum.
const std::array<const char*, 6> kPrizePictures{"ui/diamond",
                                                "ui/coin",
                                                "ui/power_2x_active",
                                                "ui/power_swap_active",
                                                "ui/power_reveal_active",
                                                "ui/power_eliminate_active"};
const std::array<bv::Color, 6> kPrizeColors{Theme::Blue,    Theme::Accent, Theme::AccentOrange,
                                            Theme::Correct, Theme::Blue,   Theme::Wrong};

// Adds an image that ignores touches, so a button beneath it still gets them. If the picture
// cannot be used, a rounded rectangle in the fallback colour takes its place; otherwise the
// fallback is not used.
bv::Image* Picture(Node& node, const std::string& picture, bv::Color fallback) {
    auto* image = node.Add<bv::Image>();
    image->raycastTarget = false;
    image->preserveAspect = true;
    if (!Theme::UsePicture(*image, picture)) {
        image->shape = bv::Image::Shape::RoundedRect;
        image->cornerRadius = 24;
        image->color = fallback;
    }
    return image;
}

// Places a child relative to the parent's centre. The position is written straight to
// anchoredPosition, so a positive y means up, unlike the offsets given to Theme::Place from a top
// anchor.
Node* Child(Node& parent, const std::string& name, Vec2 position, Vec2 size, float rotation = 0) {
    Node* node = Theme::Place(*parent.CreateChild(name), {0.5f, 0.5f}, {0, 0}, size);
    node->transform.anchoredPosition = position;
    node->transform.rotation = rotation;
    return node;
}

// Turns an action on a component into a handler that resolves its Ref at each press. Callers name
// T explicitly because it cannot be deduced from a lambda passed as a std::function.
template <class T>
std::function<void()> Call(T* target, std::function<void(T&)> action) {
    bv::Ref<T> self(target);
    return [self, action] {
        if (T* t = self.Get())
            action(*t);
    };
}

// A running total: the prize picture and "x" + amount, in a row of the bank.
PrizeItem* MakePrizeItem(Node& parent, const std::string& name, int type, Vec2 size) {
    Node* node = Theme::Place(*parent.CreateChild(name), {0.5f, 0.5f}, {0, 0}, size);
    auto* item = node->Add<PrizeItem>();
    item->prizeType = static_cast<PrizeType>(type);
    item->group = node->Add<bv::CanvasGroup>();
    // A corner radius of half the height gives the pill its round ends.
    Theme::MakeShape(*node, bv::Image::Shape::RoundedRect, {0, 0, 0, 0.3f}, size.y / 2);
    // The icon takes 72 percent of the height and sits 4 inside the left end; the label fills the
    // rest. For 166 by 96 the icon is about 69 wide and ends near -10 from the centre, and the
    // label runs from about -9 to 82, just short of the edge at 83.
    const float icon = size.y * 0.72f;
    Picture(*Child(*node, "Icon", {-size.x / 2 + icon / 2 + 4, 0}, {icon, icon}), kPrizePictures[type],
            kPrizeColors[type]);
    bv::Text* text = Theme::MakeLabel(*node, "QtyTxt", "x0", static_cast<int>(size.y * 0.46f),
                                      {size.x - icon - 6, size.y});
    text->GetNode()->transform.anchoredPosition = {icon / 2 + 2, 0};
    item->qtyTxt = text;
    // Comes last, once the type, group and text it may work on are set.
    item->ResetItem();
    return item;
}

// A row (or grid) of the six displays of the bank, laid out by a layout group.
std::array<bv::Ref<PrizeItem>, 6> MakeBank(Node& parent, const std::string& name, const std::string& prefix,
                                           Vec2 at, Vec2 area, Vec2 itemSize, int columns) {
    // With columns at 0 the items form a single row, otherwise a grid. A row needs six widths and
    // five gaps of 6: items of 166 take 1026 of an area of 1040, and items of 136 take 846 of 860.
    Node* row = Theme::Place(*parent.CreateChild(name), {0.5f, 0}, at, area);
    auto* layout = row->Add<bv::LayoutGroup>();
    layout->kind = columns > 0 ? bv::LayoutGroup::Kind::Grid : bv::LayoutGroup::Kind::Horizontal;
    layout->cellSize = itemSize;
    layout->columns = columns;
    layout->spacing = 6;
    layout->centerChildren = true;
    std::array<bv::Ref<PrizeItem>, 6> items;
    // The loop index is also the prize type, so items[i] shows the total of type i.
    for (int i = 0; i < 6; ++i)
        items[i] = MakePrizeItem(*row, prefix + std::to_string(i), i, itemSize);
    return items;
}

// Makes one label of the page strip, passed to MiniGamePage as its makeLabel callback. An empty
// text gives a node without a disc, which still fills its slot; a marker gets the accent disc,
// dark text and a star above.
Node* StripLabel(Node& parent, const std::string& text, bool marker) {
    Node* node = Theme::Place(*parent.CreateChild("PageLabel"), {0, 0.5f}, {0, 0}, {120, 120});
    if (!text.empty()) {
        Theme::MakeShape(*node, bv::Image::Shape::Circle, marker ? Theme::Accent : Theme::PanelLight);
        if (marker) {
            Node* star = Child(*node, "Marker", {0, 52}, {56, 56});
            Picture(*star, "ui/star", Theme::Accent);
        }
    }
    Theme::MakeLabel(*node, "PageTxt", text, Theme::HeadingSize, {120, 120},
                     marker ? Theme::TextDark : Theme::TextLight, !marker);
    return node;
}

// Fills the entry page and collects its main blocks in pops, which become popElements at the end.
// A new block must be added to that list to be treated like the others.
void BuildEntry(Node& canvas, MiniGame& game, MiniGameMain& main) {
    Node& root = *main.GetNode();
    std::vector<bv::Ref<Node>> pops;

    Node* ribbon = Theme::MakeRibbon(root, "Title", "CARD GAME", 760);
    Theme::Place(*ribbon, {0.5f, 0}, {0, 260}, ribbon->transform.sizeDelta);
    pops.emplace_back(ribbon);

    Node* fan = Theme::Place(*root.CreateChild("Cards"), {0.5f, 0}, {0, 640}, {800, 460});
    Picture(*Child(*fan, "Left", {-220, 30}, {260, 364}, 14), "ui/card_back", Theme::Blue);
    Picture(*Child(*fan, "Right", {220, 30}, {260, 364}, -14), "ui/card_deport", Theme::Wrong);
    // Created after the two tilted cards so that it lies over them.
    Node* middle = Child(*fan, "Middle", {0, 0}, {280, 392});
    Picture(*middle, "ui/card_front_gold", Theme::Accent);
    Picture(*Child(*middle, "Gem", {0, 20}, {150, 150}), "ui/diamond", Theme::Blue);
    Theme::MakeLabel(*middle, "GemTxt", "x3", Theme::HeadingSize, {200, 80}, Theme::TextDark, false)
        ->GetNode()
        ->transform.anchoredPosition = {0, -110};
    pops.emplace_back(fan);

    Node* rules = Theme::MakePanel(root, "RulesPanel", {940, 330}, true);
    Theme::Place(*rules, {0.5f, 0}, {0, 1040}, {940, 330});
    const char* lines[] = {"Pick a card on every page: its prize goes to your bank.",
                           "A DEPORTED card ends the run, unless you pay.",
                           "Every fifth page is gold: no deport cards at all!",
                           "Leave whenever you like and take the bank home."};
    // The lines stand 72 apart, at 110, 38, -34 and -106 from the panel's centre. A fifth would be
    // at -178, beyond the panel's lower edge at -165.
    for (int i = 0; i < 4; ++i)
        Theme::MakeLabel(*rules, "Rule" + std::to_string(i), lines[i], Theme::SmallSize - 4, {880, 64})
            ->GetNode()
            ->transform.anchoredPosition = {0, 110.f - 72 * i};
    pops.emplace_back(rules);

    // The free offer: the timer pill reads READY over the free button.
    Node* timer = Theme::Place(*root.CreateChild("TimerPill"), {0.5f, 0}, {0, 1330}, {520, 90});
    Theme::MakeShape(*timer, bv::Image::Shape::RoundedRect, {0, 0, 0, 0.45f}, 45);
    bv::Text* timerTxt =
        Theme::MakeLabel(*timer, "MiniGameTimerTxt", "READY", Theme::BodySize, {480, 80}, Theme::Accent);
    main.MiniGameTimerTxt = timerTxt;
    pops.emplace_back(timer);

    Node* init = Theme::Place(*root.CreateChild("InitPanel"), {0.5f, 0}, {0, 1560}, {900, 360});
    Theme::MakeLabel(*init, "FreeTxt", "Your free game is ready!", Theme::BodySize, {860, 70})
        ->GetNode()
        ->transform.anchoredPosition = {0, 130};
    // The argument is the price in diamonds, so 0 starts the free game.
    Node* play = Theme::MakeButton(*init, "PlayBtn", "PLAY FREE", "OnPlayBtnClick(0)",
                                   Call<MiniGameMain>(&main, [](MiniGameMain& m) { m.OnPlayBtnClick(0); }),
                                   Theme::ButtonStyle::Green, {560, 160});
    play->transform.anchoredPosition = {0, -20};
    main.InitPanel = init;
    pops.emplace_back(init);

    // Lies exactly where InitPanel does. Both go to MiniGameMain, which has to show one of them
    // according to whether the free game is ready.
    Node* paid = Theme::Place(*root.CreateChild("PaidPanel"), {0.5f, 0}, {0, 1560}, {900, 360});
    // Stands outside its panel on purpose: 320 above a centre at 1560 is y 1240, between the rules
    // panel, which ends at 1205, and the timer pill, which starts at 1285. It still shows and
    // hides with the paid panel.
    Theme::MakeLabel(*paid, "NextFreeTxt", "NEXT FREE GAME IN", Theme::SmallSize, {860, 60}, Theme::Accent)
        ->GetNode()
        ->transform.anchoredPosition = {0, 320};
    Theme::MakeLabel(*paid, "PaidTxt", "Or play again now for 10 diamonds:", Theme::SmallSize, {860, 70})
        ->GetNode()
        ->transform.anchoredPosition = {0, 130};
    // The handler charges MiniGameMain::PaidPrice, but the 10 in the texts is written out, so a
    // change of price has to be made in both.
    Node* paidBtn = Theme::MakeButton(
        *paid, "PlayBtn2", "PLAY FOR 10", "OnPlayBtnClick(10)",
        Call<MiniGameMain>(&main, [](MiniGameMain& m) { m.OnPlayBtnClick(MiniGameMain::PaidPrice); }),
        Theme::ButtonStyle::Orange, {600, 160});
    paidBtn->transform.anchoredPosition = {0, -20};
    if (Node* label = paidBtn->Find("Label")) {
        // Moves and narrows the label to span -250 to 160, which frees the right side for the
        // diamond from 165 to 245.
        label->transform.anchoredPosition.x = -45;
        label->transform.sizeDelta.x = 410;
    }
    // The button's own picture takes the grey paint; it keeps it at this size.
    Picture(*Child(*paidBtn, "DiamondIcon", {205, -4}, {80, 80}), "ui/diamond", Theme::Blue);
    // The component gets the button's image and a grey to paint it with.
    main.PlayBtn2 = paidBtn->Get<bv::Image>();
    main.PaidGrey = Theme::Grey;
    main.PaidPanel = paid;
    pops.emplace_back(paid);

    bv::Ref<MiniGame> scene(&game);
    Node* close = Theme::MakeIconButton(root, "CloseBtn", "ui/cross", "OnCloseBtnClick",
                                        Call<MiniGameMain>(&main,
                                                           [scene](MiniGameMain& m) {
                                                               // The interstitial is requested before the page
                                                               // closes. If the scene component is gone, only the
                                                               // closing runs.
                                                               if (MiniGame* g = scene.Get())
                                                                   g->ShowInterstitial();
                                                               m.OnCloseBtnClick();
                                                           }),
                                        "X", {120, 120});
    Theme::Place(*close, {1, 0}, {-90, 100}, {120, 120});
    pops.emplace_back(close);
    main.popElements = std::move(pops);
    (void)canvas;
}

// Fills the play page with the page strip, the running totals, the area for the cards and two ways
// to leave. The cards themselves are not made here; they come from the prefab that BuildPage
// fills.
void BuildPlay(MiniGamePlay& play) {
    Node& root = *play.GetNode();

    // 60 wider than the five slots, so the strip inset by 30 on each side is exactly 750 wide.
    Node* top = Theme::Place(*root.CreateChild("TopPanel"), {0.5f, 0}, {0, 250},
                             {kStripSlots * kStripSpacing + 60, 170});
    Theme::MakeShape(*top, bv::Image::Shape::RoundedRect, {0, 0, 0, 0.35f}, 60);
    Node* current = Child(*top, "CurrentPage", {0, 0}, {150, 150});
    Theme::MakeShape(*current, bv::Image::Shape::Circle, Theme::AccentOrange);
    Node* strip = Theme::MakeFill(*top, "Strip", 30);
    auto* page = top->Add<MiniGamePage>();
    // Created as TopPanel but renamed here, so a later lookup by name has to use MiniGamePage.
    top->SetName("MiniGamePage");
    page->strip = strip;
    // Half a spacing centres the first label in its slot. With 150 the slots lie at 75, 225, 375,
    // 525 and 675, and the third falls on the middle of the strip, over the CurrentPage disc.
    page->startX = kStripSpacing / 2;
    page->designSpacing = kStripSpacing;
    page->makeLabel = StripLabel;
    play.miniGamePage = page;

    Node* totals = Theme::Place(*root.CreateChild("TotalsPanel"), {0.5f, 0}, {0, 420}, {1040, 120});
    play.prizeItems = MakeBank(*totals, "Totals", "PrizeItem", {0, 60}, {1040, 110}, {166, 96}, 0);

    // Two cards and one gap each way: 760 by 1040. Centred at 1060 it covers 540 to 1580, clear of
    // the totals above, which end at 480.
    Node* area = Theme::Place(*root.CreateChild("CardArea"), {0.5f, 0}, {0, 1060},
                              {2 * kCard.x + kCardGap.x, 2 * kCard.y + kCardGap.y});
    play.cardArea = area;

    Node* bottom = Theme::Place(*root.CreateChild("BottomPanel"), {0.5f, 1}, {0, -150}, {1000, 180});
    bv::Ref<MiniGamePlay> self(&play);
    Node* collect =
        Theme::MakeButton(*bottom, "CollectBtn", "LEAVE & COLLECT", "OnCollectBtnClick",
                          Call<MiniGamePlay>(&play, [](MiniGamePlay& p) { p.OnCollectBtnClick(); }),
                          Theme::ButtonStyle::Orange, {640, 160});
    (void)collect;
    // The corner cross does the same as LEAVE & COLLECT, so both ways out go through
    // OnCollectBtnClick.
    Node* leave = Theme::MakeIconButton(
        root, "LeaveBtn", "ui/cross", "OnCollectBtnClick",
        Call<MiniGamePlay>(&play, [](MiniGamePlay& p) { p.OnCollectBtnClick(); }), "X", {120, 120});
    Theme::Place(*leave, {1, 0}, {-90, 100}, {120, 120});
    // The strip, totals and bottom bar are handed over as a group; the card area and the corner
    // cross are not part of it.
    play.animationPanels = {bv::Ref<Node>(top), bv::Ref<Node>(totals), bv::Ref<Node>(bottom)};
}

// Relies on the dialog's root carrying a PopupAnimation, which the three dialog components use as
// their popup.
PopupAnimation* PopupOf(const Theme::Dialog& dialog) {
    return dialog.root->Get<PopupAnimation>();
}

// Builds the dialog shown for a deport card: pay coins, watch a video, or close and lose the bank.
// It is returned hidden, with its links to the play and entry pages still to be set by Build.
MiniGameDeport* BuildDeport(Node& parent) {
    Theme::Dialog dialog =
        Theme::MakeDialog(parent, "MiniGameDeport", "DEPORTED!", {940, 1240}, "FlyOut(false)", [] {});
    // The component lives on the dialog's root, so it cannot exist before MakeDialog returns. That
    // is why the dialog starts with an empty close handler that is replaced below.
    auto* deport = dialog.root->Add<MiniGameDeport>();
    if (Node* close = dialog.close)
        close->Get<bv::Button>()->onClick =
            Call<MiniGameDeport>(deport, [](MiniGameDeport& d) { d.FlyOut(false); });
    deport->popup = PopupOf(dialog);
    Node& body = *dialog.body;
    Picture(*Theme::Place(*body.CreateChild("DeportCard"), {0.5f, 0}, {0, 200}, {220, 308}), "ui/card_deport",
            Theme::Wrong);
    Theme::MakeLabel(body, "AtStakeTxt", "Go on and keep your bank:", Theme::BodySize, {820, 70})
        ->GetNode()
        ->transform.anchoredPosition = {0, 0};
    // Sets the final place from the body's top edge; the label is found again by name, so both
    // strings must match.
    Theme::Place(*body.Find("AtStakeTxt"), {0.5f, 0}, {0, 410}, {820, 70});
    deport->prizeItems = MakeBank(body, "DeportBank", "DeportItem", {0, 560}, {860, 110}, {136, 84}, 0);

    Node* coins = Theme::MakeButton(
        body, "CoinToContinueBtn", "GO ON FOR", "OnCoinToContinueBtnClick",
        Call<MiniGameDeport>(deport, [](MiniGameDeport& d) { d.OnCoinToContinueBtnClick(); }),
        Theme::ButtonStyle::Orange, {680, 150});
    Theme::Place(*coins, {0.5f, 0}, {0, 780}, {680, 150});
    if (Node* label = coins->Find("Label")) {
        // The text moves left so that the price and the coin icon fit beside it on the same
        // button.
        label->transform.anchoredPosition.x = -120;
        label->transform.sizeDelta.x = 380;
    }
    bv::Text* price = Theme::MakeLabel(*coins, "CoinToContinueTxt", "100", Theme::BodySize + 4, {160, 100});
    price->GetNode()->transform.anchoredPosition = {140, 0};
    Picture(*Child(*coins, "CoinIcon", {260, -2}, {80, 80}), "ui/coin", Theme::Accent);
    // The 100 is only a first text; the component gets the label so it can write the current
    // price.
    deport->CoinToContinueTxt = price;

    Node* video =
        Theme::MakeButton(body, "VideoAdBtn", "WATCH A VIDEO", "OnVideoAdBtnClick",
                          Call<MiniGameDeport>(deport, [](MiniGameDeport& d) { d.OnVideoAdBtnClick(); }),
                          Theme::ButtonStyle::Blue, {680, 150});
    Theme::Place(*video, {0.5f, 0}, {0, 950}, {680, 150});
    deport->VideoAdBtn = video;
    Theme::MakeLabel(body, "GiveUpTxt", "Close to give up: the bank is lost.", Theme::SmallSize - 4,
                     {820, 56})
        ->GetNode()
        ->transform.anchoredPosition = {0, 0};
    Theme::Place(*body.Find("GiveUpTxt"), {0.5f, 0}, {0, 1080}, {820, 56});
    // Hidden last, after all its parts are in place, until the play page needs it.
    dialog.root->SetActive(false);
    return deport;
}

// Builds the question asked before leaving. The close cross and KEEP PLAYING both answer false and
// stay in the game; only LEAVE & COLLECT answers true.
MiniGameQuit* BuildQuit(Node& parent) {
    Theme::Dialog dialog =
        Theme::MakeDialog(parent, "MiniGameQuit", "LEAVE?", {900, 760}, "OnClose(false)", [] {});
    auto* quit = dialog.root->Add<MiniGameQuit>();
    dialog.close->Get<bv::Button>()->onClick =
        Call<MiniGameQuit>(quit, [](MiniGameQuit& q) { q.OnClose(false); });
    quit->popup = PopupOf(dialog);
    Node& body = *dialog.body;
    Theme::Place(
        *Theme::MakeLabel(body, "QuitTxt", "Leave now and take your bank home?", Theme::BodySize, {800, 140})
             ->GetNode(),
        {0.5f, 0}, {0, 170}, {800, 140});
    Node* stay = Theme::MakeButton(body, "StayBtn", "KEEP PLAYING", "OnClose(false)",
                                   Call<MiniGameQuit>(quit, [](MiniGameQuit& q) { q.OnClose(false); }),
                                   Theme::ButtonStyle::Green, {620, 150});
    Theme::Place(*stay, {0.5f, 0}, {0, 350}, {620, 150});
    Node* leave = Theme::MakeButton(body, "CollectLeaveBtn", "LEAVE & COLLECT", "OnClose(true)",
                                    Call<MiniGameQuit>(quit, [](MiniGameQuit& q) { q.OnClose(true); }),
                                    Theme::ButtonStyle::Orange, {620, 150});
    Theme::Place(*leave, {0.5f, 0}, {0, 530}, {620, 150});
    dialog.root->SetActive(false);
    return quit;
}

// Builds the summary of the winnings. The cross and COLLECT both call FlyOut, so closing the
// dialog does not give up the bank.
MiniGameCollectReward* BuildCollect(Node& parent) {
    Theme::Dialog dialog =
        Theme::MakeDialog(parent, "MiniGameCollectReward", "YOUR WINNINGS", {940, 700}, "FlyOut", [] {});
    auto* collect = dialog.root->Add<MiniGameCollectReward>();
    dialog.close->Get<bv::Button>()->onClick =
        Call<MiniGameCollectReward>(collect, [](MiniGameCollectReward& c) { c.FlyOut(); });
    collect->popup = PopupOf(dialog);
    Node& body = *dialog.body;
    collect->prizeItems = MakeBank(body, "CollectBank", "CollectItem", {0, 190}, {860, 110}, {136, 84}, 0);
    // Shares its place with the bank row at 190, so the component gets its node to show it only
    // when there is nothing to list.
    bv::Text* empty =
        Theme::MakeLabel(body, "EmptyTxt", "Nothing won this time.", Theme::BodySize, {800, 80});
    Theme::Place(*empty->GetNode(), {0.5f, 0}, {0, 190}, {800, 80});
    collect->EmptyTxt = empty->GetNode();
    Node* button =
        Theme::MakeButton(body, "CollectRewardBtn", "COLLECT", "FlyOut",
                          Call<MiniGameCollectReward>(collect, [](MiniGameCollectReward& c) { c.FlyOut(); }),
                          Theme::ButtonStyle::Green, {560, 160});
    Theme::Place(*button, {0.5f, 0}, {0, 400}, {560, 160});
    dialog.root->SetActive(false);
    return collect;
}

}  // namespace

// Connects the scene name, the card page prefab and the main menu hook. It has to run before the
// scene opens or the play page asks for a page.
void Register(bv::Engine& engine) {
    SceneScreens::Set("03_MiniGame", Build);
    engine.RegisterPrefab(MiniGamePlay::PageResource, BuildPage);
    MiniGameManager::ConnectMainMenu();
}

void Build(Node& canvas) {
    Theme::MakeBackground(canvas);
    Node* root = canvas.CreateChild("MiniGame");
    root->transform.Stretch();
    // Built inactive so that every part is wired before the first showing runs.
    root->SetActive(false);
    auto* game = root->Add<MiniGame>();

    Node* coins =
        Theme::MakeCounter(*root, "CoinCounter", "ui/coin", "CoinTxt", "0", Theme::Accent, {280, 96});
    Theme::Place(*coins, {0, 0}, {190, 100}, {280, 96});
    Node* diamonds =
        Theme::MakeCounter(*root, "DiamondCounter", "ui/diamond", "DiamondTxt", "0", Theme::Blue, {240, 96});
    Theme::Place(*diamonds, {0, 0}, {480, 100}, {240, 96});
    game->CoinTxt = coins->Find("CoinTxt")->Get<bv::Text>();
    game->DiamondTxt = diamonds->Find("DiamondTxt")->Get<bv::Text>();

    // Inactive on its own account, so activating the root at the end shows the entry page alone.
    Node* playNode = Theme::MakeFill(*root, "MiniGamePlay");
    playNode->SetActive(false);
    auto* play = playNode->Add<MiniGamePlay>();
    Node* mainNode = Theme::MakeFill(*root, "MiniGameMain");
    auto* main = mainNode->Add<MiniGameMain>();
    main->play = play;
    BuildEntry(canvas, *game, *main);
    BuildPlay(*play);

    // The dialogs are made after both pages, so they lie over them, and their pointers to the
    // pages can be set at once.
    MiniGameDeport* deport = BuildDeport(*root);
    MiniGameQuit* quit = BuildQuit(*root);
    MiniGameCollectReward* collect = BuildCollect(*root);
    deport->play = play;
    deport->main = main;
    quit->play = play;
    collect->play = play;
    collect->main = main;
    // The links run both ways: the play page opens these dialogs, and they report back to it
    // through their own play pointer.
    play->miniGameDeport = deport;
    play->QuitPopUp = quit;
    play->miniGameCollectReward = collect;

    game->main = main;
    game->play = play;
    game->deport = deport;
    game->quit = quit;
    game->collect = collect;
    // Must stay last: it lets the components start, and by now each of the links above is set.
    root->SetActive(true);
}

// Fills the prefab for one page: four face-down cards in two rows, each with its own button,
// stored in prizeCards in the order they are made. What a card holds is set later through the
// PrizeCard fields wired here.
void BuildPage(Node& node) {
    node.transform.Stretch();
    auto* cards = node.Add<GameCards>();
    for (int i = 0; i < 4; ++i) {
        // Even indices go left and the first two go up. With 360 by 500 cards and gaps of 40 the
        // centres are (-200, 270), (200, 270), (-200, -270) and (200, -270), which fills the card
        // area exactly.
        const Vec2 at{(i % 2 == 0 ? -1.f : 1.f) * (kCard.x + kCardGap.x) / 2,
                      (i < 2 ? 1.f : -1.f) * (kCard.y + kCardGap.y) / 2};
        Node* cardNode = Child(node, "Card" + std::to_string(i), at, kCard);
        auto* card = cardNode->Add<PrizeCard>();
        // Fully transparent, there only to catch touches: the card pictures have their raycast
        // switched off, so without it the button would have nothing to hit.
        auto* hit = cardNode->Add<bv::Image>();
        hit->color = {1, 1, 1, 0};
        auto* button = cardNode->Add<bv::Button>();
        bv::Ref<GameCards> page(cards);
        bv::Ref<PrizeCard> self(card);
        // The index appears only in the handler's name; the click passes the card itself, and only
        // while both the page and the card still exist.
        button->SetHandler("RevealCards(" + std::to_string(i) + ")", [page, self] {
            if (GameCards* p = page.Get(); p && self)
                p->OnCardClick(*self.Get());
        });
        card->button = button;

        Node* closed = Theme::MakeFill(*cardNode, "CloseCard");
        card->CloseCard = Picture(*closed, "ui/card_back", Theme::Blue);
        Node* open = Theme::MakeFill(*cardNode, "OpenCard");
        card->OpenCard = Picture(*open, "ui/card_front", Theme::PanelLight);
        Node* glow = Child(*open, "BottomEffect", {0, -150}, {300, 110});
        Theme::MakeShape(*glow, bv::Image::Shape::Circle, {1, 0.86f, 0.3f, 0.55f});
        card->BottomEffect = glow;
        Node* rays = Child(*open, "IconEffect", {0, 30}, {300, 300});
        // The white tint replaces whichever colour Picture left, so the rays look equally faint
        // with the real picture or the plain shape.
        Picture(*rays, "ui/star", {1, 0.9f, 0.4f, 0.6f})->color = {1, 1, 1, 0.55f};
        rays->Add<RotateBy>()->z = -90;
        card->IconEffect = rays;
        Node* prize = Child(*open, "Prize", {0, 40}, {190, 190});
        // The coin and the x0 below are first values; the card keeps both components so the real
        // prize can be put in.
        card->Prize = Picture(*prize, "ui/coin", Theme::Accent);
        bv::Text* qty =
            Theme::MakeLabel(*open, "Quantity", "x0", Theme::TitleSize, {300, 110}, Theme::TextDark, false);
        qty->GetNode()->transform.anchoredPosition = {0, -150};
        card->Quantity = qty;
        // Comes after the prize and its quantity and fills the whole face, so when shown it covers
        // them.
        Node* deport = Theme::MakeFill(*open, "Deport");
        Picture(*deport, "ui/card_deport", Theme::Wrong);
        card->Deport = deport;
        // A dark veil over the whole open face, added last so that it dims everything below it,
        // and without raycast so it takes no touches.
        Node* veil = Theme::MakeFill(*open, "UnSelected");
        auto* dim = veil->Add<bv::Image>();
        dim->shape = bv::Image::Shape::RoundedRect;
        dim->cornerRadius = 28;
        dim->color = {0.05f, 0.03f, 0.15f, 0.55f};
        dim->raycastTarget = false;
        card->UnSelected = veil;
        // The face starts hidden, so a new page shows four card backs.
        open->SetActive(false);
        cards->prizeCards[i] = card;
    }
}

}  // namespace MiniGameScreenUi

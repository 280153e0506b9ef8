/*
 * Builds the node tree of the matchmaking scene and of the two challenge dialogs, and hands the
 * nodes to the components that run them. Register ties Build to the scene name and the dialog
 * builder to two prefab names. Build creates the MatchMakingManager early, and the helpers then
 * fill its fields with the cards, search bar and friends tab they make. Button handlers hold a Ref
 * to their component and look it up at each press, so a press does nothing once the Ref is empty.
 * The animated parts start flat or clear and wait for the manager.
 */
#include "game/screens/MatchMakingScreen.h"

#include <cmath>
#include <memory>
#include <string>

#include "engine/AudioSource.h"
#include "engine/Engine.h"
#include "engine/Node.h"
#include "engine/Tweens.h"
#include "engine/UiComponents.h"
#include "game/cloud/FBConnection.h"
#include "game/multiplayer/ChallangePopUp.h"
#include "game/multiplayer/Friend.h"
#include "game/multiplayer/MatchMakingManager.h"
#include "game/screens/MatchCards.h"
#include "game/screens/SceneScreens.h"
#include "game/screens/Theme.h"

using bv::Node;
using bv::Vec2;

namespace MatchMakingScreen {
namespace {

// Theme::Place counts y downwards from the top when the anchor's y is 0, while anchoredPosition
// counts upwards, so the cards' centre lies 720 below the canvas top.
constexpr float kPlayersY = 720;
constexpr float kCardSize = 300;
// The VS disc this far above the cards' centre: level with the portraits before a search, between
// the two cards during one.
constexpr float kPortraitLift = 40;
// The strip under the friends list that holds the invitation button.
constexpr float kInviteStrip = 110;

// Wraps an action on the manager as a button handler. The Ref is resolved when the button is
// pressed, not when it is built, and an empty one skips the action.
template <class Action>
std::function<void()> Call(bv::Ref<MatchMakingManager> self, Action action) {
    return [self, action] {
        if (MatchMakingManager* m = self.Get())
            action(*m);
    };
}

// Makes one friend row and returns its Friend with Pic, Name and button wired, leaving the name
// empty for the caller to fill. Across the 900 width the picture spans 28 to 132, the name 160 to
// 580 and the button 605 to 875, so widening one part means moving its neighbours.
Friend* BuildFriendRow(Node& parent) {
    Node* row = parent.CreateChild("FriendRow");
    row->transform.sizeDelta = {900, 130};
    Theme::MakeShape(*row, bv::Image::Shape::RoundedRect, {0, 0, 0, 0.3f}, 40);
    auto* item = row->Add<Friend>();
    Node* frame = Theme::Place(*row->CreateChild("PicFrame"), {0, 0.5f}, {80, 0}, {104, 104});
    Theme::MakeShape(*frame, bv::Image::Shape::Circle, Theme::Outline);
    Node* pic = Theme::MakeFill(*frame, "Pic", 6);
    item->Pic = pic->Add<bv::Image>();
    item->Pic->shape = bv::Image::Shape::Circle;
    item->Pic->color = Theme::PanelLight;
    // The picture and its frame are decoration, so the picture must not take touches.
    item->Pic->raycastTarget = false;
    bv::Text* name = Theme::MakeLabel(*row, "Name", "", Theme::BodySize, {420, 90}, Theme::TextLight, true,
                                      bv::Text::Align::Left);
    Theme::Place(*name->GetNode(), {0, 0.5f}, {370, 0}, {420, 90});
    item->Name = name;
    // The button's handler needs the Friend that was just added, so it captures a Ref instead of
    // the raw pointer and checks it on each press.
    bv::Ref<Friend> self(item);
    Node* button = Theme::MakeButton(*row, "ChallengeFriendBtn", "CHALLENGE", "SendRequest",
                                     [self] {
                                         if (self)
                                             self->SendRequest();
                                     },
                                     Theme::ButtonStyle::Green, {270, 100});
    Theme::Place(*button, {1, 0.5f}, {-160, 0}, {270, 100});
    item->button = button->Get<bv::Button>();
    return item;
}

// Builds the tab with two panels in the same body, the sign-in invitation and the friends list,
// and gives both to the manager to switch between. The tab covers y 1280 to 1840, which includes
// the place of the search bar.
void BuildFriendsTab(Node& canvas, MatchMakingManager& m) {
    bv::Ref<MatchMakingManager> self(&m);
    Node* tab = Theme::MakePanel(canvas, "FBTab", {980, 560});
    Theme::Place(*tab, {0.5f, 0}, {0, 1560}, {980, 560});
    m.FBTab = tab;

    // Centred on the tab's top edge, so half of the 120 high header, 60, stands out above the
    // panel.
    Node* header = Theme::Place(*tab->CreateChild("FBConnectPanel"), {0.5f, 0}, {0, 0}, {760, 120});
    m.FBConnectPanel = header;
    Node* bar = Theme::MakeFill(*header, "FBConnectPanelBG");
    Theme::MakeShape(*bar, bv::Image::Shape::RoundedRect, Theme::Blue, 60);
    m.FBConnectPanelBG = bar;
    Theme::MakeLabel(*header, "FBTitle", "PLAY WITH FRIENDS", Theme::BodySize, {560, 90});
    // The first entry fixes the tuple type and the second is converted to it. The name is compared
    // as a std::string because comparing two char pointers would compare addresses, and the result
    // picks which manager field receives the mark.
    for (const auto& [name, x, mark] :
         {std::tuple{"FBConnectLeftBtn", -330.f, "<"}, {"FBConnectRightBtn", 330.f, ">"}}) {
        Node* side = Theme::Place(*header->CreateChild(name), {0.5f, 0.5f}, {x, 0}, {96, 96});
        Theme::MakeShape(*side, bv::Image::Shape::Circle, Theme::Accent);
        Theme::MakeLabel(*side, "Mark", mark, Theme::BodySize, {80, 80}, Theme::TextDark, false);
        (name == std::string("FBConnectLeftBtn") ? m.FBConnectLeftBtn : m.FBConnectRightBtn) = side;
    }

    Node* body = Theme::Place(*tab->CreateChild("FBBody"), {0.5f, 0}, {0, 330}, {920, 400});
    // Fills the same body as FriendPanel below, so just one of the two should be active at a time.
    Node* invitation = Theme::MakeFill(*body, "FBLoginPanel");
    bv::Text* ask =
        Theme::MakeLabel(*invitation, "FBLoginTxt", "Sign in with Facebook to challenge your friends",
                         Theme::BodySize, {820, 150});
    ask->GetNode()->transform.anchoredPosition = {0, 80};
    Node* signIn = Theme::MakeButton(*invitation, "FacebookBtn", "SIGN IN", "FacebookSignIn",
                                     Call(self, [](MatchMakingManager& s) { s.FacebookSignIn(); }),
                                     Theme::ButtonStyle::Blue, {460, 140});
    signIn->transform.anchoredPosition = {0, -100};
    m.FBLoginPanel = invitation;

    // The friends who play above the button that invites those who do not yet.
    Node* friends = Theme::MakeFill(*body, "FriendPanel");
    Node* list = friends->CreateChild("FriendList");
    list->transform.anchorMin = {0, 0};
    list->transform.anchorMax = {1, 1};
    // The list stretches with the body but is 110 shorter and moved up by half of that. With a
    // body of 400 it is 290 high and leaves the lowest 110 free for the invite button.
    list->transform.sizeDelta = {0, -kInviteStrip};
    list->transform.anchoredPosition = {0, kInviteStrip / 2};
    auto* scroll = list->Add<bv::ScrollView>();
    Node* rows = list->CreateChild("FriendParent");
    auto& t = rows->transform;
    // Anchor and pivot sit on the top edge, so the content grows downwards from its starting
    // height of 0 as fitContent adjusts it to the rows. The width of 900 matches the rows from
    // BuildFriendRow.
    t.anchorMin = t.anchorMax = {0.5f, 1};
    t.pivot = {0.5f, 1};
    t.sizeDelta = {900, 0};
    auto* layout = rows->Add<bv::LayoutGroup>();
    layout->kind = bv::LayoutGroup::Kind::Vertical;
    layout->spacing = 14;
    layout->fitContent = true;
    scroll->content = rows;
    // This handler goes to FBConnection directly and not through the manager; without an instance
    // the press does nothing.
    Node* invite = Theme::MakeButton(*friends, "InviteBtn", "INVITE FRIENDS", "Invite",
                                     [] {
                                         if (FBConnection::Instance)
                                             FBConnection::Instance->Invite();
                                     },
                                     Theme::ButtonStyle::Blue, {460, 96});
    Theme::Place(*invite, {0.5f, 1}, {0, -kInviteStrip / 2}, {460, 96});
    // Hidden at first, so the tab opens with the sign-in invitation.
    friends->SetActive(false);
    m.FriendPanel = friends;
    m.FriendParent = rows;
    // The manager gets the builder itself, so it can make a row under FriendParent for each friend
    // it wants to list.
    m.FriendRow = BuildFriendRow;
}

// Creates the line, both cards and the VS disc, and copies each card's parts into the manager's P1
// and P2 fields. The card centres are 540 apart and the portraits 300 wide, which leaves 240
// between them for the disc of 180.
void BuildPlayers(Node& canvas, MatchMakingManager& m) {
    Node* line =
        Theme::Place(*canvas.CreateChild("Line"), {0.5f, 0}, {0, kPlayersY - kPortraitLift}, {940, 18});
    Theme::MakeShape(*line, bv::Image::Shape::RoundedRect, Theme::Accent, 9);
    // A horizontal scale of 0 keeps the line invisible until it is stretched; its height is
    // already right.
    line->transform.scale = {0, 1};
    m.Line = line;

    Node* players = Theme::Place(*canvas.CreateChild("Players"), {0.5f, 0}, {0, kPlayersY}, {1080, 600});
    MatchCards::Card one =
        MatchCards::MakeCard(*players, "Player1", "P1_", kCardSize, "DummyPics/player01", Theme::Blue);
    one.root->transform.anchoredPosition = {-270, 0};
    MatchCards::Card two =
        MatchCards::MakeCard(*players, "Player2", "P2_", kCardSize, "DummyPics/player02", Theme::Wrong);
    two.root->transform.anchoredPosition = {270, 0};
    // Stands in the rival's name until an opponent is known.
    two.name->text = "???";
    m.Player1 = one.root, m.P1_Pic = one.pic, m.P1_Flag = one.flag, m.P1_Name = one.name,
    m.P1_Text = one.text;
    m.Player2 = two.root, m.P2_Pic = two.pic, m.P2_Flag = two.flag, m.P2_Name = two.name,
    m.P2_Text = two.text;

    bv::Image* vs = MatchCards::MakeVersus(*players, 180, "VSTimer");
    // Level with the portraits before the search, between them during it.
    vs->GetNode()->transform.anchoredPosition = {0, kPortraitLift};
    m.VS = vs;
    // Both children are looked up by name, so the timer name here must stay the one passed to
    // MakeVersus.
    m.VSLabel = vs->GetNode()->Find("VSLabel");
    m.VSTimer = vs->GetNode()->Find("VSTimer")->Get<bv::Text>();
}

// Sets the busy bar 40 below the centre and its caption 40 above. The caption starts empty, and
// the list of captions goes to the manager.
void BuildSearchBar(Node& canvas, MatchMakingManager& m) {
    Node* bar = Theme::Place(*canvas.CreateChild("LoadingBar"), {0.5f, 0}, {0, 1500}, {760, 150});
    bv::Slider* slider = Theme::MakeBusyBar(*bar, "SearchBar", {720, 44}, Theme::Accent);
    slider->GetNode()->transform.anchoredPosition = {0, -40};
    m.LoadingTxt = Theme::MakeLabel(*bar, "LoadingTxt", "", Theme::BodySize, {760, 70});
    m.LoadingTxt->GetNode()->transform.anchoredPosition = {0, 40};
    // Flat until a search widens it, which also keeps it from covering the friends tab in the same
    // area.
    bar->transform.scale = {0, 1};
    m.LoadingBar = bar;
    m.LoadingTxts = {"Searching for an opponent", "Looking around the globe", "Finding a worthy rival",
                     "Checking every continent", "Packing the passport"};
}

}  // namespace

// Creates the background and backdrop first so that the later nodes lie over them. The manager
// must exist before the helpers run, because they write into its fields.
void Build(Node& canvas) {
    Theme::MakeBackground(canvas);
    bv::Image* backdropImage = MatchCards::MakeBackdrop(canvas);

    auto* m = canvas.CreateChild("MatchMakingManager")->Add<MatchMakingManager>();
    m->canvas = &canvas;
    m->BackgroundColor = backdropImage;
    bv::Ref<MatchMakingManager> self(m);

    Node* title = Theme::MakeRibbon(canvas, "Title", "CHALLENGE", 760);
    Theme::Place(*title, {0.5f, 0}, {0, 200}, title->transform.sizeDelta);
    m->Title = title;
    Node* close =
        Theme::MakeIconButton(canvas, "CloseBtn", "ui/cross", "OnClose",
                              Call(self, [](MatchMakingManager& s) { s.OnClose(); }), "X", {120, 120});
    Theme::Place(*close, {0, 0}, {95, 100}, {120, 120});
    m->CloseBtn = close;

    BuildPlayers(canvas, *m);
    BuildSearchBar(canvas, *m);

    // Made without a handler because the callbacks need the button's own node, which exists only
    // after this call.
    Node* play = Theme::MakeButton(canvas, "ChallangeBtn", "PLAY", "OnChallangeBtnClick", nullptr,
                                   Theme::ButtonStyle::Green, {560, 170});
    Theme::Place(*play, {0.5f, 0}, {0, 1150}, {560, 170});
    bv::Ref<Node> playNode(play);
    auto* button = play->Get<bv::Button>();
    // The button reports the press and the completed click separately, to OnButtonPointerDown and
    // OnButtonPointerUp, each with its node. Both Refs are checked because either object may be
    // gone.
    button->onClick = [self, playNode] {
        if (self && playNode)
            self->OnButtonPointerUp(*playNode);
    };
    button->onPointerDown = [self, playNode] {
        if (self && playNode)
            self->OnButtonPointerDown(*playNode);
    };
    m->ChallangeBtn = play;

    BuildFriendsTab(canvas, *m);

    // The looping sound is only prepared here; the manager gets the source to start and stop it.
    Node* sound = canvas.CreateChild("SearchSound");
    auto* audio = sound->Add<bv::AudioSource>();
    audio->clip = "sounds/search";
    audio->loop = true;
    m->searchAudio = audio;
}

namespace {

// Builds either dialog around the same ChallangePopUp. ACCEPT and TRY AGAIN both call OnAccept, so
// the component has to tell the two cases apart itself; the unanswered form offers NEW SEARCH in
// place of DECLINE.
void BuildChallangeDialog(Node& node, bool unanswered) {
    node.transform.Stretch();
    auto* popUp = node.Add<ChallangePopUp>();
    bv::Ref<ChallangePopUp> self(popUp);
    auto call = [self](auto action) {
        return [self, action] {
            if (ChallangePopUp* p = self.Get())
                action(*p);
        };
    };
    // Shared by the close button and DECLINE, so closing a received challenge counts as declining
    // it.
    auto decline = call([](ChallangePopUp& p) { p.OnDecline(); });
    Theme::Dialog dialog = Theme::MakeDialog(node, "Backdrop", unanswered ? "NO ANSWER" : "CHALLENGE!",
                                             {900, 1000}, "OnDecline", decline);
    Node& body = *dialog.body;
    Node* frame = Theme::Place(*body.CreateChild("PicFrame"), {0.5f, 0}, {0, 170}, {240, 240});
    Theme::MakeShape(*frame, bv::Image::Shape::Circle, Theme::Outline);
    Node* pic = Theme::MakeFill(*frame, "image", 12);
    popUp->image = pic->Add<bv::Image>();
    popUp->image->shape = bv::Image::Shape::Circle;
    popUp->image->raycastTarget = false;
    if (!Theme::UsePicture(*popUp->image, "DummyPics/player03"))
        popUp->image->color = Theme::PanelLight;
    popUp->content = Theme::MakeLabel(body, "content", "", Theme::BodySize, {780, 200});
    Theme::Place(*popUp->content->GetNode(), {0.5f, 0}, {0, 420}, {780, 200});
    if (unanswered) {
        Node* again = Theme::MakeButton(body, "AgainBtn", "TRY AGAIN", "OnAccept",
                                        call([](ChallangePopUp& p) { p.OnAccept(); }),
                                        Theme::ButtonStyle::Green, {600, 140});
        // Both forms put their buttons in the same two slots, 540 to 680 and 700 to 840, below the
        // message that ends at 520.
        Theme::Place(*again, {0.5f, 0}, {0, 610}, {600, 140});
        Node* fresh = Theme::MakeButton(body, "NewSearchBtn", "NEW SEARCH", "OnButtonClick",
                                        call([](ChallangePopUp& p) { p.OnButtonClick(); }),
                                        Theme::ButtonStyle::Blue, {600, 140});
        Theme::Place(*fresh, {0.5f, 0}, {0, 770}, {600, 140});
    } else {
        Node* accept = Theme::MakeButton(body, "AcceptBtn", "ACCEPT", "OnAccept",
                                         call([](ChallangePopUp& p) { p.OnAccept(); }),
                                         Theme::ButtonStyle::Green, {600, 140});
        Theme::Place(*accept, {0.5f, 0}, {0, 610}, {600, 140});
        Node* no = Theme::MakeButton(body, "DeclineBtn", "DECLINE", "OnDecline", decline,
                                     Theme::ButtonStyle::Red, {600, 140});
        Theme::Place(*no, {0.5f, 0}, {0, 770}, {600, 140});
    }
}

}  // namespace

// Has to run before the scene is opened or a dialog prefab is requested. The two prefabs differ
// only in the flag passed to the builder.
void Register(bv::Engine& engine) {
    SceneScreens::Set("02_MatchMaking", Build);
    engine.RegisterPrefab(ChallangePopUp::Resource, [](Node& node) { BuildChallangeDialog(node, false); });
    engine.RegisterPrefab(ChallangePopUp::UnansweredResource,
                          [](Node& node) { BuildChallangeDialog(node, true); });
}

}  // namespace MatchMakingScreen

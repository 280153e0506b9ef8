/*
 * Drives the matchmaking screen from its pop-in to the loading of the quiz. A press or a friend's
 * row sets the search flags and enters StartSearch, whose one-second sequence then starts two
 * tasks: one joins the queue and waits for the match manager, the other just counts down on
 * screen. ChallangeStarted is the shared gate: it blocks a second search and decides where closing
 * leads. OpponentTask reads IsFriendChallange and FriendId, so they must be set before the search
 * starts.
 */
#include "game/multiplayer/MatchMakingManager.h"

#include "engine/BackKey.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/Resources.h"
#include "engine/Tweens.h"
#include "game/cloud/SplashScreenManager.h"
#include "game/core/GameManager.h"
#include "game/core/LevelManager.h"
#include "game/menus/SoundManager.h"
#include "game/multiplayer/ChallangePopUp.h"
#include "game/multiplayer/Friend.h"
#include "game/multiplayer/MatchTweens.h"
#include "game/multiplayer/MultiplayerManager.h"

MatchMakingManager* MatchMakingManager::Instance = nullptr;

namespace {

// Seconds between two pictures while the search for anyone runs.
constexpr double kPictureStep = 0.15;
// While nobody is found the opponent's flag turns with its picture: anyone, from anywhere.
constexpr const char* kSearchFlags[] = {"BR", "JP", "FR", "IN", "NG", "DE",
                                        "MX", "KR", "EG", "CA", "AU", "IT"};
// The count includes 0, so 10 gives eleven steps of one second.
constexpr int kCountdownFrom = 10;

void SetMusic(bool pause) {
    if (SoundManager::instance)
        SoundManager::instance->SetMusic(pause);
}

}  // namespace

// Flags are reset before anything else, so a search from an earlier showing cannot block a new
// one. The pop-in comes last, after the cards and friend rows are filled.
void MatchMakingManager::OnEnable() {
    Instance = this;
    lockButton = ChallangeStarted = IsFriendChallange = false;
    FriendId.clear();

    if (GameManager* game = GameManager::instance) {
        // Whichever way led here, the game this screen prepares is one against one.
        game->SelectedGameType = GameType::ChallangeMode;
        if (P1_Name)
            P1_Name->text = game->Player.Name.value_or("");
        MultiplayerManager::ShowFlag(P1_Flag.Get(), game->Player.CountryCode.value_or(""));
        if (P1_Pic && game->PlayerPic)
            P1_Pic->SetPicture(game->PlayerPic, "PlayerPic");
    }
    FBConnection* fb = FBConnection::Instance;
    if (fb && fb->isSignedIn() && fb->FriendsList)
        LoadFriendsList(*fb->FriendsList);
    InvokeRepeating("ChangeCaption", 1.0, 2.0, [this] { ChangeCaption(); });
    bv::BackKey::SetHandler(*this, [this] { OnClose(); });
    MatchMakingAnimation();
}

void MatchMakingManager::OnDisable() {
    bv::BackKey::ClearHandler(*this);
}

void MatchMakingManager::OnDestroy() {
    // Cleared only while it still points here, so a newer screen that has already taken Instance
    // keeps it.
    if (Instance == this)
        Instance = nullptr;
}

// Picks a random caption that differs from the current one, so each change is visible. A single
// caption is handled apart, because drawing again for a different one would never end.
void MatchMakingManager::ChangeCaption() {
    if (LoadingTxts.empty())
        return;
    std::string next = caption_;
    if (LoadingTxts.size() == 1) {
        next = LoadingTxts[0];
    } else {
        while (next == caption_)
            next = LoadingTxts[bv::Random::Range(0, static_cast<int>(LoadingTxts.size()))];
    }
    caption_ = next;
    if (LoadingTxt)
        LoadingTxt->text = caption_ + "..";
}

// Swaps the sign-in invitation for the friends panel, then builds one row per user. The panels
// switch even when the row template or its parent is missing; just the rows are then left out.
void MatchMakingManager::LoadFriendsList(const FriendList& friends) {
    if (FBLoginPanel)
        FBLoginPanel->SetActive(false);
    for (bv::Node* shown : {FBConnectRightBtn.Get(), FBConnectLeftBtn.Get(), FriendPanel.Get()})
        if (shown)
            shown->SetActive(true);
    if (!FriendRow || !FriendParent)
        return;
    for (const auto& user : friends) {
        if (!user)
            continue;
        if (Friend* row = FriendRow(*FriendParent)) {
            row->SetFriendData(user->facebook_user_id, user->facebook_name, user->UserImage, false);
            // A user whose picture has not arrived gets a row now and the picture later.
            if (!user->UserImage)
                row->FollowPicture(user);
        }
    }
}

void MatchMakingManager::OnButtonPointerDown(bv::Node& btn) {
    bv::Tweens::Scale(btn, 0.9f, 0.2);
}

void MatchMakingManager::OnButtonPointerUp(bv::Node& btn) {
    bv::Ref<MatchMakingManager> self(this);
    // Decided before the tween starts, so the callback needs no reference to the button 0.2 s
    // later.
    bool challenge = ChallangeBtn && &btn == ChallangeBtn.Get();
    bv::Tweens::Scale(btn, 1.f, 0.2).OnComplete([self, challenge] {
        if (self && challenge)
            self->OnChallangeBtnClick();
    });
}

void MatchMakingManager::OnChallangeBtnClick() {
    if (ChallangeStarted)
        return;
    ChallangeStarted = true;
    StartSearch();
}

// Starts a search for one friend. The flag and ID are stored before StartSearch because the
// opponent task chooses its queue by them, and the friend's picture is put on the card now so that
// the task can keep it.
void MatchMakingManager::SendFriendChallange(const std::string& id, const std::string& name,
                                             bv::PicturePtr pic) {
    if (ChallangeStarted)
        return;
    ChallangeStarted = true;
    IsFriendChallange = true;
    FriendId = id;
    if (P2_Name)
        P2_Name->text = name;
    if (P2_Pic && pic)
        P2_Pic->SetPicture(std::move(pic), "friend/" + id);
    StartSearch();
}

// Clears the lobby away and brings the two cards together. The last steps end at 1.00 s (0.70 +
// 0.3 and 0.85 + 0.15), and the tasks start after that, so the queue is joined only once the
// animation is over.
void MatchMakingManager::StartSearch() {
    SetMusic(true);
    if (searchAudio) {
        searchAudio->SetMute(!SoundManager::isSoundEnabled);
        searchAudio->Play();
    }
    using namespace MatchTweens;
    auto sequence = bv::Tweens::NewSequence(*GetNode());
    bv::Sequence& s = *sequence;
    // Parts leave in two steps, a small swell and then a shrink: the button grows from 0.05 to
    // 0.12 s and shrinks from 0.13 to 0.28 s.
    Scale(s, 0.05, ChallangeBtn.Get(), 1.1f, 0.07);
    Scale(s, 0.13, ChallangeBtn.Get(), 0.f, 0.15);
    Scale(s, 0.10, FBConnectPanel.Get(), 1.1f, 0.07);
    Scale(s, 0.18, FBConnectPanel.Get(), 0.f, 0.15);
    Scale(s, 0.16, Title.Get(), 1.1f, 0.07);
    Scale(s, 0.24, Title.Get(), 0.f, 0.15);
    // Only the width goes to 0, so the background closes sideways.
    Scale(s, 0.35, FBConnectPanelBG.Get(), bv::Vec2{0, 1}, 0.15);
    // The side buttons go back to -25 and 25, the same places from which MatchMakingAnimation
    // brought them in.
    MoveX(s, 0.35, FBConnectLeftBtn.Get(), -25, 0.15);
    MoveX(s, 0.35, FBConnectRightBtn.Get(), 25, 0.15);
    Scale(s, 0.51, FBTab.Get(), 1.1f, 0.07);
    Scale(s, 0.58, FBTab.Get(), 0.f, 0.15);
    Tint(s, 0.70, BackgroundColor.Get(), {1, 1, 1, 1}, 0.2);
    ScaleX(s, 0.70, LoadingBar.Get(), 1, 0.2);
    ScaleX(s, 0.70, Line.Get(), 1, 0.2);
    MoveY(s, 0.70, Player1.Get(), 350, 0.3);
    MoveY(s, 0.70, Player2.Get(), -260, 0.3);
    Scale(s, 0.80, Player1.Get(), 1.1f, 0.15);
    Scale(s, 0.80, Player2.Get(), 1.1f, 0.15);
    MoveX(s, 0.85, Player1.Get(), 0, 0.15);
    MoveX(s, 0.85, Player2.Get(), 0, 0.15);
    bv::Ref<MatchMakingManager> self(this);
    sequence->OnComplete([self] {
        if (!self)
            return;
        self->StartTask(self->OpponentTask());
        self->StartTask(self->CountdownTask());
    });
}

// Switches the picture and the label together; a missing picture leaves the current one and the
// label alone tells the states apart.
void MatchMakingManager::ShowVS(bool withText) {
    if (VS) {
        const bv::PicturePtr& picture = withText ? VSText : VSNoText;
        if (picture)
            VS->SetPicture(picture, withText ? "VSText" : "VSNoText");
    }
    if (VSLabel)
        VSLabel->SetActive(withText);
}

// Purely a display: reaching 0 clears the number and brings the letters back, but neither ends the
// search nor touches the queue.
bv::Task MatchMakingManager::CountdownTask() {
    ShowVS(false);
    for (int left = kCountdownFrom; left >= 0; --left) {
        if (VSTimer)
            VSTimer->text = std::to_string(left);
        co_await bv::Seconds(1);
    }
    if (VSTimer)
        VSTimer->text.clear();
    ShowVS(true);
}

// Joins the queue, waits until the quiz is known, fills in the opponent's card and opens the
// loading screen. Without a match manager it ends at once and the screen stays as it is.
bv::Task MatchMakingManager::OpponentTask() {
    MultiplayerManager* match = MultiplayerManager::Instance;
    if (!match)
        co_return;
    // Tested again after each wait in the search, because the manager can disappear while the task
    // is suspended.
    bv::Ref<MultiplayerManager> manager(match);
    // Remembered before the search starts turning pictures, so the card can return to it if the
    // opponent brings none. In a friend challenge this is the friend's picture, when one was set.
    bv::PicturePtr shown = P2_Pic ? P2_Pic->picture : nullptr;
    std::string shownName = P2_Pic ? P2_Pic->pictureName : std::string();
    if (IsFriendChallange) {
        manager->JoinQueue(FriendId);
        // Also true when the manager is gone, since the wait would otherwise never end.
        auto ready = [&manager] { return !manager || manager->isReadyToPlay; };
        co_await bv::Until(ready);
    } else {
        // An empty ID asks for any opponent instead of a particular friend.
        manager->JoinQueue("");
        std::vector<bv::PicturePtr> pictures = bv::Resources::LoadAllPictures("DummyPics/");
        std::vector<std::pair<std::string, bv::PicturePtr>> flags;
        // Codes without a flag name or a loadable picture are skipped, so the loop below works
        // with whatever remains, even nothing.
        for (const char* code : kSearchFlags)
            if (std::string name = MultiplayerManager::FlagPicture(code); !name.empty())
                if (bv::PicturePtr flag = bv::Resources::LoadPicture(name))
                    flags.emplace_back(name, std::move(flag));
        size_t next = 0;
        // The body runs before the first test, so at least one picture is shown even if the match
        // is ready at once. Pictures and flags share one counter but wrap separately: with 5
        // pictures and 12 flags, step 12 shows picture 2 and flag 0.
        do {
            if (!pictures.empty() && P2_Pic)
                P2_Pic->SetPicture(pictures[next % pictures.size()], "DummyPics");
            if (!flags.empty() && P2_Flag) {
                const auto& [name, flag] = flags[next % flags.size()];
                P2_Flag->SetPicture(flag, name);
                P2_Flag->GetNode()->Parent()->SetActive(true);
            }
            ++next;
            co_await bv::Seconds(kPictureStep);
        } while (manager && !manager->isReadyToPlay);
    }
    if (!manager)
        co_return;
    if (manager->OpponentPlayer) {
        for (const auto& [id, card] : *manager->OpponentPlayer) {
            // The table also holds the local player, whose entry must not land on the opponent's
            // card.
            if (id == manager->currentGameInfo.localPlayerId)
                continue;
            if (P2_Name)
                P2_Name->text = card.Name;
            MultiplayerManager::ShowFlag(P2_Flag.Get(), card.Country);
            if (P2_Pic) {
                // Both the link and the loaded picture are needed; otherwise the remembered one
                // replaces the last picture of the search.
                if (!card.ProfilePicLink.empty() && manager->OpponentPic)
                    P2_Pic->SetPicture(manager->OpponentPic, card.ProfilePicLink);
                else if (shown)
                    P2_Pic->SetPicture(shown, shownName);
            }
        }
    }
    // Leaves the finished card visible for a second before the music resumes and the screen
    // changes.
    co_await bv::Seconds(1);
    SetMusic(false);
    if (LevelManager::instance)
        LevelManager::instance->LoadLevel("06_Loading");
}

// Reports a silent friend in the unanswered dialog. FriendId goes along so that challenging again
// from there reaches the same friend.
void MatchMakingManager::PlayerNotAnswering() {
    if (!canvas)
        return;
    bv::Node* dialog = bv::Engine::Current().Instantiate(ChallangePopUp::UnansweredResource, *canvas);
    auto* popUp = dialog ? dialog->GetInChildren<ChallangePopUp>() : nullptr;
    if (popUp)
        popUp->OnSetup((P2_Name ? P2_Name->text : std::string()) + " is not answering.", FriendId);
}

void MatchMakingManager::SetOpponentFlag(const std::string& name, const std::string& country,
                                         const std::string&, const std::string&) {
    if (P2_Name)
        P2_Name->text = name;
    MultiplayerManager::ShowFlag(P2_Flag.Get(), country);
}

// The flag is passed inverted: before a search it is false, so CloseRoom gets true and leads home;
// during one it gets false.
void MatchMakingManager::OnClose() {
    if (MultiplayerManager::Instance) {
        MultiplayerManager::Instance->CloseRoom(!ChallangeStarted);
        return;
    }
    // Without a match to close the way back still leads home.
    if (LevelManager::instance)
        LevelManager::instance->LoadLevel("01_MainMenu");
}

// Ignores further presses for SignInLockSeconds, whatever the sign-in's result, since the timer
// alone releases the lock here.
void MatchMakingManager::FacebookSignIn() {
    if (lockButton)
        return;
    lockButton = true;
    if (SplashScreenManager::instance)
        SplashScreenManager::instance->isSignedIn = false;
    if (FBConnection::Instance)
        FBConnection::Instance->LoginWithReadPermission();
    Invoke("UnlockButton", SignInLockSeconds, [this] { lockButton = false; });
}

// Hides the parts, then brings them in one after another. The side buttons' designed x positions
// are saved before being overwritten with -25 and 25, as the moves at 0.25 s need them as targets.
void MatchMakingManager::MatchMakingAnimation() {
    using namespace MatchTweens;
    if (FBConnectLeftBtn) {
        leftButtonX_ = FBConnectLeftBtn->transform.anchoredPosition.x;
        FBConnectLeftBtn->transform.anchoredPosition.x = -25;
    }
    if (FBConnectRightBtn) {
        rightButtonX_ = FBConnectRightBtn->transform.anchoredPosition.x;
        FBConnectRightBtn->transform.anchoredPosition.x = 25;
    }
    for (bv::Node* node :
         {ChallangeBtn.Get(), Title.Get(), CloseBtn.Get(), FBConnectLeftBtn.Get(), FBConnectRightBtn.Get(),
          FBConnectPanel.Get(), FBConnectPanelBG.Get(), Player1.Get(), Player2.Get(), P1_Text.Get(),
          P2_Text.Get(), VS ? VS->GetNode() : nullptr})
        if (node)
            node->transform.scale = {0, 0};
    auto sequence = bv::Tweens::NewSequence(*GetNode());
    bv::Sequence& s = *sequence;
    // Settling starts the moment growing ends: a pop at 0.05 reaches 1.1 at 0.20 s and 1 at 0.27
    // s. The latest ones, at 0.30, finish at 0.52 s.
    auto pop = [&s](bv::Node* node, double at) { Pop(s, node, 1.1f, at, 0.15, at + 0.15, 0.07); };
    pop(ChallangeBtn.Get(), 0.05);
    pop(Title.Get(), 0.10);
    pop(CloseBtn.Get(), 0.15);
    pop(Player1.Get(), 0.15);
    pop(VS ? VS->GetNode() : nullptr, 0.20);
    pop(P1_Text.Get(), 0.20);
    pop(Player2.Get(), 0.25);
    pop(P2_Text.Get(), 0.30);
    pop(FBConnectPanel.Get(), 0.30);
    // The panel's background and side buttons come without overshoot, already under way when the
    // panel itself pops at 0.30 s.
    Scale(s, 0.25, FBConnectPanelBG.Get(), 1.f, 0.15);
    Scale(s, 0.25, FBConnectLeftBtn.Get(), 1.f, 0.15);
    Scale(s, 0.25, FBConnectRightBtn.Get(), 1.f, 0.15);
    MoveX(s, 0.25, FBConnectLeftBtn.Get(), leftButtonX_, 0.15);
    MoveX(s, 0.25, FBConnectRightBtn.Get(), rightButtonX_, 0.15);
}

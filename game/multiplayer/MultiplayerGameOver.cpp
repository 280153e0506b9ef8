/*
 * Shows a finished match and negotiates the rematch. ShowResult fills the screen, awards stars and
 * starts listening for the opponent, whose first answer arrives in OnRematchAnswer; the player's
 * own request starts in OnRevengeBtnClick. Either side may ask first, so ChallangeStarted,
 * isChallanged, replayWritten_ and rematchStarted_ record what has happened and keep the request
 * and the quiz load from running twice. One countdown serves both the waiting screen and the
 * dialog, and closes the match when it runs out.
 */
#include "game/multiplayer/MultiplayerGameOver.h"

#include "engine/BackKey.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/Tweens.h"
#include "game/ads/AdmobManager.h"
#include "game/core/GameManager.h"
#include "game/core/LevelManager.h"
#include "game/menus/SoundManager.h"
#include "game/multiplayer/ChallangeAnimationPopUp.h"
#include "game/multiplayer/MatchTweens.h"
#include "game/multiplayer/MultiplayerManager.h"

MultiplayerGameOver* MultiplayerGameOver::Instance = nullptr;

namespace {

// Without a picture the star is tinted instead, so the two states still look different.
void SetStar(bv::Image* star, bool active, const bv::PicturePtr& picture) {
    if (!star)
        return;
    if (picture)
        star->SetPicture(picture, active ? "ActiveStar" : "InActiveStar");
    else
        star->color = active ? bv::Color{1, 0.78f, 0.24f, 1} : bv::Color{0.45f, 0.42f, 0.6f, 1};
}

}  // namespace

// The limits are inclusive: 50 gives 3 stars, 49 and 35 give 2, 34 gives 1. Even a score of 0
// earns one star.
int MultiplayerGameOver::StarsFor(int score) {
    if (score >= 50)
        return 3;
    if (score >= 35)
        return 2;
    return 1;
}

void MultiplayerGameOver::OnEnable() {
    Instance = this;
    bv::BackKey::SetHandler(*this, [this] { OnClose(true); });
    ShowResult();
    PlayResultAnimation();
}

void MultiplayerGameOver::OnDisable() {
    bv::BackKey::ClearHandler(*this);
}

void MultiplayerGameOver::OnDestroy() {
    // Stops the ticks first, so that none reaches a screen that is going away.
    StopCountdown();
    if (Instance == this)
        Instance = nullptr;
}

// Resets the rematch state, then fills the screen from the match. The win view is shown first as
// the default; without a match manager the method returns with it still showing.
void MultiplayerGameOver::ShowResult() {
    if (WinView) {
        WinView->GetNode()->SetActive(true);
        WinView->Play("win");
    }
    time = CountdownFrom;
    ChallangeStarted = ChallangeDeclined = isChallanged = false;
    answered_ = rematchStarted_ = replayWritten_ = false;
    if (ChallangePopUp)
        ChallangePopUp->SetActive(false);
    if (ChallangeDeclinedPopUp)
        ChallangeDeclinedPopUp->SetActive(false);

    MultiplayerManager* match = MultiplayerManager::Instance;
    GameManager* game = GameManager::instance;
    if (!match)
        return;
    if (game) {
        if (P1_Name)
            P1_Name->text = game->Player.Name.value_or("");
        MultiplayerManager::ShowFlag(P1_Flag.Get(), game->Player.CountryCode.value_or(""));
        if (P1_Pic && game->PlayerPic)
            P1_Pic->SetPicture(game->PlayerPic, "PlayerPic");
    }
    // The opponent may be unknown; the name, flag and picture then keep what the screen had.
    if (const PlayerDetails* opponent = match->Opponent()) {
        if (P2_Name)
            P2_Name->text = opponent->Name;
        MultiplayerManager::ShowFlag(P2_Flag.Get(), opponent->Country);
        if (P2_Pic && match->OpponentPic)
            P2_Pic->SetPicture(match->OpponentPic, opponent->ProfilePicLink);
    }
    if (P1_Score)
        P1_Score->text = std::to_string(match->Player1Score);
    if (P2_Score)
        P2_Score->text = std::to_string(match->Player2Score);
    // The XP texts carry the number of correct answers, not points.
    if (P1_XP)
        P1_XP->text = std::to_string(match->Player1CorrectAns);
    if (P2_XP)
        P2_XP->text = std::to_string(match->Player2CorrectAns);

    // 1 for a win, -1 for a loss, 0 for a tie, seen from the local player: 40 against 35 gives 1.
    // The views, title, loser marks and sound below all follow from it.
    outcome_ = match->Player1Score > match->Player2Score   ? 1
               : match->Player1Score < match->Player2Score ? -1
                                                           : 0;
    bv::Figure* view = outcome_ > 0 ? WinView.Get() : outcome_ < 0 ? LoseView.Get() : TieView.Get();
    // Also turns off the win view shown at the start when the outcome is another one.
    for (bv::Figure* each : {WinView.Get(), LoseView.Get(), TieView.Get()})
        if (each)
            each->GetNode()->SetActive(each == view);
    if (view)
        view->Play(outcome_ > 0 ? "win" : outcome_ < 0 ? "lose" : "tie");
    const bv::PicturePtr& title = outcome_ > 0 ? YouWinSprite : outcome_ < 0 ? YouLoseSprite : YouTieSprite;
    if (Title && title)
        Title->SetPicture(title, outcome_ > 0   ? "YouWinSprite"
                                 : outcome_ < 0 ? "YouLoseSprite"
                                                : "YouTieSprite");
    if (P1_Lose)
        P1_Lose->SetActive(outcome_ < 0);
    if (P2_Lose)
        P2_Lose->SetActive(outcome_ > 0);
    if (audioSource) {
        audioSource->clip = outcome_ > 0 ? WinAudioClip : outcome_ < 0 ? LoseAudioClip : TieAudioClip;
        audioSource->loop = false;
        audioSource->SetMute(!SoundManager::isSoundEnabled);
        audioSource->Play();
    }

    // Stars depend on the player's own score alone, so a lost match with 50 points still brings
    // three. They are added and saved each time the result is shown with a game manager present.
    int stars = StarsFor(match->Player1Score);
    SetStar(Star1.Get(), true, ActiveStar);
    SetStar(Star2.Get(), stars >= 2, stars >= 2 ? ActiveStar : InActiveStar);
    SetStar(Star3.Get(), stars >= 3, stars >= 3 ? ActiveStar : InActiveStar);
    if (game) {
        game->Player.Star += stars;
        game->SavePlayer();
    }

    bv::Log::Info("Binding");
    // Still true from the quiz just played; left so, the rematch's wait would end at once and open
    // the loading screen without a new quiz.
    match->isReadyToPlay = false;
    // A bot writes no state, so there is nobody to listen for; its rematch runs on a timer
    // instead.
    if (!match->IsBotMode()) {
        // The callbacks can come after the screen or the manager has gone, so they hold references
        // that are tested on use.
        bv::Ref<MultiplayerGameOver> self(this);
        bv::Ref<MultiplayerManager> manager(match);
        match->ListenForPlayerState(
            match->currentGameInfo.playersIds,
            [self](const std::string& answer) {
                if (self)
                    self->OnRematchAnswer(answer);
            },
            [manager] {
                if (manager)
                    manager->LoadQuiz();
            },
            [](const APIs::AggregateError& error) { bv::Log::Error(error.Text()); }, 3);
    }
}

// Brings in the result panel within 0.25 s, then the stars and loser marks on top of it.
void MultiplayerGameOver::PlayResultAnimation() {
    using namespace MatchTweens;
    if (!ResultScreen)
        return;
    ResultScreen->transform.scale = {0, 0};
    // Hidden before the panel grows, because their own tweens start only after it is complete.
    for (bv::Node* node : {Star1 ? Star1->GetNode() : nullptr, Star2 ? Star2->GetNode() : nullptr,
                           Star3 ? Star3->GetNode() : nullptr, P1_Lose.Get(), P2_Lose.Get()})
        if (node)
            node->transform.scale = {0, 0};
    bv::Ref<MultiplayerGameOver> self(this);
    bv::Tweens::Scale(*ResultScreen, 1.f, 0.25).SetEase(bv::Ease::Linear).OnComplete([self] {
        if (!self)
            return;
        auto sequence = bv::Tweens::NewSequence(*self->GetNode());
        bv::Sequence& s = *sequence;
        // Stars start 0.15 s apart. The loser marks follow at 0.65 s, after the third star has
        // settled at 0.58 s.
        Pop(s, self->Star1 ? self->Star1->GetNode() : nullptr, 1.1f, 0.05, 0.15, 0.21, 0.07);
        Pop(s, self->Star2 ? self->Star2->GetNode() : nullptr, 1.1f, 0.20, 0.15, 0.36, 0.07);
        Pop(s, self->Star3 ? self->Star3->GetNode() : nullptr, 1.1f, 0.35, 0.15, 0.51, 0.07);
        Scale(s, 0.65, self->P1_Lose.Get(), 1.f, 0.15);
        Scale(s, 0.65, self->P2_Lose.Get(), 1.f, 0.15);
    });
}

// Takes the first answer and ignores later ones, then stops listening. If this player has already
// asked, agreement starts the rematch; otherwise the challenge dialog opens and waits for a press.
void MultiplayerGameOver::OnRematchAnswer(const std::string& answer) {
    if (answered_)
        return;
    answered_ = true;
    if (MultiplayerManager* match = MultiplayerManager::Instance)
        match->StopListeningForAllPlayersState();
    // The next game's Init agrees only to a request this player made; a leave (4) always refuses.
    const bool agreed = answer == "Challange" || (answer == "NextGame" && ChallangeStarted);
    if (!agreed) {
        bv::Log::Info("Declined");
        ShowChallangeDeclinedPopUp();
        return;
    }
    bv::Log::Info(ChallangeStarted ? "Challange accepted" : "Challanged first");
    // Kept for OpponentTask, which starts the rematch itself if the opponent had asked before this
    // player did.
    isChallanged = true;
    if (ChallangeStarted) {
        StartRematch();
        return;
    }
    if (ChallangedPopUpTxt)
        ChallangedPopUpTxt->text = (P2_Name ? P2_Name->text : std::string()) + " sent you a Challange!";
    // The dialog gets a full countdown of its own; the first tick comes after 2 s.
    time = CountdownFrom;
    StartCountdown(2.0);
    if (ChallangePopUp) {
        ChallangePopUp->SetActive(true);
        ChallangePopUp->SetAsLastSibling();
    }
}

// Ends the waiting and replaces the challenge dialog with the refusal. ChallangeDeclined then
// makes a later rematch press do nothing.
void MultiplayerGameOver::ShowChallangeDeclinedPopUp() {
    StopCountdown();
    if (audioSource)
        audioSource->Stop();
    ChallangeDeclined = true;
    const std::string text = (P2_Name ? P2_Name->text : std::string()) + " declined to Rematch!";
    bv::Log::Info(text);
    if (ChallangeDeclinedPopUpTxt)
        ChallangeDeclinedPopUpTxt->text = text;
    if (ChallangePopUp)
        ChallangePopUp->SetActive(false);
    if (ChallangeDeclinedPopUp) {
        ChallangeDeclinedPopUp->SetActive(true);
        ChallangeDeclinedPopUp->SetAsLastSibling();
    }
}

// Serves both the rematch button and acceptance of a challenge. With the dialog open, the first
// pass merely closes it and calls the method again; the request is made in a pass that finds it
// closed.
void MultiplayerGameOver::OnRevengeBtnClick() {
    StopCountdown();
    if (ChallangePopUp && ChallangePopUp->ActiveSelf()) {
        if (challangeAnimation)
            challangeAnimation->Fly(false);
        else
            ChallangePopUp->SetActive(false);
        // The dialog's closing animation takes 0.43 s, so after 0.6 s it is normally inactive and
        // the next pass goes on.
        Invoke("OnRevengeBtnClick", 0.6, [this] { OnRevengeBtnClick(); });
        return;
    }
    if (ChallangeStarted || ChallangeDeclined)
        return;
    // Set before the animation, so an answer that arrives while it runs counts as agreement to
    // this player's request.
    ChallangeStarted = true;
    if (audioSource) {
        audioSource->clip = ChallengeClip;
        audioSource->loop = true;
        audioSource->SetMute(!SoundManager::isSoundEnabled);
        audioSource->Play();
    }
    if (P1_Lose)
        P1_Lose->SetActive(false);
    if (P2_Lose)
        P2_Lose->SetActive(false);
    PlayRematchAnimation();
}

// Turns the result layout into the waiting layout. The final moves end at 0.90 s (0.60 + 0.3 and
// 0.75 + 0.15), and the wait for the opponent starts then.
void MultiplayerGameOver::PlayRematchAnimation() {
    using namespace MatchTweens;
    auto sequence = bv::Tweens::NewSequence(*GetNode());
    bv::Sequence& s = *sequence;
    bv::Node* titleParent = Title ? Title->GetNode()->Parent() : nullptr;
    Scale(s, 0.05, ButtonPanel.Get(), 1.1f, 0.07);
    Scale(s, 0.13, ButtonPanel.Get(), 0.f, 0.15);
    // The score panels fold flat, height to 0 at full width, while they slide to y 0.
    Scale(s, 0.10, P1_ScorePanel.Get(), bv::Vec2{1, 0}, 0.15);
    MoveY(s, 0.12, P1_ScorePanel.Get(), 0, 0.12);
    Scale(s, 0.15, P2_ScorePanel.Get(), bv::Vec2{1, 0}, 0.15);
    MoveY(s, 0.17, P2_ScorePanel.Get(), 0, 0.12);
    // The title's parent is scaled, so whatever sits beside the title under it leaves too.
    Scale(s, 0.25, titleParent, 1.1f, 0.07);
    Scale(s, 0.33, titleParent, 0.f, 0.15);
    Pop(s, VSTag.Get(), 1.1f, 0.40, 0.15, 0.56, 0.07);
    Pop(s, VSTagTxt.Get(), 1.1f, 0.50, 0.15, 0.66, 0.07);
    Tint(s, 0.50, BackgroundColor.Get(), {1, 1, 1, 1}, 0.2);
    ScaleX(s, 0.50, LoadingBar.Get(), 1, 0.2);
    ScaleX(s, 0.50, Line.Get(), 1, 0.2);
    MoveY(s, 0.60, Player1.Get(), 250, 0.3);
    MoveY(s, 0.60, Player2.Get(), -340, 0.3);
    Scale(s, 0.70, Player1.Get(), 1.1f, 0.15);
    Scale(s, 0.70, Player2.Get(), 1.1f, 0.15);
    MoveX(s, 0.75, Player1.Get(), 0, 0.15);
    MoveX(s, 0.75, Player2.Get(), 0, 0.15);
    bv::Ref<MultiplayerGameOver> self(this);
    sequence->OnComplete([self] {
        if (self)
            self->StartTask(self->OpponentTask());
    });
}

// Sends the request, starts the countdown and opens the loading screen when the next quiz is
// known. The countdown runs beside the wait and can close the match before the quiz comes.
bv::Task MultiplayerGameOver::OpponentTask() {
    MultiplayerManager* match = MultiplayerManager::Instance;
    if (!match)
        co_return;
    bv::Ref<MultiplayerManager> manager(match);
    if (match->IsBotMode()) {
        // The bot "answers" after a random delay of at least 3 s by loading the quiz.
        Invoke("CallForBotQuiz", bv::Random::Range(3, 8), [this] { CallForBotQuiz(); });
    } else if (!replayWritten_) {
        // Skipped when StartRematch has already written the request during the animation.
        match->ReadyForReplay();
        replayWritten_ = true;
    }
    time = CountdownFrom;
    StartCountdown(1.0);
    if (isChallanged)
        StartRematch();
    // A vanished manager ends the wait as well; the test after it then keeps the loading screen
    // from opening.
    auto ready = [&manager] { return !manager || manager->isReadyToPlay; };
    co_await bv::Until(ready);
    if (manager && LevelManager::instance)
        LevelManager::instance->LoadLevel("06_Loading");
}

void MultiplayerGameOver::CallForBotQuiz() {
    if (MultiplayerManager::Instance)
        MultiplayerManager::Instance->LoadQuiz();
}

// Loads the next quiz once per result screen. It can be reached from the opponent's answer and
// from OpponentTask, and rematchStarted_ makes the second call do nothing.
void MultiplayerGameOver::StartRematch() {
    MultiplayerManager* match = MultiplayerManager::Instance;
    if (rematchStarted_ || !match)
        return;
    rematchStarted_ = true;
    // The opponent takes this player's first state change as the answer: the request goes first,
    // also when the opponent's request came while this player's own was still being animated.
    if (!match->IsBotMode() && ChallangeStarted && !replayWritten_) {
        match->ReadyForReplay();
        replayWritten_ = true;
    }
    match->LoadQuiz();
}

// Only the delay before the first tick varies; later ticks come every second. The caller sets time
// beforehand.
void MultiplayerGameOver::StartCountdown(double firstAfter) {
    InvokeRepeating("StartTimer", firstAfter, 1.0, [this] { StartTimer(); });
}

void MultiplayerGameOver::StopCountdown() {
    CancelInvoke("StartTimer");
}

// Shows the value and then lowers it: from 2, the ticks show 2 and 1, and the third finds 0 and
// closes. The 0 itself is never displayed.
void MultiplayerGameOver::StartTimer() {
    if (time <= 0) {
        StopCountdown();
        if (audioSource)
            audioSource->Stop();
        // Cleared first, because OnClose(false) returns without closing while a request is under
        // way.
        ChallangeStarted = false;
        OnClose(false);
        return;
    }
    for (bv::Text* shown : {TimerTxt.Get(), ChallangePopUpTimerTxt.Get()})
        if (shown)
            shown->text = std::to_string(time);
    time -= 1;
}

// Leaves the match, to the main menu when isHome is true. Going home works at any time, but the
// other way out is blocked while this player's request is pending.
void MultiplayerGameOver::OnClose(bool isHome) {
    if (ChallangeStarted && !isHome)
        return;
    StopCountdown();
    MultiplayerManager* match = MultiplayerManager::Instance;
    if (!match) {
        if (LevelManager::instance)
            LevelManager::instance->LoadLevel("02_MatchMaking");
        return;
    }
    // A human opponent is told of the refusal before the room is closed; a bot needs no notice.
    if (!match->IsBotMode())
        match->DeclinedPlay();
    match->CloseRoom(isHome);
}

// Looking for a new opponent gives up a pending request, which would otherwise block the close.
void MultiplayerGameOver::OnChallangeBtnClick() {
    ChallangeStarted = false;
    OnClose(false);
}

void MultiplayerGameOver::OnButtonPointerDown(bv::Node& btn) {
    bv::Tweens::Scale(btn, 0.9f, 0.2);
}

void MultiplayerGameOver::OnButtonPointerUp(bv::Node& btn) {
    bv::Ref<MultiplayerGameOver> self(this);
    // Read before the tween, so the callback does not depend on the button. Any other name is
    // treated as the rematch button.
    bool newOpponent = btn.Name() == "ChallangeBtn";
    bv::Tweens::Scale(btn, 1.f, 0.2).OnComplete([self, newOpponent] {
        if (!self)
            return;
        if (newOpponent)
            self->OnChallangeBtnClick();
        else
            self->OnRevengeBtnClick();
    });
}

// Does nothing when no ad manager exists.
void MultiplayerGameOver::ShowInterstitial() {
    if (AdmobManager::Instance)
        AdmobManager::Instance->ShowInterstitial();
}

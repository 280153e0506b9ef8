/*
 * Runs one quiz game from its prepared questions to the end dialog or result scene. Start builds a
 * hidden panel per question into Contents, and CurrentQuestion selects the one in play, which
 * Current() looks up. Panels judge the answers and ask for the next question; coroutines then
 * change panels in timed steps. A coroutine that changes the question sets isPause and takes a new
 * changeNumber_, so only the latest one starts a panel's clock. Update drives the RaceAgainstTime
 * clock and sums the held time that PlayTime subtracts. OnEnable has to come before Start, because
 * it clears the StartTime flag that Start sets.
 */
#include "game/quiz/QuizManager.h"

#include <map>

#include "engine/BackKey.h"
#include "engine/Engine.h"
#include "engine/HttpClient.h"
#include "engine/Log.h"
#include "engine/PreferenceStore.h"
#include "engine/Random.h"
#include "engine/Scheduler.h"
#include "engine/Tweens.h"
#include "game/ads/AdmobManager.h"
#include "game/core/GameManager.h"
#include "game/core/LevelManager.h"
#include "game/menus/SoundManager.h"
#include "game/multiplayer/MultiplayerManager.h"
#include "game/quiz/CM_GameEnd.h"
#include "game/quiz/GameEndPopUp.h"
#include "game/quiz/PowerUpManager.h"
#include "game/quiz/QuizContent.h"
#include "game/screens/Theme.h"
#include "services/auth/AuthService.h"
#include "services/hub/ServiceHub.h"

QuizManager* QuizManager::Instance = nullptr;

namespace {

constexpr double kNextQuestionDelay = 0.5;
constexpr double kPanelCloseTime = 0.7;
constexpr double kShowBeforeClock = 1.0;
constexpr double kSwapStepTime = 1.0;
// Long enough for the change of question that may go with a continue: 0.5 s delay, 0.7 s for the
// old panel to close and 1.0 s of showing make 2.2 s, so the shared clock restarts after the new
// panel is in play.
constexpr double kClockRestartAfterContinue = 3.0;
constexpr float kContinueSeconds = 30;
constexpr float kTickingBelow = 7;
constexpr int kTopUpSize = 5;
// With 10 questions in the game, a top-up starts on reaching index 7 (10 - 7 = 3) and makes the
// total 15; if none of the five is dropped, the next one starts at index 12.
constexpr int kTopUpWhenLeft = 3;

// The mission that each category's correct answers advance.
const std::map<std::string, std::string> kCategoryMission{
    {"Asia", "1"},   {"Australia", "2"},    {"Europe", "3"},
    {"Africa", "4"}, {"SouthAmerica", "5"}, {"NorthAmerica", "6"},
};

// The sound and music settings belong to SoundManager; a build whose SoundManager does not keep
// them yet reads the stored setting and leaves the music alone.
template <class Sound = SoundManager>
bool SoundSetting() {
    // This works only because Sound is a template parameter: the test and the branch not taken may
    // then name a member that does not exist. Naming SoundManager directly here would stop the
    // build when the member is missing.
    if constexpr (requires { bool(Sound::isSoundEnabled); })
        return Sound::isSoundEnabled;
    else
        return bv::PreferenceStore::Current().GetInt("Sound", 1) == 1;
}

template <class Sound = SoundManager>
void PauseMusic(bool pause) {
    if constexpr (requires(Sound & sound) { sound.SetMusic(pause); }) {
        if (Sound::instance)
            Sound::instance->SetMusic(pause);
    }
}

}  // namespace

// Returns the bot's shortest and longest wait in seconds; both fall as the player's XP grows. A
// limit belongs to the faster tier: 99 XP gives 5 to 9, 100 XP gives 4 to 8.
std::pair<int, int> QuizManager::BotDelay(int xp) {
    if (xp < 100)
        return {5, 9};
    if (xp < 250)
        return {4, 8};
    if (xp < 500)
        return {3, 7};
    if (xp < 1000)
        return {2, 6};
    return {1, 5};
}

namespace {

std::string SignedInUserId() {
    auto user = bv::services::ServiceHub::Current().Auth().CurrentUser();
    return user ? user->uid : std::string();
}

}  // namespace

bool QuizManager::SoundEnabled() {
    return SoundSetting();
}

// Null while the game has no panel at CurrentQuestion: before Start has built any, after the last
// question, or while a topped-up question is still loading. Callers have to check.
QuizContent* QuizManager::Current() const {
    if (CurrentQuestion < 0 || CurrentQuestion >= static_cast<int>(Contents.size()))
        return nullptr;
    return Contents[CurrentQuestion].Get();
}

GameType QuizManager::Mode() const {
    return GameManager::instance ? GameManager::instance->SelectedGameType : GameType::ClassicMode;
}

void QuizManager::OnEnable() {
    // A newer manager replaces an older live one. OnDestroy clears Instance only if it still
    // points to the manager being destroyed, so the old one's end cannot wipe out the new entry,
    // whenever it happens.
    if (Instance && Instance != this && Instance->Alive())
        bv::Engine::Current().Destroy(*Instance->GetNode());
    Instance = this;
    isOutOfSync = isGameOver = StartTime = false;
    DidAnswerAllCorrect = true;
    Player1Score = Player2Score = XPGained = StarGained = 0;
    shownScore1_ = shownScore2_ = 0;
    if (Mode() != GameType::ChallangeMode) {
        // The back key asks to quit, as a question's close button does.
        bv::BackKey::SetHandler(*this, [this] {
            // While the quit dialog or an ad holds the game, or once it is over, the back key does
            // nothing here, so no second quit dialog is stacked on the first.
            if (isGameOver || IsHeld())
                return;
            if (QuizContent* panel = Current())
                panel->CloseGame();
        });
        if (XPText)
            XPText->text = "0";
        if (StarTxt)
            StarTxt->text = "0";
    } else if (MultiplayerManager* match = MultiplayerManager::Instance; match && !AgainstBot()) {
        // The listener may be called after this manager is gone, so it holds a Ref and checks it
        // on each call rather than capturing this.
        bv::Ref<QuizManager> self(this);
        // Question -1 stands for "nothing answered yet" and is written before listening starts.
        // OnMultiplayerAnswer drops a negative question, so such a record never counts as an
        // answer.
        match->SetLocalPlayerAnswer([] { bv::Log::Info("Object Created!"); }, QuizInfo{-1, 0, 0, 0},
                                    [](const std::optional<APIs::AggregateError>& error) {
                                        if (error)
                                            bv::Log::Error(error->Text());
                                    });
        match->ListenForQuiz(
            [self](int que, int op, int time, int score) {
                if (self)
                    self->OnMultiplayerAnswer(que, op, time, score);
            },
            [](const APIs::AggregateError& error) { bv::Log::Error(error.Text()); });
    }
    PauseMusic(true);
}

bool QuizManager::AgainstBot() {
    return !MultiplayerManager::Instance || MultiplayerManager::Instance->IsBotMode();
}

void QuizManager::OnDestroy() {
    bv::BackKey::ClearHandler(*this);
    if (Instance == this)
        Instance = nullptr;
}

const QuizManager::PanelTemplate& QuizManager::ModeTemplate() const {
    switch (Mode()) {
        case GameType::RaceAgainstTime:
            return RAT_QuizPanel;
        case GameType::ChallangeMode:
            return MP_QuizPanel;
        default:
            return CM_QuizPanel;
    }
}

// Builds a question's panel with the mode's template and leaves it hidden; whoever shows it
// activates the node later. Returns null when the mode has no template or there is no parent node,
// so each caller has to handle a missing panel.
QuizContent* QuizManager::CreatePanel(const QuizData& question) {
    const PanelTemplate& build = ModeTemplate();
    bv::Node* parent = panelParent ? panelParent.Get() : canvas.Get();
    if (!build || !parent)
        return nullptr;
    const char* name = Mode() == GameType::RaceAgainstTime ? "RAT_QuizPanel"
                       : Mode() == GameType::ChallangeMode ? "MP_QuizPanel"
                                                           : "CM_QuizPanel";
    bv::Node* node = parent->CreateChild(name);
    // Hidden before its parts exist, so the panel's own start waits for its showing.
    node->SetActive(false);
    QuizContent* panel = build(*node);
    if (panel)
        panel->SetQuizContent(question);
    return panel;
}

void QuizManager::Start() {
    CurrentQuestion = 0;
    GameManager* gm = GameManager::instance;
    // Without questions or a template the method stops before any panel exists. Contents stays
    // empty, Current() returns null and the button handlers that go through it do nothing.
    if (!gm || gm->SelectedQuizData.empty() || !ModeTemplate()) {
        bv::Log::Error("No game to play: " +
                       std::string(gm ? "no prepared questions for this mode" : "no game state"));
        return;
    }
    for (const QuizData& question : gm->SelectedQuizData)
        if (QuizContent* panel = CreatePanel(question))
            Contents.emplace_back(panel);

    switch (Mode()) {
        case GameType::RaceAgainstTime:
            RAT_TotalTime = RAT_TimeLeft = static_cast<float>(gm->RATSecondsCnt);
            if (QuestionTxt)
                QuestionTxt->GetNode()->Parent()->SetActive(false);
            // The total comes from the panels actually built, not from the question list, so a
            // question whose panel failed is not counted.
            TotalQuestion = static_cast<int>(Contents.size());
            SetQuestionCounter();
            // The sound loops silently from the start. Update only changes its volume, raising it
            // to 0.5 below 7 s, so it never has to start or stop the source.
            if (audioSource) {
                audioSource->loop = true;
                audioSource->SetVolume(0);
                audioSource->SetMute(!SoundEnabled());
                audioSource->Play();
            }
            StartTime = true;
            break;
        case GameType::ChallangeMode:
            TotalQuestion = static_cast<int>(Contents.size());
            // Needs TotalQuestion, set just above, to know how many question markers to show.
            SetUpMatch();
            break;
        default:
            if (StarTxt)
                StarTxt->GetNode()->Parent()->SetActive(false);
            TotalQuestion = static_cast<int>(Contents.size());
            SetQuestionCounter();
            break;
    }
    PlayOpeningAnimation();
    ChangeQuestion(0);
}

// Worked out afresh from the dialog and the ad on each call, so no flag has to be released when
// either goes away. The dialog stops holding as soon as it is closing or due for destruction, even
// if its node is still there.
bool QuizManager::IsHeld() const {
    // A one-against-one game runs on with the opponent's: its quit dialog holds nothing.
    if (bv::Node* dialog = Mode() == GameType::ChallangeMode ? nullptr : quitDialog_.Get()) {
        auto* quit = dialog->Get<CM_GameEnd>();
        if (!dialog->PendingDestroy() && !(quit && quit->Closing()))
            return true;
    }
    return AdmobManager::Instance && AdmobManager::Instance->FullScreenAdShowing();
}

// Panels ask this before running their clocks or taking a pick. RaceAgainstTime also needs
// StartTime, so after the shared clock has run out no pick is taken until a continue restarts it.
bool QuizManager::ClockRuns() const {
    if (isPause || isGameOver || IsHeld())
        return false;
    return Mode() != GameType::RaceAgainstTime || StartTime;
}

// Game time minus all held time so far. If the scheduler is at 60 s and the game was held for 12
// s, the play time is 48 s, and it stands still during a hold because Update adds each held frame
// to heldTime_.
double QuizManager::PlayTime() const {
    return bv::Engine::Current().GetScheduler().Time() - heldTime_;
}

bv::WaitAwaiter QuizManager::PlaySeconds(double seconds) {
    // Outside holds this ends on the same frame as a wait of game time.
    double until = PlayTime() + seconds;
    bv::Ref<QuizManager> self(this);
    // The Ref is tested first, so PlayTime is not called on a manager that is gone. The 1e-9
    // absorbs rounding in the subtraction, which could otherwise cost one more frame.
    return bv::UntilPredicate([self, until] { return !self || self->PlayTime() + 1e-9 >= until; });
}

void QuizManager::OpenQuitDialog(QuizContent& panel) {
    if (IsHeld() && quitDialog_)
        return;
    bv::Node* parent = canvas ? canvas.Get() : panel.GetNode()->Parent();
    bv::Node* dialog =
        parent ? bv::Engine::Current().Instantiate(CM_GameEnd::QuitResource, *parent) : nullptr;
    if (!dialog)
        return;
    quitDialog_ = dialog;
    if (auto* quit = dialog->GetInChildren<CM_GameEnd>())
        quit->SetValue(panel);
}

// Held frames only add to heldTime_ and mute the loop. Otherwise this counts down the
// RaceAgainstTime clock, which isPause does not stop: it runs on while one question replaces
// another.
void QuizManager::Update() {
    if (IsHeld()) {
        heldTime_ += bv::Engine::Current().GetScheduler().DeltaTime();
        if (audioSource)
            audioSource->SetVolume(0);
        return;
    }
    if (!StartTime || isGameOver || Mode() != GameType::RaceAgainstTime)
        return;
    if (audioSource)
        audioSource->SetVolume(RAT_TimeLeft < kTickingBelow ? 0.5f : 0);
    // The last subtraction may take the time slightly below zero. The next frame then takes the
    // other branch, sets it to exactly 0 and clears StartTime first, so the offer opens once and
    // not on every frame.
    if (RAT_TimeLeft > 0) {
        RAT_TimeLeft -= static_cast<float>(bv::Engine::Current().GetScheduler().DeltaTime());
    } else {
        if (audioSource)
            audioSource->SetVolume(0);
        StartTime = false;
        RAT_TimeLeft = 0;
        ShowAdPopUp();
    }
}

void QuizManager::ChangeQuestion(int index) {
    StartTask(ChangeQuestionTask(index));
}

// A negative index means "the one after the current"; 0 or more goes straight to that question.
// isPause is set first, so no panel clock runs and no pick is taken until the new panel's second
// of showing is over.
bv::Task QuizManager::ChangeQuestionTask(int index) {
    isPause = true;
    // Remembers which change this is. A later change or swap raises changeNumber_, and the
    // comparison after the last wait then makes this one give up.
    const int change = ++changeNumber_;
    if (index < 0) {
        // Raised before the delay, so Current() already refers to the next question during it.
        // Later waits are followed by a check of isGameOver, since the game can end in the
        // meantime.
        CurrentQuestion += 1;
        index = CurrentQuestion;
        co_await bv::Seconds(kNextQuestionDelay);
        if (isGameOver)
            co_return;
    } else {
        CurrentQuestion = index;
    }

    switch (Mode()) {
        case GameType::RaceAgainstTime:
            if (TotalQuestion - CurrentQuestion <= kTopUpWhenLeft) {
                StartTask(DownloadQuestion());
                // The total rises at once, so the counter already includes questions still being
                // fetched. AddReserveQuestion takes one off again for each question it drops
                // because of its picture.
                TotalQuestion += kTopUpSize;
            }
            if (RAT_GoalReached >= RAT_CurrentGoal)
                RAT_GoalMultiply();
            SetQuestionCounter();
            break;
        case GameType::ClassicMode:
            if (CurrentQuestion >= TotalQuestion) {
                CM_GameWon();
                co_return;
            }
            // Comes up ahead of indexes 5, 10, 15 and so on, which is after every fifth question,
            // and only while DidAnswerAllCorrect still holds.
            if (CurrentQuestion > 0 && CurrentQuestion % 5 == 0 && DidAnswerAllCorrect)
                ShowInterstitial();
            SetQuestionCounter();
            break;
        default:
            if (CurrentQuestion >= TotalQuestion) {
                co_await FinishMatch();
                co_return;
            }
            break;
    }

    if (index >= 1) {
        if (Mode() == GameType::ChallangeMode) {
            SetQuestionMarker(index - 1, false);
            SetQuestionMarker(index, true);
        }
        // The old panel hides itself 2 s after FlyOut, but the wait here is only 0.7 s, so both
        // panels are active for a while: the old one shrinking, the new one flying in.
        if (index - 1 < static_cast<int>(Contents.size()) && Contents[index - 1])
            Contents[index - 1]->FlyOut();
        co_await bv::Seconds(kPanelCloseTime);
        bv::Log::Info("SETTING INACTIVE : " + std::to_string(index - 1));
        if (isGameOver)
            co_return;
    }

    // A RaceAgainstTime question may still be on its way from the reserve.
    if (index >= static_cast<int>(Contents.size()) && topUpsRunning_ > 0)
        co_await bv::Until(
            [this, index] { return index < static_cast<int>(Contents.size()) || topUpsRunning_ == 0; });
    // Reached when the wait ended because no top-up is running any more, or when the panel at this
    // index no longer exists.
    if (index >= static_cast<int>(Contents.size()) || !Contents[index]) {
        bv::Log::Error("No question " + std::to_string(index) + " to show");
        EndGameWithoutQuestions();
        co_return;
    }

    bv::Log::Info("SETTING ACTIVE : " + std::to_string(index));
    if (Mode() == GameType::ChallangeMode) {
        // Resets the shared clock display and schedules the bot before the panel appears. The
        // bot's wait therefore includes the second before the clock starts: a wait of 5 s ends
        // about 4 s into the question's clock.
        ResetTime();
        CheckBotsLogic();
    }
    bv::Ref<QuizContent> panel = Contents[index];
    panel->GetNode()->SetActive(true);

    // The second the question shows before its clock is the player's: it counts only outside
    // holds, so a question that came up under the quit dialog or an ad still gets it afterwards.
    co_await PlaySeconds(kShowBeforeClock);
    // Another change or swap has begun during the wait. It set isPause itself and will clear it,
    // so starting this panel or clearing isPause here would let picks through in the middle of
    // that change.
    if (change != changeNumber_)
        co_return;
    if (panel)
        panel->StartTime = true;
    ResetPowerSelection();
    isPause = false;
    co_await bv::NextFrame();
}

// Both arguments are references used across waits, so they must outlive the download. The callers
// ensure this by keeping them as locals of their own coroutine and awaiting the result there.
bv::Task QuizManager::DownloadPicture(QuizData& question, bool& ok) {
    ok = false;
    co_await DownloadOnce(question, ok);
    // One immediate retry after a failure.
    if (!ok)
        co_await DownloadOnce(question, ok);
}

bv::Task QuizManager::DownloadOnce(QuizData& question, bool& ok) {
    bv::HttpClient::RequestPtr request = bv::HttpClient::GetPicture(question.Link.value_or(""));
    // A plain pointer in the wait: with g++ 12 a closure holding a shared_ptr copy inside a
    // co_await expression is destroyed twice. The frame's `request` keeps it alive.
    bv::HttpRequest* pending = request.get();
    co_await bv::Poll([pending] { return pending->Done(); }, 25);
    if (request->Ok()) {
        question.SetImage(request->Picture());
        ok = true;
    } else {
        bv::Log::Error(request->Error());
    }
}

// Fetches up to five reserve questions one after another. Two top-ups can overlap, hence a counter
// and not a flag; ChangeQuestionTask stops waiting for a question once it is back to 0.
bv::Task QuizManager::DownloadQuestion() {
    ++topUpsRunning_;
    bool more = true;
    for (int i = 0; i < kTopUpSize && more; ++i)
        co_await AddReserveQuestion(more);
    --topUpsRunning_;
}

bv::Task QuizManager::AddReserveQuestion(bool& more) {
    GameManager* gm = GameManager::instance;
    // An empty reserve ends the game, and clearing `more` stops the caller's loop from trying
    // again.
    if (!gm || gm->TotalQuizData.empty()) {
        more = false;
        EndGameWithoutQuestions();
        co_return;
    }
    // Taken out at once, so a swap running meanwhile takes the next one.
    QuizData question = std::move(gm->TotalQuizData.front());
    gm->TotalQuizData.erase(gm->TotalQuizData.begin());
    question.SuffleData();
    if (question.HasPicture()) {
        bv::Log::Info("Downloading : " + *question.Link);
        bool ok = false;
        co_await DownloadPicture(question, ok);
        if (!ok) {
            // A question whose picture cannot be had is left out of the game.
            TotalQuestion -= 1;
            co_return;
        }
    }
    // The panel is filled from the question first, because the question is moved into the list
    // afterwards. With no panel it goes into neither Contents nor the list.
    if (QuizContent* panel = CreatePanel(question)) {
        Contents.emplace_back(panel);
        gm->SelectedQuizData.push_back(std::move(question));
    }
}

// Puts a reserve question in place of the current one, under the same number. The old panel's
// clock stops at once, but the panel stays visible until the replacement and its picture are
// ready, so a slow download leaves no empty screen.
bv::Task QuizManager::SwapQuestion() {
    GameManager* gm = GameManager::instance;
    isPause = true;
    const int change = ++changeNumber_;
    bv::Ref<QuizContent> old = Current();
    if (old)
        old->StartTime = false;
    if (!gm)
        co_return;

    QuizData question;
    bool found = false;
    // Takes reserve questions until one is usable. A question without a picture is accepted at
    // once; otherwise DownloadPicture overwrites `found`, and a failure drops the question and
    // tries the next. An empty reserve ends the game.
    while (!found) {
        if (gm->TotalQuizData.empty()) {
            EndGameWithoutQuestions();
            co_return;
        }
        question = std::move(gm->TotalQuizData.front());
        gm->TotalQuizData.erase(gm->TotalQuizData.begin());
        question.SuffleData();
        found = true;
        if (question.HasPicture()) {
            bv::Log::Info("Downloading : " + *question.Link);
            co_await DownloadPicture(question, found);
        }
    }

    if (old)
        old->FlyOut();
    co_await bv::Seconds(kSwapStepTime);

    int at = CurrentQuestion;
    QuizContent* panel = CreatePanel(question);
    if (!panel) {
        isPause = false;
        co_return;
    }
    // Contents now points to the new panel, so Current() and the power-ups reach it. The old one
    // is out of the list and finishes on its own, hiding itself 2 s after FlyOut.
    if (at < static_cast<int>(Contents.size()))
        Contents[at] = panel;
    else
        Contents.emplace_back(panel);
    auto& selected = gm->SelectedQuizData;
    // The position is limited to the list's size, because inserting beyond the end would be
    // undefined.
    selected.insert(selected.begin() + std::min<size_t>(at, selected.size()), std::move(question));
    bv::Ref<QuizContent> shown = panel;
    panel->GetNode()->SetActive(true);

    co_await PlaySeconds(kSwapStepTime);
    if (change != changeNumber_)
        co_return;
    if (shown)
        shown->StartTime = true;
    ResetPowerSelection();
    isPause = false;
}

// Each mode leaves in its own way: RaceAgainstTime shows its result dialog, a one-against-one game
// closes its room through GoToHome, and the rest go back to the category scene.
void QuizManager::EndGameWithoutQuestions() {
    switch (Mode()) {
        case GameType::RaceAgainstTime:
            OpenGameEndPopUp();
            break;
        case GameType::ChallangeMode:
            GoToHome();
            break;
        default:
            GoToCategory();
            break;
    }
}

void QuizManager::SetQuestionCounter() {
    if (QuestionTxt)
        QuestionTxt->text =
            "QUESTION\n" + std::to_string(CurrentQuestion + 1) + "/" + std::to_string(TotalQuestion);
}

// Adds to two counts: the player's lasting XP and the XP of this game, which is the one displayed.
// Nothing is stored here; SaveProgress does that on leaving.
void QuizManager::UpdateXP(int cnt) {
    if (GameManager::instance)
        GameManager::instance->Player.XP += cnt;
    XPGained += cnt;
    if (XPText)
        XPText->text = std::to_string(XPGained);
}

// Returns the goal text, such as "7/10". Reaching the goal has no effect here: ChangeQuestionTask
// notices it on the way to the next question and raises the goal.
std::string QuizManager::UpdateGoal(int cnt) {
    RAT_GoalReached += cnt;
    return std::to_string(RAT_GoalReached) + "/" + std::to_string(RAT_CurrentGoal);
}

// Matches missions by the selected category: in "Europe" a correct answer advances the mission
// with id "3". A category missing from the table advances none.
void QuizManager::CheckCorrectAnsMission() {
    GameManager* gm = GameManager::instance;
    if (!gm)
        return;
    for (Mission& mission : gm->Missions.Items) {
        auto it = kCategoryMission.find(gm->SelectedCategory);
        if (it != kCategoryMission.end() && mission.id == it->second)
            mission.quantityReached += 1;
    }
}

void QuizManager::CountCorrectAnswer() {
    TotalCorrectAnswer += 1;
    CheckCorrectAnsMission();
    UpdateXP(1);
}

void QuizManager::UpdateTime(float fillAmount, const std::string& time) {
    if (TimeFiller)
        TimeFiller->fillAmount = fillAmount;
    if (TimerTxt)
        TimerTxt->text = time;
}

void QuizManager::ShowAdPopUp() {
    // The offer's controller runs it when its node is shown; a screen without one declines.
    if (AdPopUp && AdPopUp->Get<bv::Behaviour>()) {
        AdPopUp->SetActive(true);
        AdPopUp->SetAsLastSibling();
        return;
    }
    bv::Log::Info("No continue offer on this screen");
    if (Mode() == GameType::RaceAgainstTime)
        OpenGameEndPopUp();
    else
        CM_GameOver();
}

void QuizManager::On2XActive() {
    if (QuizContent* panel = Current())
        panel->On2XActive();
}

void QuizManager::OnSwapActive() {
    StartTask(SwapQuestion());
}

void QuizManager::OnRevealActive() {
    if (QuizContent* panel = Current())
        panel->RevealAnswer();
}

void QuizManager::OnEliminateActive() {
    if (QuizContent* panel = Current())
        panel->EliminateOption(2);
}

// In RaceAgainstTime the player gets 30 s, and the question changes only if the panel had asked
// for that; otherwise the same one goes on. ClassicMode moves past the missed question.
void QuizManager::ContinueGame() {
    switch (Mode()) {
        case GameType::RaceAgainstTime: {
            RAT_TimeLeft = kContinueSeconds;
            QuizContent* panel = Current();
            if (panel && panel->RAT_QuestionChange)
                ChangeQuestion(-1);
            StartTask(StartTimeAfter(kClockRestartAfterContinue));
            break;
        }
        case GameType::ClassicMode:
            ChangeQuestion(-1);
            break;
        default:
            break;
    }
}

bv::Task QuizManager::StartTimeAfter(double seconds) {
    co_await PlaySeconds(seconds);
    StartTime = true;
}

void QuizManager::OpenGameEndPopUp() {
    // The clock running out and an empty reserve can both lead here, so the second call has to do
    // nothing. isGameOver also makes a waiting ChangeQuestionTask stop and keeps Update from
    // counting further.
    if (isGameOver)
        return;
    isGameOver = true;
    if (QuizContent* panel = Current())
        panel->StartTime = false;
    if (audioSource)
        audioSource->SetVolume(0);
    CloseQuitDialog();
    bv::Node* dialog =
        canvas ? bv::Engine::Current().Instantiate("Dialogs/GameOverDialog", *canvas) : nullptr;
    auto* popUp = dialog ? dialog->GetInChildren<GameEndPopUp>() : nullptr;
    if (popUp && GameManager::instance)
        popUp->UpdatePopUpValues(TotalCorrectAnswer, GameManager::instance->Player.RAT_HighScore, StarGained);
}

void QuizManager::CM_GameOver() {
    CloseQuitDialog();
    if (canvas)
        bv::Engine::Current().Instantiate("Dialogs/CM_GameOverDialog", *canvas);
}

void QuizManager::CM_GameWon() {
    CloseQuitDialog();
    if (canvas)
        bv::Engine::Current().Instantiate("Dialogs/CM_GameWonDialog", *canvas);
}

void QuizManager::CloseQuitDialog() {
    // The game is over (the last question was answered while the quit question opened, say): there
    // is nothing left to quit, and the end dialog takes its place.
    if (bv::Node* dialog = quitDialog_.Get())
        bv::Engine::Current().Destroy(*dialog);
    quitDialog_ = nullptr;
}

// Raises the goal by one step and gives a star. RAT_GoalReached is not reset, so the goal is a
// running total: with a goal and step of 5, the stars come at 5, 10 and 15 points.
void QuizManager::RAT_GoalMultiply() {
    RAT_CurrentGoal += RAT_GoalMultiplier;
    if (GameManager::instance)
        GameManager::instance->Player.Star += 1;
    StarGained += 1;
    if (starAnimation) {
        starAnimation->GetNode()->SetActive(true);
        starAnimation->SetSkin("1");
        starAnimation->Play("animation");
    }
    if (StarTxt)
        StarTxt->text = std::to_string(StarGained);
}

// Multiplies the stars of this game. The player already has them once, so only the rest is added:
// 3 stars times 2 adds 3 to the player and makes the game's count 6. The addition must come first,
// while StarGained is still the old value.
void QuizManager::RAT_GoalMultiply(int times) {
    GameManager* gm = GameManager::instance;
    if (times < 1)
        return;
    if (gm)
        gm->Player.Star += StarGained * (times - 1);
    StarGained *= times;
    if (StarTxt)
        StarTxt->text = std::to_string(StarGained);
    if (gm)
        gm->SavePlayer();
}

void QuizManager::SaveProgress() {
    if (!GameManager::instance)
        return;
    GameManager::instance->SavePlayer();
    GameManager::instance->SaveMission();
}

void QuizManager::GoToCategory() {
    SaveProgress();
    if (LevelManager::instance)
        LevelManager::instance->LoadLevel("05_Category");
}

// Saves first, then syncs the profile if somebody is signed in. A one-against-one game stops its
// listener, unless it is against the bot, and closes the room instead of loading the menu here.
void QuizManager::GoToHome() {
    SaveProgress();
    std::string userId = SignedInUserId();
    if (!userId.empty() && GameManager::instance)
        GameManager::instance->Profile.SyncProfileData(userId, true);
    if (MultiplayerManager* match = MultiplayerManager::Instance;
        match && Mode() == GameType::ChallangeMode) {
        if (!match->IsBotMode())
            match->StopListeningForQuiz();
        match->CloseRoom(true);
        return;
    }
    if (LevelManager::instance)
        LevelManager::instance->LoadLevel("01_MainMenu");
}

void QuizManager::ShowInterstitial() {
    ++InterstitialRequests;
    if (AdmobManager::Instance)
        AdmobManager::Instance->ShowInterstitial();
}

void QuizManager::ResetPowerSelection() {
    if (PowerUpManager* bar = powerUpManager ? powerUpManager->Get<PowerUpManager>() : nullptr)
        bar->ResetPowerSelection();
}

void QuizManager::OnButtonPointerDown(bv::Node& btn) {
    bv::Tweens::Scale(btn, 0.8f, 0.2);
}

void QuizManager::OnButtonPointerUp(bv::Node& btn) {
    bv::Tweens::Scale(btn, 1.f, 0.2);
}

void QuizManager::PlayOpeningAnimation() {
    if (powerUpManager) {
        bv::Node& bar = *powerUpManager;
        // The resting place is read before the bar is shifted by 100, as it is where the tween
        // ends.
        bv::Vec2 at = bar.transform.anchoredPosition;
        bar.transform.anchoredPosition = at - bv::Vec2{0, 100};
        bv::Tweens::Move(bar, at, 0.4).SetEase(bv::Ease::OutBack);
    }
    double delay = 0;
    // Each node starts 0.05 s after the one before, and missing nodes leave no gap: the fifth
    // existing one starts at 0.2 s and is full size at 0.5 s.
    for (auto& node : popInOnOpen) {
        if (!node)
            continue;
        node->transform.scale = {0, 0};
        bv::Tweens::Scale(*node, 1.f, 0.3).SetEase(bv::Ease::OutBack).SetDelay(delay);
        delay += 0.05;
    }
}

void QuizManager::SetUpMatch() {
    GameManager* gm = GameManager::instance;
    MultiplayerManager* match = MultiplayerManager::Instance;
    if (Player1Name && gm)
        Player1Name->text = gm->Player.Name.value_or("");
    if (Player1Pic && gm && gm->PlayerPic)
        Player1Pic->SetPicture(gm->PlayerPic, "PlayerPic");
    if (gm)
        MultiplayerManager::ShowFlag(Player1Flag.Get(), gm->Player.CountryCode.value_or(""));
    if (const PlayerDetails* opponent = match ? match->Opponent() : nullptr) {
        if (Player2Name)
            Player2Name->text = opponent->Name;
        MultiplayerManager::ShowFlag(Player2Flag.Get(), opponent->Country);
    }
    if (Player2Pic && match && match->OpponentPic)
        Player2Pic->SetPicture(match->OpponentPic, "OpponentPic");
    for (bv::Text* score : {Player1ScoreTxt.Get(), Player2ScoreTxt.Get()})
        if (score)
            score->text = "0";
    // Markers beyond the number of questions are hidden, and the first one starts as the active
    // one.
    for (int i = 0; i < static_cast<int>(QuestionCnt.size()); ++i) {
        if (QuestionCnt[i])
            QuestionCnt[i]->GetNode()->SetActive(i < TotalQuestion);
        SetQuestionMarker(i, i == 0);
    }
}

void QuizManager::SetQuestionMarker(int index, bool active) {
    if (index < 0 || index >= static_cast<int>(QuestionCnt.size()) || !QuestionCnt[index])
        return;
    bv::Image& marker = *QuestionCnt[index];
    const bv::PicturePtr& picture = active ? ActiveQuestion : InActiveQuestion;
    if (picture)
        marker.SetPicture(picture, active ? "ActiveQuestion" : "InActiveQuestion");
    else
        marker.color = active ? Theme::Accent : bv::Color{1, 1, 1, 0.35f};
    marker.GetNode()->transform.scale = active ? bv::Vec2{1.25f, 1.25f} : bv::Vec2{1, 1};
}

// Stops listening first, so no late answer changes the scores, then hands them to
// MultiplayerManager before the result scene loads.
bv::Task QuizManager::FinishMatch() {
    MultiplayerManager* match = MultiplayerManager::Instance;
    if (match && !match->IsBotMode())
        match->StopListeningForQuiz();
    if (match) {
        match->Player1Score = Player1Score;
        match->Player2Score = Player2Score;
    }
    co_await bv::Seconds(1);
    // Looked up again because the manager may have gone during the wait. The flag is combined with
    // its old value, so an out-of-sync mark already set there is kept.
    if (MultiplayerManager* now = MultiplayerManager::Instance)
        now->isOutOfSync = now->isOutOfSync || isOutOfSync;
    bv::Log::Info("here");
    if (LevelManager::instance)
        LevelManager::instance->LoadLevel("09_MultiGameOver");
}

void QuizManager::ResetTime() {
    UpdateTime(0,
               std::to_string(GameManager::instance ? GameManager::instance->ChallangeModeSecondsCnt : 10));
}

void QuizManager::CheckBotsLogic() {
    if (!AgainstBot())
        return;
    int xp = GameManager::instance ? GameManager::instance->Player.XP : 0;
    auto [low, high] = BotDelay(xp);
    Invoke("OnBotAnswer", bv::Random::Range(low, high + 1), [this] { OnBotAnswer(); });
}

void QuizManager::OnBotAnswer() {
    if (QuizContent* panel = Current())
        panel->BotAnswer();
}

// Takes the opponent's answer record. The score in it is their total so far, so it replaces
// Player2Score and is not added to it.
void QuizManager::OnMultiplayerAnswer(int que, int option, int time, int score) {
    if (que < 0)
        return;
    bv::Log::Info(std::to_string(que) + ". answered " + std::to_string(option) + " time " +
                  std::to_string(time) + " score " + std::to_string(score));
    Player2Score = score;
    QuizContent* panel = Current();
    if (!panel)
        return;
    // The opponent is already on a later question, so their pick says nothing about this one. The
    // panel gets 5, which is no option, and can still finish the question.
    if (CurrentQuestion < que) {
        isOutOfSync = true;
        panel->OpponentPlayerAnswer(5);
    } else {
        isOutOfSync = false;
        // A pick outside 0..3, such as the -1 of a question that timed out, is also passed on as
        // 5, so the panel never gets an index without a button.
        panel->OpponentPlayerAnswer(option >= 0 && option < QuizContent::OptionCount ? option : 5);
    }
}

// Shows the points gained since the last call: with 14 shown and a score of 21, "+7" pops up. A
// side whose score has not risen gets no effect.
void QuizManager::UpdateMPScores() {
    struct Side {
        int score;
        int& shown;
        bv::Ref<bv::Text>& text;
        bv::Ref<bv::Node>& anchor;
    };
    for (Side side : {Side{Player1Score, shownScore1_, Player1ScoreTxt, Player1ScoreEffect},
                      Side{Player2Score, shownScore2_, Player2ScoreTxt, Player2ScoreEffect}}) {
        int gained = side.score - side.shown;
        if (gained <= 0)
            continue;
        // Counted as shown at once, so a second update before the texts change pops nothing twice.
        side.shown = side.score;
        if (side.anchor) {
            bv::Node* effect = bv::Engine::Current().Instantiate("Effect/Effect", *side.anchor);
            if (bv::Node* text = effect ? effect->Find("Text") : nullptr)
                if (auto* label = text->Get<bv::Text>())
                    label->text = "+" + std::to_string(gained);
        }
        if (side.text) {
            bv::Node& node = *side.text->GetNode();
            // The text grows from 0.05 s to 0.2 s and shrinks back from 0.21 s to 0.31 s. The
            // number changes at 0.2 s, when the text is at its largest.
            auto pulse = bv::Tweens::NewSequence(node);
            pulse->Insert(0.05, bv::Tweens::Scale(node, 1.1f, 0.15).shared_from_this());
            pulse->Insert(0.21, bv::Tweens::Scale(node, 1.f, 0.1).shared_from_this());
        }
    }
    // Reads the scores when it fires, not when it is scheduled, so points that arrive within the
    // 0.2 s are shown too.
    Invoke("ShowMPScores", 0.2, [this] {
        if (Player1ScoreTxt)
            Player1ScoreTxt->text = std::to_string(Player1Score);
        if (Player2ScoreTxt)
            Player2ScoreTxt->text = std::to_string(Player2Score);
    });
}

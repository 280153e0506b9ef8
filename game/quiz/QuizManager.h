#pragma once
// The controller of one game on "07_Game" (single player) and "08_MultiGame" (one against one).
// It lives on the game screen and is reached through QuizManager::Instance while that screen is
// open.
//
// Lifecycle: OnEnable makes it the Instance, resets the game's counters and pauses the menu
// music. Start builds one hidden question panel (QuizContent) per prepared question of
// GameManager.SelectedQuizData and shows the first. Update runs the RaceAgainstTime clock.
// Per question: panel shown -> 1 s -> its clock runs -> answered or timed out -> ChangeQuestion(-1)
// -> 0.5 s -> the previous panel flies out -> 0.7 s -> the next panel is shown. isPause is true
// from the start of a change (or a swap) until the next clock starts.
//
// The hold rule: while the player cannot act (the quit dialog of a single-player game is open,
// whenever it was opened, or a full-screen ad is up) the game holds: no question clock or race
// clock moves, and the second a question shows before its clock starts, the continue offer's delay
// and the race clock's restart count only outside holds (a question change may bring the next
// question up under a hold; its clock then starts one second after the hold ends). A
// one-against-one game never holds: the opponent plays on.
// A question's picks and power-ups are taken only while its clock runs (ClockRuns). The race clock
// runs through question changes, as it always has, but not under a hold.
//
// Units: seconds of game time. Main thread only. The screen elements below are set by the game
// screen (game/screens/GameScreen) before the first OnEnable; any of them may be missing.
#include <functional>
#include <string>
#include <vector>

#include "engine/AudioSource.h"
#include "engine/Behaviour.h"
#include "engine/Figure.h"
#include "engine/Node.h"
#include "engine/UiComponents.h"
#include "game/core/Enums.h"
#include "game/quiz/QuizData.h"

class QuizContent;

class QuizManager : public bv::Behaviour {
  public:
    // Builds a question panel on `node`: its parts and a QuizContent wired to them.
    using PanelTemplate = std::function<QuizContent*(bv::Node& node)>;

    static QuizManager* Instance;

    int CurrentQuestion = 0;
    int TotalQuestion = 0;
    std::vector<bv::Ref<QuizContent>> Contents;
    bool isPause = false;
    bool isGameOver = false;
    bool StartTime = false;  // the RaceAgainstTime clock runs
    float RAT_TimeLeft = 0;
    float RAT_TotalTime = 0;
    // RaceAgainstTime goals: a star each time RAT_GoalReached reaches RAT_CurrentGoal, which then
    // rises by RAT_GoalMultiplier.
    int RAT_GoalReached = 0;
    int RAT_CurrentGoal = 5;
    int RAT_GoalMultiplier = 5;
    int TotalCorrectAnswer = 0;
    bool DidAnswerAllCorrect = true;
    int XPGained = 0;
    int StarGained = 0;
    int Player1Score = 0;
    int Player2Score = 0;
    bool isOutOfSync = false;
    // Interstitial ads asked for by this game (one when question 6 of a faultless ClassicMode game
    // comes up).
    int InterstitialRequests = 0;

    // Screen elements.
    bv::Ref<bv::Node> canvas;       // where the end dialogs and the quit dialog open
    bv::Ref<bv::Node> panelParent;  // where the question panels are created
    PanelTemplate CM_QuizPanel, RAT_QuizPanel, MP_QuizPanel;
    bv::Ref<bv::Text> QuestionTxt, XPText, StarTxt, TimerTxt;
    bv::Ref<bv::Image> TimeFiller;
    bv::Ref<bv::AudioSource> audioSource;  // the RaceAgainstTime clock's ticking
    bv::Ref<bv::Figure> starAnimation;
    // The continue offer: showing it activates this node, whose controller runs the offer.
    bv::Ref<bv::Node> AdPopUp;
    // The power-up bar; its controller lives on this node.
    bv::Ref<bv::Node> powerUpManager;
    // One against one: both players' portraits, names and scores, the anchors of their score
    // pop-ups, and one marker per question (ActiveQuestion on the question on screen).
    bv::Ref<bv::Image> Player1Pic, Player2Pic, Player1Flag, Player2Flag;
    bv::Ref<bv::Text> Player1Name, Player2Name, Player1ScoreTxt, Player2ScoreTxt;
    bv::Ref<bv::Node> Player1ScoreEffect, Player2ScoreEffect;
    std::vector<bv::Ref<bv::Image>> QuestionCnt;
    bv::PicturePtr ActiveQuestion, InActiveQuestion;
    // Pop in when the screen opens (the bar also slides up 100 units).
    std::vector<bv::Ref<bv::Node>> popInOnOpen;

    // The player cannot act: the quit dialog is open or a full-screen ad is up.
    bool IsHeld() const;
    // The clock of the question on screen may run and its picks count: not between questions, not
    // held, the game not over and, in the race, the shared clock started.
    bool ClockRuns() const;
    // Game time that has passed outside holds.
    double PlayTime() const;
    // A wait of `seconds` of play time: it stands still while the game is held.
    bv::WaitAwaiter PlaySeconds(double seconds);
    // Opens the quit dialog over the game for `panel`; the game holds until Stay or Quit.
    void OpenQuitDialog(QuizContent& panel);

    // The panel on screen; null before the first panel or when it is gone.
    QuizContent* Current() const;
    GameType Mode() const;

    // Called by the panels.
    void UpdateXP(int cnt);
    std::string UpdateGoal(int cnt);
    void CheckCorrectAnsMission();
    // TotalCorrectAnswer + 1, the mission check and one XP: every correct answer.
    void CountCorrectAnswer();
    void UpdateTime(float fillAmount, const std::string& time);
    // One against one: pops "+n" beside each score that grew and shows both scores 0.2 s later.
    void UpdateMPScores();
    // One against one: the opponent's latest answer record (records with que < 0 are ignored).
    void OnMultiplayerAnswer(int que, int option, int time, int score);
    // The bot's answer to the question on screen (scheduled at each question of a bot game).
    void OnBotAnswer();
    // The opponent is played by the bot (a bot game, or the opponent fell out of sync).
    static bool AgainstBot();
    // The bot's answer delay in whole seconds by the player's XP, both ends included.
    static std::pair<int, int> BotDelay(int xp);
    // Starts the question change (-1: the next question).
    void ChangeQuestion(int index);
    bool IsLastQuestion() const { return CurrentQuestion + 1 >= TotalQuestion; }
    // Shows the continue offer (AdPopUp).
    void ShowAdPopUp();

    // Power-up effects on the panel on screen.
    void On2XActive();
    void OnSwapActive();
    void OnRevealActive();
    void OnEliminateActive();

    // Called by the continue offer and the end dialogs.
    void ContinueGame();
    void OpenGameEndPopUp();
    void CM_GameOver();
    void CM_GameWon();
    // A RaceAgainstTime goal reached: the next goal, one star.
    void RAT_GoalMultiply();
    // The game's stars paid `times` over in all (the doubled stars of the game-over dialog).
    void RAT_GoalMultiply(int times);
    void GoToCategory();
    void GoToHome();

    void OnButtonPointerDown(bv::Node& btn);
    void OnButtonPointerUp(bv::Node& btn);

    // Whether sound effects play (the sound setting).
    static bool SoundEnabled();

    void OnEnable() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

  private:
    bv::Task ChangeQuestionTask(int index);
    bv::Task DownloadQuestion();
    // Moves the first reserve question into the game; `more` turns false when none is left.
    bv::Task AddReserveQuestion(bool& more);
    bv::Task SwapQuestion();
    bv::Task StartTimeAfter(double seconds);
    // Downloads the question's picture (one immediate retry); ok says whether it has one.
    bv::Task DownloadPicture(QuizData& question, bool& ok);
    bv::Task DownloadOnce(QuizData& question, bool& ok);
    // A hidden panel of the mode's template for `question`; null without a template.
    QuizContent* CreatePanel(const QuizData& question);
    const PanelTemplate& ModeTemplate() const;
    // The reserve ran out: ClassicMode back to the categories, RaceAgainstTime game over,
    // one against one home.
    void EndGameWithoutQuestions();
    void SetQuestionCounter();
    // Removes the quit dialog when one is open (an end dialog replaces it).
    void CloseQuitDialog();
    void SaveProgress();
    void ShowInterstitial();
    void ResetPowerSelection();
    void PlayOpeningAnimation();
    // One against one: the clock display back to "10" with an empty filler.
    void ResetTime();
    // Schedules the bot's answer after a delay that shrinks as the player's XP grows.
    void CheckBotsLogic();
    void SetQuestionMarker(int index, bool active);
    void SetUpMatch();
    bv::Task FinishMatch();

    int topUpsRunning_ = 0;
    // Game time spent held: play time is the game time less this.
    double heldTime_ = 0;
    // Each question change or swap takes a number; an older one still waiting gives way.
    int changeNumber_ = 0;
    bv::Ref<bv::Node> quitDialog_;
    int shownScore1_ = 0, shownScore2_ = 0;
};

#pragma once
// One question on screen: its text, its optional picture and four option buttons. It times the
// question, judges the pick, has the controller (QuizManager) count it, shows the feedback and
// then asks the controller for the next question or, in ClassicMode after a miss, for the
// continue offer. In a one-against-one game it also sends the player's answer (or has the bot
// answer), waits until both have answered or the 10 s are up, shows the opponent's pick (the
// option button's second child grows in) and scores both.
//
// Lifecycle: built hidden by a panel template and filled with SetQuizContent; the controller
// shows it once (OnEnable resets it and plays its fly-in), starts its clock 1 s later
// (StartTime), and after the question is decided FlyOut shrinks it away and hides it 2 s later.
// Its clock runs in Update only between the start signal and the decision. The clock display
// (FillerM1, TimerTxt) is the screen's clock, shared by the panels. Seconds of game time; main
// thread only.
#include <string>
#include <vector>

#include "engine/AudioSource.h"
#include "engine/Behaviour.h"
#include "engine/Node.h"
#include "engine/Picture.h"
#include "engine/UiComponents.h"
#include "game/quiz/QuizData.h"

class QuizContent : public bv::Behaviour {
  public:
    static constexpr int OptionCount = 4;
    static constexpr double FlyOutHideDelay = 2.0;
    static constexpr double ContinueOfferDelay = 1.5;

    int CorrectAnswer = 0;
    bool StartTime = false;
    float RemainingTime = 0;
    float TotalTime = 0;
    bool Power_2X_Active = false;
    int MyAnswer = -1;
    int OpponentAnswer = -1;  // 5: the opponent answered a later question
    bool RAT_QuestionChange = false;

    // Set by the panel template.
    std::vector<bv::Ref<bv::Button>> Options;  // top to bottom; option i shows Op(i + 1)
    bv::Ref<bv::Image> FillerM1;
    bv::Ref<bv::Text> TimerTxt;
    bv::Ref<bv::Text> RAT_GoalTxt;
    bv::Ref<bv::Node> QuestionWithImageGO, QuestionWithOutImageGO;
    bv::Ref<bv::Image> QuestionImage;
    bv::Ref<bv::Text> QuestionWithImage, QuestionNoImage;
    bv::PicturePtr CorrectAnsOptionImage, WrongAnsOptionImage, NormalAnsOptionImage, DisabledAnsOptionImage;
    bv::Ref<bv::Node> EffectZone;
    bv::Ref<bv::AudioSource> audioSource;
    std::string correctAnsClip = "sounds/correct";
    std::string wrongAnsClip = "sounds/wrong";
    bv::Ref<bv::Button> closeButton;
    // The parts that pop in when shown and shrink out when closed, in showing order.
    std::vector<bv::Ref<bv::Node>> parts;

    void SetQuizContent(const QuizData& data);
    // 0..3: the player's pick; -1: finish the question without one (time up).
    void SelectAnswer(int option);
    void On2XActive() { Power_2X_Active = true; }
    void RevealAnswer() { SelectAnswer(CorrectAnswer); }
    // Removes `cnt` enabled wrong options (fewer when fewer are left).
    void EliminateOption(int cnt);
    void StartTimer(bool active) { StartTime = active; }
    // The close button: opens the quit dialog, which holds the game.
    void CloseGame();
    void ShowAdPopUp();
    // ShowAdPopUp after `seconds` of play time (held while the game is held).
    bv::Task ShowAdPopUpAfter(double seconds);
    // One against one: the bot answers this question (once; its accuracy follows the player's XP).
    void BotAnswer();
    // One against one: the opponent's pick (0..3, or 5 for an answer to a later question); it
    // finishes the question when this player has answered.
    void OpponentPlayerAnswer(int index);
    // Opens the result scene (scheduled 1 s after the last question).
    void OnGameOver();
    // Points of a one-against-one answer with `remaining` seconds left: the whole seconds, at least 4.
    static int GetScore(float remaining);
    // The bot's sure-correct threshold for a draw of 1..199 by the player's XP (0: never sure).
    static int BotThreshold(int xp);
    // Shrinks the panel away; it hides itself FlyOutHideDelay later.
    void FlyOut();

    const QuizData& Data() const { return data_; }
    // The question has been decided (answered or timed out).
    bool Decided() const { return decided_; }
    // Shown, its clock running (QuizManager::ClockRuns) and not decided: a pick is taken now.
    bool AcceptsAnswers() const;
    // The option's text ("" when out of range).
    std::string OptionText(int option) const;
    bool OptionEnabled(int option) const;

    void OnEnable() override;
    void Update() override;

  private:
    enum class Look { Normal, Correct, Wrong, Disabled };
    void SetLook(int option, Look look);
    void DisableAll();
    void GoOn(bool wasCorrect);
    void SelectMatchAnswer(int option);
    // Goes on once both have answered or the time is up.
    void GoOnInMatch();
    // After a RaceAgainstTime clock change: the clock text shows it and is punched.
    void ShowSharedClock(bool punch);
    void PlayClip(const std::string& clip);
    void SpawnEffect(const std::string& resource);

    QuizData data_;
    bool decided_ = false;
    bool judged_ = false;  // one against one: this player's part of the question is over
};

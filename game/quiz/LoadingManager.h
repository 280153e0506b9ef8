#pragma once
// The controller of the loading scene "06_Loading": it prepares the questions of the game that
// is about to start and then opens the game scene.
//
// Each time it is enabled: the bar goes to 0, GameManager::PassportSprite (when set) shows in
// PassportImg, the mode's map panel shows and the screen's parts fly in. When it starts, the
// ClassicMode map plays "folding" and the game for GameManager::SelectedGameType is prepared,
// once per opening:
//   ClassicMode      spends a life, reads "Category/<SelectedCategory>", shuffles it, one question
//                    per subject (QuestionDraw), and keeps ClassicModeQuestionsCnt (10)
//                    questions; the rest is the reserve.
//   RaceAgainstTime  spends a life, takes up to 50 shuffled questions of every bank named in
//                    Continents (one per subject), counts daily mission "7", shuffles the pool
//                    and keeps RaceAgainstTimeQuestionsCnt (7); the rest is the reserve.
//   ChallangeMode    takes the questions the match chose (MultiplayerManager::selectedQuizData)
//                    in the order and option order they came; against a bot it then opens
//                    "08_MultiGame", against a player it announces readiness (state 2) and waits
//                    OpponentWaitSeconds for the manager to open the game once both are ready,
//                    else opens it out of sync (the rest against a bot).
// The kept questions get their options shuffled (QuizData::SuffleData) and their pictures
// downloaded, one at a time in play order, before the game starts; the screen stays up at least
// 3 s of real time from the start of the preparation. Results: GameManager::SelectedQuizData
// (the game, in play order) and GameManager::TotalQuizData (the reserve), then "07_Game".
//
// A preparation that cannot go on shows its message in InfoDialog and stops; the player leaves
// through QuitGame (the message's button). The back key is QuitGame at any time on this screen. A bank that
// cannot be read stops before the life is spent. Every step runs on the main thread; the tasks belong to this
// controller and end with its scene.
#include <optional>
#include <string>
#include <vector>

#include "engine/Behaviour.h"
#include "engine/Object.h"
#include "engine/Task.h"
#include "game/quiz/QuizData.h"

namespace bv {
class Figure;
class HttpRequest;
class Image;
class Node;
class Slider;
class Text;
}  // namespace bv

class LoadingManager : public bv::Behaviour {
  public:
    // Progress the bar moves towards, 0..1.
    float SliderMax = 0;
    CategoryData LoadedQuizData;

    // Screen elements, set by the screen's builder; a missing one is skipped.
    bv::Ref<bv::Slider> LoadingSlider;  // 0..1
    bv::Ref<bv::Image> PassportImg;
    // Banks whose questions make up a RaceAgainstTime game, in drawing order.
    std::vector<std::string> Continents;
    bv::Ref<bv::Node> InfoDialog;  // the message panel, hidden until a message is shown
    bv::Ref<bv::Text> InfoTxt;     // its text
    // The three map panels (one shows, by mode), the continent map figure of ClassicMode with
    // its skins "africa", "asia", "europe", "north-america", "south-america", "oceania" and the
    // clip "folding", the category's name, and the parts that fly in when the screen shows.
    bv::Ref<bv::Node> CM_MapPanel, RAT_MapPanel, MP_MapPanel;
    bv::Ref<bv::Figure> Map;
    bv::Ref<bv::Text> CategoryTxt;
    std::vector<bv::Ref<bv::Node>> FlyInParts;

    // At most this many questions of one bank enter a RaceAgainstTime pool.
    static constexpr int RaceAgainstTimeQuestionsPerCategory = 50;
    // The least time the screen stays up, in real seconds.
    static constexpr double MinimumSeconds = 3;
    // How long a one-against-one game waits for the opponent's readiness before it goes on alone.
    static constexpr double OpponentWaitSeconds = 8;

    // Single-player preparation from LoadedQuizData (already shuffled) into the game's lists.
    bv::Task SelectQuestions();
    // One-against-one preparation of questions the match already chose and prepared: their
    // pictures are downloaded and the reserve is the same list; then the hand-over to the game.
    bv::Task SelectMultiplayerQuestions();
    // Downloads the picture at que.Link into que.image; a first failure retries at once, a
    // second shows the message "Failed to download image : <address> of <question>". `que` must
    // outlive the task (it lives in GameManager::SelectedQuizData, untouched while it waits).
    bv::Task DownloadTextures(QuizData& que, int loadingAttempt);
    // Moves the bar from `currentSliderValue` towards SliderMax over `seconds` of game time and
    // keeps following SliderMax while it moves on.
    bv::Task AnimateSliderOverTime(float seconds, float currentSliderValue);
    // Back to the main menu: the player's way out of the screen (closing a match that is open); the
    // back key calls it too.
    void QuitGame();
    // The opponent did not get ready in time: the game opens against a bot (out of sync).
    void StartTimer();

    // Shows `message` in InfoDialog (and writes it to the error log).
    void ShowMessage(const std::string& message);
    // The bank "Category/<category>" parsed; nullopt with `error` set when it is missing or
    // does not parse as a list of questions.
    static std::optional<std::vector<QuizData>> ReadCategory(const std::string& category, std::string& error);

    void OnEnable() override;
    void Start() override;

  private:
    void PrepareClassicMode();
    void PrepareRaceAgainstTime();
    void PrepareChallangeMode();
    void ShowModePanel();
    void FlyIn();
    float SliderValue() const;
    // Waits for the question's picture to arrive, or 50 ms for a question without one.
    bv::Task LoadPicture(QuizData& question);
    // The bar to 1, then the rest of the screen's least time from `startTime` (real seconds).
    bv::Task FinishBar(double startTime);
    // Keeps the downloaded picture, or retries once and then shows the message.
    void DownloadFinished(QuizData& que, int loadingAttempt, const bv::HttpRequest& request);

    float shown_ = 0;  // the bar's value, kept also when the screen has no bar
};

#include "game/quiz/LoadingManager.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>

#include "engine/BackKey.h"
#include "engine/Engine.h"
#include "engine/Figure.h"
#include "engine/HttpClient.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Resources.h"
#include "engine/Tweens.h"
#include "engine/UiComponents.h"
#include "game/cloud/JsonHelper.h"
#include "game/cloud/TaskEx.h"
#include "game/core/GameManager.h"
#include "game/core/LevelManager.h"
#include "game/multiplayer/MultiplayerManager.h"
#include "game/quiz/QuestionDraw.h"
#include "game/rewards/LifeManager.h"

namespace {

constexpr const char* kRaceAgainstTimeMission = "7";

double RealNow() {
    return bv::Engine::Current().GetScheduler().RealTime();
}

// "NorthAmerica" -> "NORTH AMERICA".
std::string DisplayName(const std::string& category) {
    std::string shown;
    for (size_t i = 0; i < category.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(category[i]);
        if (i > 0 && std::isupper(c) && std::islower(static_cast<unsigned char>(category[i - 1])))
            shown += ' ';
        shown += static_cast<char>(std::toupper(c));
    }
    return shown;
}

const std::map<std::string, std::string>& MapSkins() {
    static const std::map<std::string, std::string> skins{
        {"Africa", "africa"},
        {"Asia", "asia"},
        {"Europe", "europe"},
        {"NorthAmerica", "north-america"},
        {"SouthAmerica", "south-america"},
        {"Australia", "oceania"},
    };
    return skins;
}

}  // namespace

void LoadingManager::OnEnable() {
    shown_ = 0;
    if (LoadingSlider)
        LoadingSlider->SetValue(0);
    if (GameManager::instance && GameManager::instance->PassportSprite && PassportImg)
        PassportImg->SetPicture(GameManager::instance->PassportSprite);
    ShowModePanel();
    FlyIn();
    // The screen has no close button of its own: the back key is the player's way out, during the
    // preparation (a picture may be slow to come) as once it has stopped with a message.
    bv::BackKey::SetHandler(*this, [this] { QuitGame(); });
}

void LoadingManager::Start() {
    GameManager* game = GameManager::instance;
    // Not when enabled: the figure takes its resting pose when it wakes, which may come after
    // this controller's enabling in the same scene build.
    if (Map && Map->GetNode()->ActiveInHierarchy())
        Map->Play("folding");
    if (!game) {
        ShowMessage("Game Type not available");
        return;
    }
    switch (game->SelectedGameType) {
        case GameType::ChallangeMode:
            PrepareChallangeMode();
            break;
        case GameType::RaceAgainstTime:
            PrepareRaceAgainstTime();
            break;
        case GameType::ClassicMode:
            PrepareClassicMode();
            break;
        default:
            ShowMessage("Game Type not available");
            break;
    }
}

std::optional<std::vector<QuizData>> LoadingManager::ReadCategory(const std::string& category,
                                                                  std::string& error) {
    auto text = bv::Resources::LoadText("Category/" + category);
    if (!text) {
        error = "there is no question bank Category/" + category;
        return std::nullopt;
    }
    auto bank = bv::FromJsonText<CategoryData>(JsonHelper::fixJson(*text), error);
    if (!bank)
        return std::nullopt;
    return std::move(bank->Items);
}

// The bank is read before the life is spent: a bank that cannot be read is the game's fault,
// not the player's, so it costs nothing.
void LoadingManager::PrepareClassicMode() {
    GameManager& game = *GameManager::instance;
    const std::string category = game.SelectedCategory;
    std::optional<std::vector<QuizData>> bank;
    if (!category.empty()) {
        std::string error;
        bank = ReadCategory(category, error);
        if (!bank) {
            bv::Log::Error("Question bank " + category + " could not be read: " + error);
            ShowMessage("The questions of " + category + " could not be read");
            return;
        }
    }
    if (!LifeManager::SubtractLife()) {
        ShowMessage("Out of life + " + std::to_string(LifeManager::Life));
        return;
    }
    if (category.empty()) {
        ShowMessage("Selected category is null " + category);
        return;
    }
    LoadedQuizData.Items = QuestionDraw::Classic(std::move(*bank));
    StartTask(SelectQuestions());
}

void LoadingManager::PrepareRaceAgainstTime() {
    GameManager& game = *GameManager::instance;
    std::vector<std::vector<QuizData>> banks;
    for (const std::string& category : Continents) {
        std::string error;
        auto bank = ReadCategory(category, error);
        if (!bank) {
            bv::Log::Error("Question bank " + category + " could not be read: " + error);
            ShowMessage("The questions of " + category + " could not be read");
            return;
        }
        banks.push_back(std::move(*bank));
    }
    if (!LifeManager::SubtractLife()) {
        ShowMessage("Out of life + " + std::to_string(LifeManager::Life));
        return;
    }
    LoadedQuizData.Items = QuestionDraw::Race(std::move(banks), RaceAgainstTimeQuestionsPerCategory);
    for (Mission& mission : game.Missions.Items) {
        if (mission.id == kRaceAgainstTimeMission) {
            mission.quantityReached += 1;
            bv::Log::Info("Mission call");
        }
    }
    StartTask(SelectQuestions());
}

void LoadingManager::PrepareChallangeMode() {
    MultiplayerManager* match = MultiplayerManager::Instance;
    if (match && !match->selectedQuizData.Items.empty()) {
        LoadedQuizData.Items = match->selectedQuizData.Items;
        StartTask(SelectMultiplayerQuestions());
        return;
    }
    // The message names the manager (empty when there is none) and the count (empty without one).
    std::string description;
    std::string count;
    if (match) {
        description = match->GetNode()->Name() + " (MultiplayerManager)";
        count = std::to_string(match->selectedQuizData.Items.size());
    }
    ShowMessage("Multiplayer Instance : " + description + "\n" + count);
}

bv::Task LoadingManager::SelectQuestions() {
    GameManager& game = *GameManager::instance;
    const double start = RealNow();
    co_await bv::Seconds(0.5);

    const int n = game.SelectedGameType == GameType::RaceAgainstTime ? game.RaceAgainstTimeQuestionsCnt
                                                                     : game.ClassicModeQuestionsCnt;
    game.SelectedQuizData.clear();
    auto& items = LoadedQuizData.Items;
    // The game needs a reserve, so the bank must hold more questions than it plays.
    if (n >= static_cast<int>(items.size())) {
        bv::Log::Info("no question");
        ShowMessage("Out of questions needed : " + std::to_string(n) +
                    "\n Total : " + std::to_string(items.size()));
        co_return;
    }

    // Reserved up front: the downloads write into these elements while the loop waits.
    game.SelectedQuizData.reserve(n);
    for (int i = 0; i < n; ++i) {
        game.SelectedQuizData.push_back(items[i]);
        QuizData& question = game.SelectedQuizData.back();
        question.SuffleData();
        co_await LoadPicture(question);
        SliderMax = static_cast<float>(i + 1) / n;
        StartTask(AnimateSliderOverTime(0.15f, SliderValue()));
    }
    items.erase(items.begin(), items.begin() + n);
    co_await bv::Seconds(0.2);
    co_await FinishBar(start);

    StartTask(AnimateSliderOverTime(0.15f, SliderValue()));
    game.TotalQuizData = std::move(items);
    // Ends this screen, this task with it: nothing of this object is touched afterwards.
    LevelManager::instance->LoadLevel("07_Game");
}

bv::Task LoadingManager::SelectMultiplayerQuestions() {
    GameManager& game = *GameManager::instance;
    const double start = RealNow();
    co_await bv::Seconds(0.5);

    const auto& items = LoadedQuizData.Items;
    const int n = static_cast<int>(items.size());
    game.SelectedQuizData.clear();
    game.SelectedQuizData.reserve(n);
    for (int i = 0; i < n; ++i) {
        // The player who chose the questions ordered their options; they stay as they came.
        game.SelectedQuizData.push_back(items[i]);
        co_await LoadPicture(game.SelectedQuizData.back());
        bv::Log::Info(std::to_string(i));
        SliderMax = static_cast<float>(i + 1) / n;
        StartTask(AnimateSliderOverTime(0.15f, SliderValue()));
    }
    co_await bv::Seconds(0.2);
    co_await FinishBar(start);

    StartTask(AnimateSliderOverTime(0.15f, SliderValue()));
    game.TotalQuizData = items;
    MultiplayerManager* match = MultiplayerManager::Instance;
    if (!match || match->IsBotMode()) {
        LevelManager::instance->LoadLevel("08_MultiGame");
        co_return;
    }
    match->Ready();
    // Both ready: the manager opens the game itself, which ends this screen and this call.
    Invoke("StartTimer", OpponentWaitSeconds, [this] { StartTimer(); });
}

void LoadingManager::StartTimer() {
    if (MultiplayerManager* match = MultiplayerManager::Instance) {
        match->StopListeningForAllPlayersState();
        match->isOutOfSync = true;
    }
    bv::Log::Info("The opponent is not ready; the game goes on against a bot");
    LevelManager::instance->LoadLevel("08_MultiGame");
}

bv::Task LoadingManager::LoadPicture(QuizData& question) {
    if (!question.HasPicture()) {
        co_await bv::Seconds(0.05);
        co_return;
    }
    bv::Log::Info("Downloading : " + *question.Link);
    StartTask(DownloadTextures(question, 0));
    // No time limit: after a second failure the message is up and the player leaves by QuitGame.
    co_await TaskEx::WaitWhile([&question] { return question.GetImage() == nullptr; });
}

bv::Task LoadingManager::FinishBar(double startTime) {
    SliderMax = 1;
    co_await TaskEx::WaitUntil([this] { return SliderValue() >= 1; });
    co_await TaskEx::WaitUntil([startTime] { return RealNow() - startTime >= MinimumSeconds; });
}

bv::Task LoadingManager::DownloadTextures(QuizData& que, int loadingAttempt) {
    std::shared_ptr<bv::HttpRequest> request = bv::HttpClient::GetPicture(que.Link.value_or(""));
    // The wait holds a plain pointer (`request` keeps the request alive): GCC 12 destroys a
    // lambda temporary of a co_await expression twice, releasing a captured shared_ptr once too often.
    bv::HttpRequest* pending = request.get();
    co_await bv::Until([pending] { return pending->Done(); });
    DownloadFinished(que, loadingAttempt, *request);
}

void LoadingManager::DownloadFinished(QuizData& que, int loadingAttempt, const bv::HttpRequest& request) {
    if (request.Ok()) {
        que.SetImage(request.Picture());
        return;
    }
    const std::string link = que.Link.value_or("");
    bv::Log::Error(request.Error().empty() ? "GET " + link + " gave no picture" : request.Error());
    const int attempt = loadingAttempt + 1;
    if (attempt == 1)
        StartTask(DownloadTextures(que, attempt));
    else if (attempt == 2)
        ShowMessage("Failed to download image : " + link + " of " + que.Question);
}

bv::Task LoadingManager::AnimateSliderOverTime(float seconds, float currentSliderValue) {
    const float max0 = SliderMax;
    double elapsed = 0;
    while (elapsed < seconds || max0 < SliderMax) {
        elapsed += bv::Engine::Current().GetScheduler().DeltaTime();
        float t = seconds > 0 ? static_cast<float>(std::min(1.0, elapsed / seconds)) : 1.f;
        shown_ = std::lerp(currentSliderValue, SliderMax, t);
        if (LoadingSlider)
            LoadingSlider->SetValue(shown_);
        co_await bv::NextFrame();
    }
}

float LoadingManager::SliderValue() const {
    return LoadingSlider ? LoadingSlider->Value() : shown_;
}

void LoadingManager::QuitGame() {
    // Leaving a match here closes it, so nothing of it (a state listener opening the game) follows.
    GameManager* game = GameManager::instance;
    MultiplayerManager* match = MultiplayerManager::Instance;
    if (match && game && game->SelectedGameType == GameType::ChallangeMode) {
        match->CloseRoom(true);
        return;
    }
    if (LevelManager::instance)
        LevelManager::instance->LoadLevel("01_MainMenu");
}

void LoadingManager::ShowMessage(const std::string& message) {
    bv::Log::Error(message);
    if (InfoTxt)
        InfoTxt->text = message;
    if (InfoDialog) {
        InfoDialog->SetAsLastSibling();
        InfoDialog->SetActive(true);
    }
}

void LoadingManager::ShowModePanel() {
    GameManager* game = GameManager::instance;
    GameType mode = game ? game->SelectedGameType : GameType::ClassicMode;
    if (CM_MapPanel)
        CM_MapPanel->SetActive(mode == GameType::ClassicMode);
    if (RAT_MapPanel)
        RAT_MapPanel->SetActive(mode == GameType::RaceAgainstTime);
    if (MP_MapPanel)
        MP_MapPanel->SetActive(mode == GameType::ChallangeMode);

    const std::string category = game ? game->SelectedCategory : std::string();
    if (CategoryTxt) {
        switch (mode) {
            case GameType::ClassicMode:
                CategoryTxt->text = DisplayName(category);
                break;
            case GameType::RaceAgainstTime:
                CategoryTxt->text = "ALL CONTINENTS";
                break;
            case GameType::ChallangeMode:
                CategoryTxt->text = "GET READY";
                break;
        }
    }
    if (mode == GameType::ClassicMode && Map) {
        auto skin = MapSkins().find(category);
        if (skin != MapSkins().end())
            Map->SetSkin(skin->second);
    }
}

// Every shown part pops to 110 % and settles, a little after the one before; about 0.6 s.
void LoadingManager::FlyIn() {
    double delay = 0;
    for (const auto& part : FlyInParts) {
        if (!part || !part->ActiveInHierarchy())
            continue;
        part->transform.scale = {0, 0};
        bv::Tweens::Scale(*part, 1.1f, 0.22).SetDelay(delay).SetEase(bv::Ease::OutQuad);
        bv::Tweens::Scale(*part, 1.f, 0.1).SetDelay(delay + 0.22).SetEase(bv::Ease::InOutQuad);
        delay += 0.03;
    }
}

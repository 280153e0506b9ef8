// One against one on one device (embedded services, release build), two budgets:
// - BM_OpponentAnswerReachesThePanel: from the opponent's answer written to the game database to
//   its pick on this player's panel (mark_ms: the mark shown on a decided question), one frame
//   later; under 2 ms of wall time. A scripted opponent plays the other side through the same
//   database; the match is set up once, then each iteration is one answer record and one frame.
// - BM_BotMatch: a whole match against the bot with one rematch in virtual time; under 300 ms.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "backend/database/Database.h"
#include "engine/Device.h"
#include "engine/DeviceClock.h"
#include "engine/Engine.h"
#include "engine/HttpClient.h"
#include "engine/Log.h"
#include "engine/Paths.h"
#include "engine/PreferenceStore.h"
#include "engine/Settings.h"
#include "engine/UiComponents.h"
#include "game/Game.h"
#include "game/cloud/SplashScreenManager.h"
#include "game/core/GameManager.h"
#include "game/core/LevelManager.h"
#include "game/multiplayer/MultiplayerManager.h"
#include "game/quiz/QuizContent.h"
#include "game/quiz/QuizManager.h"
#include "services/database/InProcessDatabaseService.h"
#include "services/hub/ServiceHub.h"

namespace {

constexpr const char* kOpponent = "bench-opponent";

class Match {
  public:
    Match() {
        dir_ =
            std::filesystem::temp_directory_path() / ("brainvoy-match-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        bv::Log::SetConsole(getenv("BV_BENCH_LOG") != nullptr);
        bv::Paths::SetDataDir(dir_);
        bv::Device::SetUniqueIdentifier("benchmatch01");
        bv::Device::SetLocale("en_US");
        bv::Settings::TimeServers.Set({"time.invalid"});
        bv::PreferenceStore::Open(dir_ / "prefs.json");
        engine_ = std::make_unique<bv::Engine>();
        Game::Register(*engine_);
        bv::DeviceClock::StartVirtual(1'800'000'000);
        engine_->LoadScene(0);
    }
    ~Match() {
        engine_.reset();
        bv::services::ServiceHub::Close();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    // A guest on the main menu.
    bool SignIn() {
        Frames(60);
        if (!Tap("GuestBtn"))
            return false;
        if (!Within(10, [&] { return engine_->ActiveSceneName() == "01_MainMenu"; }))
            return false;
        auto client =
            bv::services::ServiceHub::Current().Database("game", bv::Settings::GameDatabaseUrl.Get());
        db_ = dynamic_cast<bv::services::InProcessDatabaseService&>(*client).Backend();
        return true;
    }

    // From the hub's one-against-one mode to the result of the rematch, answering each question
    // as soon as it takes picks; frames are stepped as fast as they go. Empty when every step
    // happened, otherwise the step that did not.
    std::string PlayBotMatch() {
        LevelManager::instance->LoadLevel("02_MatchMaking");
        Run(0.5);
        if (!Tap("ChallangeBtn"))
            return "no ChallangeBtn to tap";
        for (int game = 0; game < 2; ++game) {
            for (int question = 0; question < 7; ++question) {
                if (!Run(30, [&] { return Panel() && Panel()->AcceptsAnswers(); }))
                    return Stalled(game, question);
                Panel()->Options[(question + game) % 4]->Click();
            }
            if (!Run(30, [&] { return engine_->ActiveSceneName() == "09_MultiGameOver"; }))
                return Stalled(game, -1);
            Run(1);
            if (game == 0 && !Tap("RevengeBtn"))
                return "no RevengeBtn to tap";
        }
        return {};
    }

    // Pairs the guest with the scripted opponent and plays up to the first question; false when a
    // step did not happen in time.
    bool SetUp() {
        if (!SignIn())
            return false;
        Write(std::string("matchmaking/") + kOpponent, {{"friendId", ""}, {"timestamp", 0}});
        LevelManager::instance->LoadLevel("02_MatchMaking");
        Frames(30);
        if (!Tap("ChallangeBtn"))
            return false;
        std::string gameId;
        if (!Within(5, [&] {
                auto answer = Read(std::string("matchmaking/") + kOpponent);
                if (answer.is_string())
                    gameId = answer.get<std::string>();
                return !gameId.empty();
            }))
            return false;
        game_ = "games/" + gameId + "/";
        const std::string me = GameManager::instance->PlayerId;
        Write(game_ + "turn", me);
        Write(game_ + "state/" + kOpponent, 1);
        Write(game_ + "PlayerInfo/" + kOpponent,
              {{"Name", "Bench"}, {"Country", "FR"}, {"FBID", ""}, {"ProfilePicLink", ""}});
        if (!Within(10, [&] { return engine_->ActiveSceneName() == "06_Loading"; }))
            return false;
        Write(game_ + "state/" + kOpponent, 2);
        if (!Within(15, [&] { return engine_->ActiveSceneName() == "08_MultiGame"; }))
            return false;
        Write(game_ + "Play/" + kOpponent, {{"que", -1}, {"op", 0}, {"time", 0}, {"score", 0}});
        return Within(5, [&] { return Panel() && Panel()->AcceptsAnswers(); });
    }

    QuizContent* Panel() { return QuizManager::Instance ? QuizManager::Instance->Current() : nullptr; }
    // The opponent's answer to the question on screen.
    void Answer(int op, int score) {
        int que = QuizManager::Instance ? QuizManager::Instance->CurrentQuestion : 0;
        Write(game_ + "Play/" + kOpponent, {{"que", que}, {"op", op}, {"time", 8}, {"score", score}});
    }
    // The next question, ready for picks (the decided one has already handed over).
    bool NextQuestion() {
        return Within(5, [&] { return Panel() && Panel()->AcceptsAnswers(); });
    }
    void Frame() { engine_->Step(1.0 / 60); }
    bool Tap(const std::string& name) {
        bv::Node* node = engine_->Find(name);
        auto* button = node ? node->Get<bv::Button>() : nullptr;
        return button && button->Click();
    }

    // Wall time spent letting picture loads finish before a frame.
    std::chrono::steady_clock::duration workerWait{};

  private:
    // What did not happen within 30 s: a question taking picks, or (question < 0) the result.
    std::string Stalled(int game, int question) {
        std::string what = "game ";
        what += std::to_string(game + 1);
        what += question < 0 ? std::string(": the result did not show")
                             : ": question " + std::to_string(question + 1) + " took no pick";
        what += " within 30 s (scene ";
        what += engine_->ActiveSceneName();
        return what + ")";
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            if (db_)
                db_->Flush();
            SplashScreenManager::WaitForSignInServices();
            Frame();
        }
    }
    // Frames without pause until `done` holds, at most `seconds` of game time. Pictures load on
    // worker threads in real time; each frame first lets every transfer asked for so far finish,
    // so virtual time never runs past one, however loaded the machine.
    template <class Done>
    bool Run(double seconds, Done done) {
        for (int i = 0; i < seconds * 60; ++i) {
            if (done())
                return true;
            auto waitStart = std::chrono::steady_clock::now();
            bv::HttpClient::WaitIdle(std::chrono::seconds(10));
            workerWait += std::chrono::steady_clock::now() - waitStart;
            Frame();
        }
        return done();
    }
    void Run(double seconds) {
        Run(seconds, [] { return false; });
    }

  public:
    template <class Done>
    bool Within(double seconds, Done done) {
        for (int i = 0; i < seconds * 60; ++i) {
            if (done())
                return true;
            Frames(1);
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
        return done();
    }

  private:
    nlohmann::json Read(const std::string& path) {
        auto read = db_->Get(path);
        return read.snapshot.exists ? nlohmann::json::parse(read.snapshot.json) : nlohmann::json();
    }
    void Write(const std::string& path, const nlohmann::json& value) { db_->Set(path, value.dump()); }

    std::filesystem::path dir_;
    std::unique_ptr<bv::Engine> engine_;
    std::shared_ptr<bv::backend::Database> db_;
    std::string game_;
};

void BM_OpponentAnswerReachesThePanel(benchmark::State& state) {
    Match match;
    if (!match.SetUp()) {
        state.SkipWithError("the match could not be set up");
        return;
    }
    // The mark: this player answers first, then the opponent's answer decides the question and its
    // mark shows in the same frame.
    int score = 0;
    QuizContent* panel = match.Panel();
    int correct = panel->CorrectAnswer;
    int theirs = (correct + 1) % 4;
    panel->Options[correct]->Click();
    auto start = std::chrono::steady_clock::now();
    match.Answer(theirs, ++score);
    match.Frame();
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    bool shown = panel->Decided() && panel->Options[theirs]->GetNode()->Children()[1]->ActiveSelf();
    if (!shown) {
        state.SkipWithError("the opponent's mark did not show in one frame");
        return;
    }
    if (!match.NextQuestion()) {
        state.SkipWithError("the next question did not come");
        return;
    }
    // Every further answer on the next question reaches its panel in one frame.
    for (auto _ : state) {
        const int op = score % 4;
        match.Answer(op, ++score);
        match.Frame();
        QuizContent* now = match.Panel();
        if (!now || now->OpponentAnswer != op || QuizManager::Instance->Player2Score != score) {
            state.SkipWithError("the answer did not reach the panel in one frame");
            return;
        }
    }
    state.counters["mark_ms"] = ms;
    state.counters["budget_ms"] = 2;
}
BENCHMARK(BM_OpponentAnswerReachesThePanel)->Unit(benchmark::kMillisecond)->Iterations(200);

// A whole match against the bot in headless virtual time: the search and its 9 s, seven
// questions, the result screen, one rematch the bot accepts, its seven questions and the second
// result. Budget: under 300 ms of wall time (the start-up and sign-in before it are not counted).
void BM_BotMatch(benchmark::State& state) {
    std::chrono::steady_clock::duration waited{};
    for (auto _ : state) {
        state.PauseTiming();
        auto match = std::make_unique<Match>();
        bool ready = match->SignIn();
        state.ResumeTiming();
        std::string stalled = ready ? match->PlayBotMatch() : "the guest did not sign in";
        if (!stalled.empty()) {
            state.SkipWithError(("the bot match did not reach its second result: " + stalled).c_str());
            return;
        }
        state.PauseTiming();
        waited += match->workerWait;
        match.reset();
        state.ResumeTiming();
    }
    state.counters["worker_wait_ms"] =
        std::chrono::duration<double, std::milli>(waited).count() / static_cast<double>(state.iterations());
    state.counters["budget_ms"] = 300;
}
BENCHMARK(BM_BotMatch)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

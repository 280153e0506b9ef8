#pragma once
// A signed-in guest on the main menu, and a second player scripted beside it: the opponent reads
// and writes the game database the game plays on, as a second device would (its writes reach the
// game's listeners through the embedded database service; the matchmaking service pairs them).
// Steps are frames of 1/60 s; before each one every accepted write is made durable, so the
// database's answers arrive at the same frames on every run.
#include <functional>
#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "backend/database/Database.h"
#include "engine/Settings.h"
#include "game/core/GameManager.h"
#include "game/core/LevelManager.h"
#include "game/multiplayer/MultiplayerManager.h"
#include "game/quiz/LoadingManager.h"
#include "services/database/InProcessDatabaseService.h"
#include "services/matchmaking/MatchmakingService.h"
#include "tests/unit/game/SignInFixture.h"

class MatchFixture : public SignInFixture {
  protected:
    static constexpr const char* kOpponent = "opponent-7";

    void SetUp() override {
        SignInFixture::SetUp();
        bv::Log::SetConsole(getenv("BV_MATCH_LOG") != nullptr);
    }

    // Starts the game and signs in as a guest; the main menu is open.
    void StartOnMainMenu() {
        StartSettled();
        ASSERT_TRUE(Tap("GuestBtn"));
        Settle();
        Seconds(3);
        ASSERT_EQ(engine->ActiveSceneName(), "01_MainMenu");
        auto client =
            bv::services::ServiceHub::Current().Database("game", bv::Settings::GameDatabaseUrl.Get());
        auto* inProcess = dynamic_cast<bv::services::InProcessDatabaseService*>(client.get());
        ASSERT_NE(inProcess, nullptr);
        db = inProcess->Backend();
        // The matchmaking service's own listener is part of every count that follows.
        bv::services::ServiceHub::Current().Matchmaking().Connect(nullptr);
        Frames(1);
    }
    std::string Me() const { return GameManager::instance->PlayerId; }

    // A bot match just ended with these scores: the result screen is open. `starsBefore`, when
    // given, is the player's stars as the result came (the screen pays its own).
    void ShowBotResult(int mine, int theirs, int* starsBefore = nullptr) {
        StartOnMainMenu();
        LevelManager::instance->LoadLevel("02_MatchMaking");
        Frames(2);
        MultiplayerManager* match = MultiplayerManager::Instance;
        ASSERT_NE(match, nullptr);
        match->isBotMode = true;
        match->Round = 1;
        match->OpponentPlayer = std::map<std::string, PlayerDetails>{{"Bot", {"Guest4242", "FR", "", ""}}};
        match->Player1Score = mine;
        match->Player2Score = theirs;
        if (starsBefore)
            *starsBefore = GameManager::instance->Player.Star;
        LevelManager::instance->LoadLevel("09_MultiGameOver");
        Seconds(1.5);
    }

    // Frames, each after the database's writes became durable.
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            if (db)
                db->Flush();
            SplashScreenManager::WaitForSignInServices();
            engine->Step(1.0 / 60);
        }
    }
    // Steps until `done` holds, at most `seconds`; false when it did not. Question pictures
    // download on worker threads in real time, so each step leaves them a moment.
    bool Within(double seconds, const std::function<bool()>& done) {
        for (int i = 0; i < static_cast<int>(seconds * 60); ++i) {
            if (done())
                return true;
            Frames(1);
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
        return done();
    }
    void Seconds(double seconds) {
        Within(seconds, [] { return false; });
    }
    bool InScene(const std::string& name) { return engine->ActiveSceneName() == name; }

    // The matchmaking screen from the hub, and a search for anyone started with its button.
    void StartSearch() {
        LevelManager::instance->LoadLevel("02_MatchMaking");
        Seconds(0.5);
        ASSERT_TRUE(Tap("ChallangeBtn"));
        Seconds(1.5);  // the press feedback and the search animation
    }

    // --- The scripted opponent: plain reads and writes of the database. -----------------------
    nlohmann::json Read(const std::string& path) {
        auto read = db->Get(path);
        return read.snapshot.exists ? nlohmann::json::parse(read.snapshot.json) : nlohmann::json();
    }
    void Write(const std::string& path, const nlohmann::json& value) {
        ASSERT_TRUE(db->Set(path, value.dump()).ok) << path;
    }
    void JoinQueue(const std::string& friendId = "") {
        Write(std::string("matchmaking/") + kOpponent, {{"friendId", friendId}, {"timestamp", 0}});
    }
    // The opponent takes its queue answer: the game ID, its entry removed.
    std::string TakeGameId() {
        nlohmann::json answer = Read(std::string("matchmaking/") + kOpponent);
        if (!answer.is_string())
            return {};
        Write(std::string("matchmaking/") + kOpponent, nullptr);
        return answer.get<std::string>();
    }
    std::string Game(const std::string& child) const { return "games/" + gameId + "/" + child; }
    // The opponent's part of a game's set-up: state 1 and its card (the first game may also take
    // the turn from the service's choice, before anyone reads it).
    void ShareCard(std::optional<std::string> turn = std::nullopt) {
        if (turn)
            Write(Game("turn"), *turn);
        Write(Game(std::string("state/") + kOpponent), 1);
        Write(Game(std::string("PlayerInfo/") + kOpponent),
              {{"Name", "Olga"}, {"Country", "FR"}, {"FBID", ""}, {"ProfilePicLink", ""}});
    }
    void SetState(int state) { Write(Game(std::string("state/") + kOpponent), state); }
    void Answer(int que, int op, int time, int score) {
        Write(Game(std::string("Play/") + kOpponent),
              {{"que", que}, {"op", op}, {"time", time}, {"score", score}});
    }
    // The questions pushed under quizN: nullopt until exactly one quiz is there.
    std::optional<CategoryData> PushedQuiz(int round) {
        nlohmann::json quizzes = Read(Game("quiz" + std::to_string(round)));
        if (!quizzes.is_object() || quizzes.size() != 1)
            return std::nullopt;
        return bv::FromJsonText<CategoryData>(quizzes.begin()->dump());
    }
    // The opponent as host: seven questions from one bank, options shuffled, pushed under quizN.
    CategoryData PushQuiz(int round) {
        std::string error;
        auto bank = LoadingManager::ReadCategory("Asia", error);
        EXPECT_TRUE(bank) << error;
        CategoryData quiz;
        for (size_t i = 0; bank && i < 7; ++i) {
            QuizData question = (*bank)[i];
            question.SuffleData();
            quiz.Items.push_back(question);
        }
        EXPECT_TRUE(db->Push(Game("quiz" + std::to_string(round)), bv::ToJsonText(quiz)).status.ok);
        return quiz;
    }

    std::shared_ptr<bv::backend::Database> db;
    std::string gameId;
    bv::LogCapture log;
};

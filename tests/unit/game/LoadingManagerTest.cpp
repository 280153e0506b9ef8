/*
 * Runs the loading scene from the choice of a mode and category to the opening of the game scene
 * or to the message that stops it. The fixture sets the choice on GameManager, opens the scene
 * through LevelManager and steps frames while LoadingManager spends a life, draws questions and
 * fetches pictures. Results are read from GameManager's two lists, the questions to play and the
 * reserve, and from the dialog, the captured log, the missions and the life count. Small banks in
 * a temporary directory and a local picture host replace the real content where a test needs
 * certain sizes or failures.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "engine/Figure.h"
#include "engine/HttpClient.h"
#include "engine/Resources.h"
#include "engine/UiComponents.h"
#include "game/core/GameManager.h"
#include "game/core/LevelManager.h"
#include "game/quiz/LoadingManager.h"
#include "game/rewards/LifeManager.h"
#include "tests/unit/engine/TestPng.h"
#include "tests/unit/game/GameFixture.h"

namespace {

// Compares options without regard to order, so a shuffled question equals its original. A multiset
// also keeps count of equal texts, which a set would merge.
std::multiset<std::string> Options(const QuizData& q) {
    return {q.Op1, q.Op2, q.Op3, q.Op4};
}

// Keyed by Id alone, so the last of several questions with the same Id wins. It is used within one
// category only.
std::map<std::string, QuizData> ById(const std::vector<QuizData>& bank) {
    std::map<std::string, QuizData> byId;
    for (const QuizData& q : bank)
        byId[q.Id] = q;
    return byId;
}

// The places a bank asks about; a question without a subject counts as a place of its own.
size_t Subjects(const std::vector<QuizData>& bank) {
    // The "id:" prefix keeps a question without a subject from merging with a subject that happens
    // to read like its Id.
    std::set<std::string> subjects;
    for (const QuizData& q : bank)
        subjects.insert(q.Subject.value_or("id:" + q.Id));
    return subjects.size();
}

std::vector<QuizData> Bank(const std::string& category) {
    std::string error;
    auto bank = LoadingManager::ReadCategory(category, error);
    // A failed read marks the test as failed but does not end it. The caller gets an empty list,
    // and the size checks that follow stop the test.
    EXPECT_TRUE(bank) << category << ": " << error;
    return bank.value_or(std::vector<QuizData>{});
}

// Starts the game for every test and offers the steps the tests share. The local hosts and the
// resources root belong to the whole process, so they are undone after each test.
class LoadingTest : public GameFixture {
  protected:
    bv::LogCapture log;

    void SetUp() override {
        GameFixture::SetUp();
        StartGame();
    }
    void TearDown() override {
        // Removed before the base fixture is torn down, so that a later test using the same
        // address is not answered by this test's handler and its old attempt counts.
        for (int id : hosts_)
            bv::HttpClient::UnregisterLocalHost(id);
        bv::Resources::SetRoot({});
        GameFixture::TearDown();
    }

    // Chooses the game as the menus would and opens the loading scene.
    LoadingManager& Open(GameType mode, const std::string& category) {
        // Mode and category have to be set before the level loads, because the manager acts on
        // them once it starts. The single frame afterwards is what lets it start, so on return the
        // life has been spent or the game refused.
        GameManager::instance->SetGameType(mode);
        GameManager::instance->SelectedCategory = category;
        LevelManager::instance->LoadLevel("06_Loading");
        Frames(1);
        auto* manager = engine->SceneRoot().GetInChildren<LoadingManager>();
        EXPECT_NE(manager, nullptr);
        return *manager;
    }

    // Steps frame by frame until `scene` is open or `seconds` of game time passed; background
    // downloads get a little real time after every frame. Returns the frames stepped.
    int RunUntilScene(const std::string& scene, double seconds) {
        int frames = 0;
        // Game time is counted in frames, so 30 seconds means at most 1800 frames however long
        // they really take. A caller has to check the active scene afterwards, since the loop also
        // ends when the time is up.
        while (engine->ActiveSceneName() != scene && frames < seconds * 60) {
            // Read before the frame is stepped, because the slider goes away with the loading
            // scene. What remains at the end is the bar as it stood just before the game opened.
            if (auto* slider = engine->Find("LoadingSlider"))
                lastBarValue = slider->Get<bv::Slider>()->Value();
            Frames(1);
            ++frames;
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
        return frames;
    }

    bool DialogShows() {
        // The node exists while it is hidden, so finding it is not enough; it has to be active
        // together with its parents.
        bv::Node* dialog = engine->Find("InfoDialog");
        return dialog && dialog->ActiveInHierarchy();
    }
    std::string DialogText() { return engine->Find("InfoTxt")->Get<bv::Text>()->text; }

    void SetLives(int lives) {
        // The stored count and the one in memory change together, since the tests compare both.
        Prefs().SetInt("Life", lives);
        LifeManager::Life = lives;
    }
    void AddMission(const std::string& id) {
        // Starts with nothing reached, so one counted game shows as 1.
        GameManager::instance->Missions.Items.push_back(Mission{id, "mission " + id, 3, 0});
    }
    int Reached(const std::string& id) {
        for (const Mission& m : GameManager::instance->Missions.Items)
            if (m.id == id)
                return m.quantityReached;
        // Tells a mission that is not in the list from one with no progress, which gives 0.
        return -1;
    }

    // A resources root of its own holding the given banks (name -> file text).
    void UseBanks(const std::map<std::string, std::string>& banks) {
        std::filesystem::create_directories(resources_.Path() / "content" / "Category");
        std::filesystem::create_directories(resources_.Path() / "assets");
        for (const auto& [name, text] : banks)
            std::ofstream(resources_.Path() / "content" / "Category" / (name + ".json")) << text;
        // From here until TearDown the shipped content is out of reach and only these banks can be
        // read.
        bv::Resources::SetRoot(resources_.Path());
    }
    // `count` questions "<prefix>0".."<prefix>N-1"; with a host, each links a picture there.
    static std::string BankText(int count, const std::string& host = "") {
        bv::Json items = bv::Json::array();
        for (int i = 0; i < count; ++i) {
            std::string n = std::to_string(i);
            // The right answer is Op1, as in the stored banks, where the first option is the
            // correct one until the options are shuffled.
            items.push_back({{"Id", "q" + n},
                             {"Question", "Question " + n},
                             {"Link", host.empty() ? "" : host + "q" + n + ".png"},
                             {"Op1", "right " + n},
                             {"Op2", "wrong a" + n},
                             {"Op3", "wrong b" + n},
                             {"Op4", "wrong c" + n}});
        }
        return items.dump();
    }
    // Serves pictures under `prefix`; `fail(url, attempt)` (attempt from 1) says which requests
    // fail with HTTP 500.
    void ServePictures(const std::string& prefix, std::function<bool(const std::string&, int)> fail) {
        // The handler outlives this function, so the picture, the counters and the lock are held
        // by shared pointers that it captures by value.
        auto png = std::make_shared<std::string>(bv::test::EncodePng(8, 6));
        auto attempts = std::make_shared<std::map<std::string, int>>();
        auto lock = std::make_shared<std::mutex>();
        hosts_.push_back(bv::HttpClient::RegisterLocalHost(
            prefix, [png, attempts, lock, fail](const bv::LocalHttpRequest& request) {
                int attempt;
                {
                    // Downloads run in the background and may arrive together, so the counting is
                    // guarded. Attempts are counted per address: the first request for each
                    // picture is attempt 1, whatever was fetched before it. The lock is released
                    // before `fail` is called.
                    std::lock_guard guard(*lock);
                    attempt = ++(*attempts)[request.url];
                }
                if (fail(request.url, attempt))
                    return bv::LocalHttpResponse{500, "broken"};
                return bv::LocalHttpResponse{200, *png};
            }));
    }

    // Stays at -1 when no slider was ever seen, so a check for a full bar cannot pass by accident.
    float lastBarValue = -1;

  private:
    bv::test::TempDir resources_;
    std::vector<int> hosts_;
};

// Runs the shipped Europe bank through the whole path. A life is spent at once, and ten questions
// are moved out of the pool, so the played list and the reserve together hold one question per
// place.
TEST_F(LoadingTest, ClassicModePreparesTenShuffledQuestionsWithPicturesAndKeepsTheRestInReserve) {
    const std::vector<QuizData> bank = Bank("Europe");
    // There must be more questions than the ten played, because a bank of exactly that size is
    // refused.
    ASSERT_GT(bank.size(), 10u);
    const int lives = LifeManager::Life;
    ASSERT_GT(lives, 0);

    Open(GameType::ClassicMode, "Europe");
    EXPECT_EQ(LifeManager::Life, lives - 1);
    EXPECT_EQ(Prefs().GetInt("Life", -1), lives - 1);
    int frames = RunUntilScene("07_Game", 30);
    ASSERT_EQ(engine->ActiveSceneName(), "07_Game");
    // The screen stays at least 3 s and the bar was full before the game opened.
    EXPECT_GE(frames, 180);
    EXPECT_FLOAT_EQ(lastBarValue, 1);
    EXPECT_FALSE(log.Contains("no question"));

    const GameManager& game = *GameManager::instance;
    const auto stored = ById(bank);
    ASSERT_EQ(game.SelectedQuizData.size(), 10u);
    // One question of every place the bank asks about.
    ASSERT_EQ(game.TotalQuizData.size(), Subjects(bank) - 10);
    std::set<std::string> seen;
    for (const QuizData& q : game.SelectedQuizData) {
        // Throws if the Id is not in the bank, so an invented or mixed-up question fails the test
        // here.
        const QuizData& original = stored.at(q.Id);
        // The shuffle moves the options but must first keep the text of the original Op1 as the
        // correct answer. The option texts themselves stay the same.
        EXPECT_EQ(q.CorrectAnswer, original.Op1) << q.Id;
        EXPECT_EQ(q.GetAnswer(), original.Op1) << q.Id;
        EXPECT_EQ(Options(q), Options(original)) << q.Id;
        if (q.HasPicture()) {
            EXPECT_TRUE(log.Contains("Downloading : " + *q.Link));
            ASSERT_NE(q.GetImage(), nullptr) << q.Id;
            EXPECT_FALSE(q.GetImage()->Empty());
        }
        seen.insert(q.Id);
    }
    for (const QuizData& q : game.TotalQuizData) {
        // The reserve's options are shuffled only when a question is taken from it.
        EXPECT_FALSE(q.CorrectAnswer) << q.Id;
        EXPECT_EQ(q.Op1, stored.at(q.Id).Op1) << q.Id;
        seen.insert(q.Id);
    }
    EXPECT_EQ(seen.size(), Subjects(bank));  // no question twice

    std::vector<std::string> firstOfBank, firstPlayed, firstReserve;
    for (size_t i = 0; i < 10; ++i) {
        firstOfBank.push_back(bank[i].Id);
        firstPlayed.push_back(game.SelectedQuizData[i].Id);
        firstReserve.push_back(game.TotalQuizData[i].Id);
    }
    // Neither list may begin in the order of the file, which shows that the bank was shuffled
    // before it was split.
    EXPECT_NE(firstPlayed, firstOfBank);
    EXPECT_NE(firstReserve, firstOfBank);
}

// The chosen category plays no part in this mode: "Asia" is passed, yet the pool has to draw on
// every continent. Seven questions are played and the rest of the pool is the reserve.
TEST_F(LoadingTest, RaceAgainstTimeDrawsFiftyOfEveryContinentAndCountsItsMission) {
    std::map<std::string, std::string> categoryOf;
    std::map<std::string, size_t> expected;  // 50 of a category, or one of each of its places
    size_t pool = 0;
    for (const std::string& category : GameManager::instance->QuizContinent) {
        auto bank = Bank(category);
        ASSERT_GE(bank.size(), 50u) << category;
        // The key joins Id and question text, because Ids are only relied on within one category,
        // and a clash would credit a question to the wrong continent.
        for (const QuizData& q : bank)
            categoryOf[q.Id + "|" + q.Question] = category;
        // A category with 60 questions about 45 places gives 45, one with 70 places gives 50.
        expected[category] = std::min<size_t>(50, Subjects(bank));
        pool += expected[category];
    }
    AddMission("3");
    AddMission("7");
    const int lives = LifeManager::Life;

    LoadingManager& manager = Open(GameType::RaceAgainstTime, "Asia");
    EXPECT_EQ(manager.Continents, GameManager::instance->QuizContinent);
    EXPECT_EQ(LifeManager::Life, lives - 1);
    // Only mission "7" counts a game of this mode. Mission "3" is there to show that others are
    // left alone.
    EXPECT_EQ(Reached("7"), 1);
    EXPECT_EQ(Reached("3"), 0);
    EXPECT_TRUE(log.Contains("Mission call"));

    RunUntilScene("07_Game", 30);
    ASSERT_EQ(engine->ActiveSceneName(), "07_Game");
    const GameManager& game = *GameManager::instance;
    ASSERT_EQ(game.SelectedQuizData.size(), 7u);
    EXPECT_EQ(game.TotalQuizData.size(), pool - 7);
    std::map<std::string, size_t> perCategory;
    for (const auto* list : {&game.SelectedQuizData, &game.TotalQuizData})
        for (const QuizData& q : *list)
            ++perCategory[categoryOf.at(q.Id + "|" + q.Question)];
    // The split into played questions and reserve is random, so the shares are counted over both
    // lists together.
    for (const std::string& category : game.QuizContinent)
        EXPECT_EQ(perCategory[category], expected[category]) << category;
    for (const QuizData& q : game.SelectedQuizData)
        EXPECT_TRUE(q.CorrectAnswer) << q.Id;
}

// The life is checked before any other work. The played list is filled beforehand, and its
// unchanged size shows that the refusal left it alone; the mission does not count the game either.
TEST_F(LoadingTest, WithoutALifeNothingIsPreparedAndTheMessageSaysSo) {
    for (GameType mode : {GameType::ClassicMode, GameType::RaceAgainstTime}) {
        SCOPED_TRACE(static_cast<int>(mode));
        GameManager::instance->Missions.Items.clear();
        AddMission("7");
        GameManager::instance->SelectedQuizData = Bank("Asia");
        const size_t before = GameManager::instance->SelectedQuizData.size();
        SetLives(0);

        Open(mode, "Europe");
        RunUntilScene("07_Game", 5);
        EXPECT_EQ(engine->ActiveSceneName(), "06_Loading");
        EXPECT_TRUE(DialogShows());
        EXPECT_EQ(DialogText(), "Out of life + 0");
        EXPECT_EQ(LifeManager::Life, 0);
        EXPECT_EQ(Reached("7"), 0);
        EXPECT_EQ(GameManager::instance->SelectedQuizData.size(), before);
    }
}

// Covers text that breaks off, valid JSON that is no list, a number where the Id should be text,
// and a category without a file. Reading comes before the life is spent, so all of them leave the
// count at 4.
TEST_F(LoadingTest, ABankThatCannotBeReadShowsItsMessageAndCostsNothing) {
    UseBanks({{"Broken", "[{\"Id\": \"q1\", \"Question\": "},
              {"NotAList", "{\"Id\": \"q1\"}"},
              {"WrongTypes", "[{\"Id\": 7, \"Question\": \"Q\", \"Op1\": \"a\"}]"}});
    struct Case {
        GameType mode;
        std::string category;  // ClassicMode's choice, or RaceAgainstTime's one continent
    };
    const Case cases[] = {{GameType::ClassicMode, "Broken"},
                          {GameType::ClassicMode, "NotAList"},
                          {GameType::ClassicMode, "WrongTypes"},
                          {GameType::ClassicMode, "Atlantis"},
                          {GameType::RaceAgainstTime, "Broken"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.category);
        log.Clear();
        GameManager::instance->Missions.Items.clear();
        AddMission("7");
        SetLives(4);
        // Three blank questions mark the reserve; finding three afterwards shows that the failed
        // read did not replace it.
        GameManager::instance->TotalQuizData.assign(3, QuizData{});

        // Open() would step the first frame, and the manager would then read the usual continents.
        // Here the list is replaced between loading the level and that frame, so the broken bank
        // is the one it meets.
        if (c.mode == GameType::RaceAgainstTime) {
            GameManager::instance->SetGameType(c.mode);
            LevelManager::instance->LoadLevel("06_Loading");
            auto* manager = engine->SceneRoot().GetInChildren<LoadingManager>();
            ASSERT_NE(manager, nullptr);
            manager->Continents = {c.category};
            Frames(1);
        } else {
            Open(c.mode, c.category);
        }
        RunUntilScene("07_Game", 4);
        EXPECT_EQ(engine->ActiveSceneName(), "06_Loading");
        EXPECT_TRUE(DialogShows());
        EXPECT_EQ(DialogText(), "The questions of " + c.category + " could not be read");
        EXPECT_TRUE(log.Contains("Question bank " + c.category + " could not be read"));
        EXPECT_EQ(LifeManager::Life, 4);
        EXPECT_EQ(Prefs().GetInt("Life", -1), 4);
        EXPECT_EQ(Reached("7"), 0);
        EXPECT_EQ(GameManager::instance->TotalQuizData.size(), 3u);
    }
}

// The bank has to hold more questions than are played, not just as many: 10 of 10 is refused. This
// bank is readable, so unlike a broken one it costs a life.
TEST_F(LoadingTest, ABankOfNoMoreQuestionsThanTheGameNeedsCannotBePlayed) {
    UseBanks({{"Ten", BankText(10)}});
    SetLives(5);
    Open(GameType::ClassicMode, "Ten");
    RunUntilScene("07_Game", 5);
    EXPECT_EQ(engine->ActiveSceneName(), "06_Loading");
    EXPECT_TRUE(log.Contains("no question"));
    EXPECT_EQ(DialogText(), "Out of questions needed : 10\n Total : 10");
    EXPECT_EQ(LifeManager::Life, 4);  // spent before the bank was counted
}

// An empty category is noticed only after the life is spent, so 6 becomes 5. The other two cases
// stop earlier and keep all 6.
TEST_F(LoadingTest, ClassicModeWithoutACategoryAndOtherMessages) {
    struct Case {
        GameType mode;
        std::string category;
        std::string message;
        int livesAfter;
    };
    const Case cases[] = {
        {GameType::ClassicMode, "", "Selected category is null ", 5},
        {GameType::ChallangeMode, "Europe", "Multiplayer Instance : \n", 6},
        {static_cast<GameType>(7), "Europe", "Game Type not available", 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        SetLives(6);
        Open(c.mode, c.category);
        RunUntilScene("07_Game", 4);
        EXPECT_EQ(engine->ActiveSceneName(), "06_Loading");
        EXPECT_TRUE(DialogShows());
        EXPECT_EQ(DialogText(), c.message);
        EXPECT_EQ(LifeManager::Life, c.livesAfter);
    }
}

TEST_F(LoadingTest, APictureThatFailsOnceIsFetchedAgainWithoutAMessage) {
    const std::string host = "http://pictures.loading.test/";
    UseBanks({{"Pictures", BankText(12, host)}});
    // The first request for each picture fails and the second succeeds, so all ten played pictures
    // need their repeat. Twelve questions leave two in the reserve.
    ServePictures(host, [](const std::string&, int attempt) { return attempt == 1; });
    Open(GameType::ClassicMode, "Pictures");
    RunUntilScene("07_Game", 30);
    ASSERT_EQ(engine->ActiveSceneName(), "07_Game");
    EXPECT_TRUE(log.Contains("HTTP 500"));
    const auto& played = GameManager::instance->SelectedQuizData;
    ASSERT_EQ(played.size(), 10u);
    for (const QuizData& q : played) {
        ASSERT_NE(q.GetImage(), nullptr) << q.Id;
        // The served picture is 8 pixels wide, so this shows that the real download was decoded,
        // not that something else filled the image.
        EXPECT_EQ(q.GetImage()->width, 8);
    }
    // The reserve's pictures are fetched when a question is taken from it.
    for (const QuizData& q : GameManager::instance->TotalQuizData)
        EXPECT_EQ(q.GetImage(), nullptr);
}

// With every request failing, the repeat fails as well and loading stops for good. The scene must
// stay open with its message, and the quit button must still lead to the menu.
TEST_F(LoadingTest, APictureThatFailsTwiceStopsWithItsMessageAndTheWayOutStaysOpen) {
    const std::string host = "http://pictures.loading.test/";
    UseBanks({{"Pictures", BankText(12, host)}});
    ServePictures(host, [](const std::string&, int) { return true; });
    Open(GameType::ClassicMode, "Pictures");
    RunUntilScene("07_Game", 8);
    EXPECT_EQ(engine->ActiveSceneName(), "06_Loading");
    ASSERT_TRUE(DialogShows());
    // The first question is the one that failed; the game waits for it with the message up.
    const QuizData& first = GameManager::instance->SelectedQuizData.at(0);
    EXPECT_EQ(DialogText(), "Failed to download image : " + *first.Link + " of " + first.Question);
    // A question joins the played list before its picture has arrived, and the next one waits for
    // it. The list therefore stops at one entry.
    EXPECT_EQ(GameManager::instance->SelectedQuizData.size(), 1u);

    bv::Node* quit = engine->Find("QuitBtn");
    ASSERT_NE(quit, nullptr);
    EXPECT_EQ(quit->Get<bv::Button>()->handler, "QuitGame");
    quit->Get<bv::Button>()->Click();
    EXPECT_EQ(engine->ActiveSceneName(), "01_MainMenu");
}

// Players of a shared game need the same questions in the same order, so nothing is shuffled here.
// The right answer sits in Op2 and the correct answer is already set, so a reshuffle or a reset to
// Op1 would show.
TEST_F(LoadingTest, MultiplayerQuestionsKeepTheirOrderAndOptionsAndStayAsTheReserve) {
    const std::string host = "http://pictures.loading.test/";
    ServePictures(host, [](const std::string&, int) { return false; });
    std::vector<QuizData> chosen;
    for (int i = 0; i < 3; ++i) {
        QuizData q;
        q.Id = "m" + std::to_string(i);
        q.Question = "Shared " + std::to_string(i);
        q.Op1 = "w1", q.Op2 = "right", q.Op3 = "w2", q.Op4 = "w3";
        q.CorrectAnswer = "right";
        // Only the middle question has a picture, so the run covers questions with and without a
        // download.
        if (i == 1)
            q.Link = host + "m1.png";
        chosen.push_back(q);
    }
    LoadingManager& manager = Open(GameType::ChallangeMode, "");
    manager.LoadedQuizData.Items = chosen;
    // Opening this mode does not lead to the questions by itself, so the list is filled and the
    // task started by hand. The manager belongs to the loading scene and must not be used once the
    // game scene is open.
    manager.StartTask(manager.SelectMultiplayerQuestions());
    RunUntilScene("07_Game", 5);

    const auto& played = GameManager::instance->SelectedQuizData;
    ASSERT_EQ(played.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(played[i].Id, chosen[i].Id);
        EXPECT_EQ(played[i].Op1, "w1");
        EXPECT_EQ(played[i].Op2, "right");
        EXPECT_EQ(played[i].CorrectAnswer, "right");
        EXPECT_EQ(GameManager::instance->TotalQuizData.at(i).Id, chosen[i].Id);
    }
    EXPECT_NE(played[1].GetImage(), nullptr);
    EXPECT_FLOAT_EQ(lastBarValue, 1);
}

TEST_F(LoadingTest, TheScreenShowsTheModesPanelTheContinentsMapAndThePassport) {
    auto passport = std::make_shared<bv::Picture>();
    passport->width = passport->height = 2;
    // Two by two pixels with four bytes each make the 16 bytes of an opaque white picture.
    passport->rgba.assign(16, 255);
    GameManager::instance->PassportSprite = passport;
    struct Case {
        GameType mode;
        std::string category, panel, skin, title;
    };
    // The map skin and the title are chosen separately: "Australia" keeps its name in the title
    // but uses the "oceania" skin. An empty skin marks the modes whose map is not checked.
    const Case cases[] = {
        {GameType::ClassicMode, "NorthAmerica", "CM_MapPanel", "north-america", "NORTH AMERICA"},
        {GameType::ClassicMode, "Australia", "CM_MapPanel", "oceania", "AUSTRALIA"},
        {GameType::RaceAgainstTime, "Asia", "RAT_MapPanel", "", "ALL CONTINENTS"},
        {GameType::ChallangeMode, "", "MP_MapPanel", "", "GET READY"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.panel + " " + c.category);
        // Each round loads the scene afresh, so the manager, its slider and its parts are new and
        // have to be fetched again.
        LoadingManager& manager = Open(c.mode, c.category);
        for (const char* panel : {"CM_MapPanel", "RAT_MapPanel", "MP_MapPanel"})
            EXPECT_EQ(engine->Find(panel)->ActiveSelf(), c.panel == panel) << panel;
        EXPECT_EQ(manager.CategoryTxt->text, c.title);
        EXPECT_EQ(manager.PassportImg->picture, passport);
        if (!c.skin.empty()) {
            EXPECT_EQ(manager.Map->Skin(), c.skin);
            EXPECT_EQ(manager.Map->Clip(), "folding");
        }
        EXPECT_FLOAT_EQ(manager.LoadingSlider->Value(), 0);
        // The shown parts have flown in within about 0.6 s.
        Frames(40);
        // The list may hold empty entries and parts of panels that are hidden in this mode. Only
        // parts on screen have to have reached full size.
        for (const auto& part : manager.FlyInParts)
            if (part && part->ActiveInHierarchy())
                EXPECT_FLOAT_EQ(part->transform.scale.x, 1) << part->Name();
    }
}

}  // namespace

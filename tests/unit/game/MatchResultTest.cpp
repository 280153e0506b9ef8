// The bot's card, answers and delays, and the result screen of a bot match by the score table.
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "engine/Random.h"
#include "game/multiplayer/MultiplayerGameOver.h"
#include "game/quiz/QuizContent.h"
#include "game/quiz/QuizManager.h"
#include "tests/unit/game/MatchFixture.h"

namespace {

// Keeps the star count from before the result, which ShowBotResult fills through a pointer, so a
// test can check the stars a match adds as a difference and not as a total.
class MatchResultTest : public MatchFixture {
  protected:
    void ShowResult(int mine, int theirs) { ShowBotResult(mine, theirs, &starsBefore); }
    // Looks the node up on every call, so it also works after a scene change. A missing node or
    // image gives "<missing>", which fails a comparison with a readable text instead of a null
    // access.
    std::string Picture(const std::string& name) {
        bv::Node* node = engine->Find(name);
        auto* image = node ? node->Get<bv::Image>() : nullptr;
        return image ? image->pictureName : "<missing>";
    }
    int starsBefore = 0;
};

// One row of the table: the two scores go in, the rest is expected. `stars` is what the match adds
// to the player's total, and `title` is the name of a picture, not a text.
struct ResultCase {
    int mine, theirs;
    int stars;
    const char* title;
    bool iLost, theyLost;
};

// The fixture already brings the gtest Test base, so only the parameter interface is added;
// TestWithParam would bring that base a second time.
class ResultTable : public MatchResultTest, public ::testing::WithParamInterface<ResultCase> {};

TEST_P(ResultTable, StarsByTheScoreAlsoWhenLostAndTheOutcomeShown) {
    const ResultCase& c = GetParam();
    ShowResult(c.mine, c.theirs);
    EXPECT_EQ(GameManager::instance->Player.Star - starsBefore, c.stars);
    // Reads the profile back from the stored text, so stars added only in memory would fail here.
    EXPECT_EQ(bv::Json::parse(Prefs().GetString("Player"))["Star"].get<int>(),
              GameManager::instance->Player.Star)
        << "the stars are saved";
    // The stars light from the left: with 2 stars, Star1 and Star2 are active and Star3 is not.
    const char* names[] = {"Star1", "Star2", "Star3"};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Picture(names[i]), i < c.stars ? "ActiveStar" : "InActiveStar") << names[i];
    EXPECT_EQ(Picture("Title"), c.title);
    EXPECT_EQ(Visible("P1_Lose"), c.iLost);
    EXPECT_EQ(Visible("P2_Lose"), c.theyLost);
    // On a loss neither view shows: for 35 to 60 both this check and the next expect false.
    EXPECT_EQ(Visible("WinView"), c.mine > c.theirs);
    EXPECT_EQ(Visible("TieView"), c.mine == c.theirs);
    bv::Node* score = engine->Find("P2_Score");
    EXPECT_EQ(score->Get<bv::Text>()->text, std::to_string(c.theirs));
}

// The rows sit on the borders: 34 gives 1 star and 35 gives 2, 49 gives 2 and 50 gives 3. The
// opponent's score does not count for stars: 35 to 60 is lost with 2 stars, 34 to 10 is won with
// 1.
INSTANTIATE_TEST_SUITE_P(Scores, ResultTable,
                         ::testing::Values(ResultCase{34, 10, 1, "YouWinSprite", false, true},
                                           ResultCase{35, 60, 2, "YouLoseSprite", true, false},
                                           ResultCase{49, 49, 2, "YouTieSprite", false, false},
                                           ResultCase{50, 50, 3, "YouTieSprite", false, false},
                                           ResultCase{0, 9, 1, "YouLoseSprite", true, false},
                                           ResultCase{63, 20, 3, "YouWinSprite", false, true}));

TEST_F(MatchResultTest, TheBotAcceptsOneRematchWithinThreeToSevenSecondsAndDeclinesTheSecond) {
    ShowResult(40, 30);
    ASSERT_TRUE(Tap("RevengeBtn"));
    Seconds(1.2 + 2.9);  // press feedback and rematch animation, then less than 3 s
    EXPECT_TRUE(InScene("09_MultiGameOver"));
    EXPECT_EQ(MultiplayerManager::Instance->Round, 1);
    // 4.1 s have passed, so this allows up to 8.3 s: the 1.2 s of feedback and animation, the
    // longest answer of 7 s and a little slack.
    ASSERT_TRUE(Within(4.2, [&] { return InScene("06_Loading"); }));
    EXPECT_EQ(MultiplayerManager::Instance->Round, 2);
    EXPECT_EQ(MultiplayerManager::Instance->selectedQuizData.Items.size(), 7u);

    // Goes back to the result screen without playing the second game. The match object still holds
    // round 2, so the next request is the second one.
    LevelManager::instance->LoadLevel("09_MultiGameOver");
    Seconds(1);
    ASSERT_TRUE(Tap("RevengeBtn"));
    // Longer than 1.2 s plus the slowest answer of 7 s, so the refusal has come whatever delay was
    // drawn.
    Seconds(9);
    EXPECT_TRUE(InScene("09_MultiGameOver"));
    EXPECT_TRUE(Visible("ChallangeDeclinedPopUp"));
    EXPECT_EQ(engine->Find("ChallangeDeclinedPopUpTxt")->Get<bv::Text>()->text,
              "Guest4242 declined to Rematch!");
}

TEST_F(MatchResultTest, ANewOpponentIsRefusedWhileARematchIsAskedButHomeStillLeaves) {
    ShowResult(20, 30);
    ASSERT_TRUE(Tap("RevengeBtn"));
    // Past the 1.2 s of feedback and animation but before the bot's earliest answer, so the
    // request is still open for the next steps.
    Seconds(1.5);
    ASSERT_TRUE(MultiplayerGameOver::Instance->ChallangeStarted);
    // Called directly instead of through a button. While the request is open it must leave the
    // scene as it is.
    MultiplayerGameOver::Instance->OnClose(false);
    Frames(2);
    EXPECT_TRUE(InScene("09_MultiGameOver"));
    ASSERT_TRUE(Tap("CloseBtn"));
    Frames(2);
    EXPECT_TRUE(InScene("01_MainMenu"));
    // Leaving for the main menu also ends the match object, even with a request unanswered.
    EXPECT_EQ(MultiplayerManager::Instance, nullptr);
}

// A card's flag badge shows the country's flag, or nothing at all: never an empty square.
TEST_F(MatchResultTest, TheOpponentsFlagShowsOnlyForACountryWithAFlag) {
    // An empty `picture` means that the badge must be hidden.
    struct Case {
        std::string country, picture;
    };
    // "../FR" holds a code that has a flag, but the whole text is no country code, so it must show
    // nothing, as "ZZ" does.
    const Case cases[] = {{"DE", "flags/DE"}, {"", ""}, {"ZZ", ""}, {"../FR", ""}, {"FR", "flags/FR"}};
    ShowResult(40, 30);
    for (const Case& c : cases) {
        SCOPED_TRACE("country \"" + c.country + "\"");
        // The card is replaced before the scene loads again, so that the new result screen is
        // built from it.
        MultiplayerManager::Instance->OpponentPlayer =
            std::map<std::string, PlayerDetails>{{"Bot", {"Guest4242", c.country, "", ""}}};
        LevelManager::instance->LoadLevel("09_MultiGameOver");
        Frames(2);
        EXPECT_EQ(Visible("P2_Flag"), !c.picture.empty());
        if (!c.picture.empty())
            EXPECT_EQ(Picture("P2_Flag"), c.picture);
    }
}

// The bot plays under the player's own country: its card shows that flag on the search screen,
// in the game and on the result. Before anyone is found, the flag turns with the picture.
TEST_F(MatchResultTest, TheBotsCardShowsThePlayersFlagOnEveryScreen) {
    StartOnMainMenu();
    GameManager::instance->Player.CountryCode = "JP";
    LevelManager::instance->LoadLevel("02_MatchMaking");
    Seconds(0.5);
    EXPECT_EQ(Picture("P1_Flag"), "flags/JP");
    EXPECT_FALSE(Visible("P2_Flag")) << "no flag before a search";
    ASSERT_TRUE(Tap("ChallangeBtn"));
    std::set<std::string> turned;
    // Looks after every single frame, so no picture is skipped; the set keeps each different flag
    // once.
    for (int i = 0; i < 4 * 60; ++i) {
        Frames(1);
        if (Visible("P2_Flag"))
            turned.insert(Picture("P2_Flag"));
    }
    EXPECT_GE(turned.size(), 3u) << "the searching card's flag turns";
    // rfind with position 0 tests for a prefix, so "<missing>" would fail here too.
    for (const std::string& flag : turned)
        EXPECT_EQ(flag.rfind("flags/", 0), 0u) << flag;

    ASSERT_TRUE(Within(8, [&] { return log.Contains("playing against"); }));
    Seconds(0.3);  // the turning stops at its next step
    EXPECT_EQ(Picture("P2_Flag"), "flags/JP");
    ASSERT_TRUE(Within(20, [&] { return InScene("08_MultiGame"); }));
    Frames(2);
    for (const char* flag : {"Player1Flag", "Player2Flag"}) {
        EXPECT_TRUE(Visible(flag)) << flag;
        EXPECT_EQ(Picture(flag), "flags/JP") << flag;
    }
    LevelManager::instance->LoadLevel("09_MultiGameOver");
    Frames(2);
    for (const char* flag : {"P1_Flag", "P2_Flag"}) {
        EXPECT_TRUE(Visible(flag)) << flag;
        EXPECT_EQ(Picture(flag), "flags/JP") << flag;
    }
}

TEST(BotCard, AGuestWithFourDigitsAndThePlayersCountry) {
    const std::regex name("Guest([0-9]{4})");
    // A fixed seed makes the 500 cards the same on every run.
    bv::Random::Seed(3);
    for (int i = 0; i < 500; ++i) {
        PlayerDetails card = MultiplayerManager::BotCard();
        std::smatch digits;
        ASSERT_TRUE(std::regex_match(card.Name, digits, name)) << card.Name;
        // The pattern has matched exactly four digits, so the conversion cannot fail. The range is
        // a stricter check: "Guest0042" fits the pattern but would fail below.
        int number = std::stoi(digits[1]);
        EXPECT_GE(number, 1111);
        EXPECT_LE(number, 9998);
        EXPECT_EQ(card.FBID, "");
        EXPECT_EQ(card.ProfilePicLink, "");
    }
}

TEST(BotStrength, DelaysAndSureAnswersShrinkAndGrowWithTheXP) {
    struct Row {
        int xp;
        std::pair<int, int> delay;
        int threshold;
    };
    // Neighbouring rows show that a limit belongs to the higher band: 99 XP still gives 5 to 9 s,
    // 100 XP gives 4 to 8 s.
    for (const Row& row : {Row{0, {5, 9}, 99}, Row{99, {5, 9}, 99}, Row{100, {4, 8}, 119},
                           Row{249, {4, 8}, 119}, Row{250, {3, 7}, 139}, Row{500, {2, 6}, 149},
                           Row{999, {2, 6}, 149}, Row{1000, {1, 5}, 0}, Row{5000, {1, 5}, 0}}) {
        EXPECT_EQ(QuizManager::BotDelay(row.xp), row.delay) << row.xp;
        EXPECT_EQ(QuizContent::BotThreshold(row.xp), row.threshold) << row.xp;
    }
}

TEST(MatchPoints, TheWholeSecondsLeftAndAtLeastFour) {
    // The fraction is cut, not rounded: 7.8 gives 7. Less than 4 is raised: 0.3 gives 4. Only the
    // first pair names its type, from which the list takes its element type.
    for (auto [left, points] : {std::pair{9.9f, 9}, {7.8f, 7}, {4.5f, 4}, {0.3f, 4}, {10.f, 10}})
        EXPECT_EQ(QuizContent::GetScore(left), points) << left;
}

TEST_F(MatchResultTest, TheBotAnswersTheFirstQuestionFiveToNineSecondsInForANewPlayer) {
    StartOnMainMenu();
    StartSearch();
    ASSERT_TRUE(Within(25, [&] { return InScene("08_MultiGame"); }));
    // The scene can be active before the first question exists, so both the manager and its
    // current panel are awaited.
    ASSERT_TRUE(Within(2, [&] { return QuizManager::Instance && QuizManager::Instance->Current(); }));
    QuizContent* panel = QuizManager::Instance->Current();
    bv::Ref<QuizContent> held(panel);
    Seconds(4.9);
    EXPECT_EQ(held->OpponentAnswer, -1) << "not before 5 s";
    // 4.9 s plus 4.3 s ends at 9.2 s, just past the longest delay of 9 s for 0 XP. An answer of -1
    // means that none has been given yet.
    ASSERT_TRUE(Within(4.3, [&] { return held->OpponentAnswer >= 0; })) << "by 9 s";
}

}  // namespace

// The leaderboard page of the main menu on a running game, with the tables filled directly on
// GameManager (their download flags set, so no download replaces them): the coins due per XP
// milestone, ranking with its stable order among equal XP, the podium and the player's row under
// it on each tab, the claim that pays once and is saved, the flags, tables that have not arrived
// and the tab switch.
#include "game/leaderboard/LeaderboardManager.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/JsonRecord.h"
#include "game/core/GameManager.h"
#include "game/core/LevelManager.h"
#include "game/leaderboard/LeaderboardItem.h"
#include "game/menus/BottomMenuManager.h"
#include "game/menus/MainMenuManager.h"
#include "tests/unit/game/SignInFixture.h"

namespace {

// The key of the player's own entry in each table. It sorts after the other IDs used here except
// "x" and "zz", which matters where equal XP is ranked.
constexpr const char* kMe = "me-0001";

// One drawn entry as text, so that a single comparison of lists checks order, template and labels
// together.
struct Row {
    std::string node;  // the template the row was made from
    std::string name, score, rank;
};

class LeaderboardTest : public SignInFixture {
  protected:
    using Table = LeaderboardManager::Table;

    void SetUp() override {
        SignInFixture::SetUp();
        StartSettled();
        GameManager& game = *GameManager::instance;
        game.PlayerId = kMe;
        // The flags and the empty tables must be in place before the menu scene loads. A test that
        // fills no table then sees the state in which nothing has arrived.
        game.GlobalLeaderboardLoaded = game.CountryLeaderboardLoaded = true;
        game.GlobalLeaderboard.clear();
        game.CountryLeaderboard.clear();
        SetProfile(0, 0);
        LevelManager::instance->LoadLevel("01_MainMenu");
        Frames(1);
        ASSERT_NE(MainMenuManager::instance, nullptr);
    }

    GameManager& Game() { return *GameManager::instance; }
    Player& Profile() { return Game().Player; }
    // The profile's XP and last claim; the saved profile rebuilds the player's own entry.
    void SetProfile(int xp, int rewardedXp) {
        Profile().XP = xp;
        Profile().RewardedXP = rewardedXp;
        Profile().Name = "Me";
        Profile().CountryCode = "DE";
        Game().SavePlayer();
    }
    // Entries get the name "Player " plus their ID and the country FR. An entry made under the
    // player's ID therefore differs from the profile ("Me", DE), and a test can tell whether the
    // profile's values replaced it.
    static Table MakeTable(const std::vector<std::pair<std::string, int>>& entries) {
        Table table;
        for (const auto& [id, xp] : entries)
            table[id] = Leaderboard{"Player " + id, xp, "FR", std::nullopt};
        return table;
    }
    // Looked up anew on each call through the menu's instance, so it needs the main menu scene to
    // be loaded.
    LeaderboardManager& Screen() {
        bv::Node* node = MainMenuManager::instance->LeaderboardManager.Get();
        return *node->Get<LeaderboardManager>();
    }
    void ShowLeaderboard() {
        engine->Find("BottomBar")->Get<BottomMenuManager>()->OnLeaderboardBtnClick(0);
        Frames(40);  // the page change ends after 0.45 s
    }
    // Leaving and coming back is how the tests cause a second showing; 40 frames are about 0.67 s,
    // enough for the page change to end.
    void ShowHome() {
        engine->Find("BottomBar")->Get<BottomMenuManager>()->OnHomeBtnClick(2);
        Frames(40);
    }
    // The node must carry a LeaderboardItem. An item without a rank label gives an empty rank.
    static Row Describe(bv::Node& node) {
        auto* item = node.Get<LeaderboardItem>();
        return {node.Name(), item->Name->text, item->Score->text, item->Rank ? item->Rank->text : ""};
    }
    // The podium places 1, 2, 3 and then every row, in child order.
    static std::vector<Row> Podium(bv::Node& list) {
        // The podium is the list's first child. Its children without a LeaderboardItem are
        // skipped, so the result holds places alone.
        std::vector<Row> places;
        for (auto& place : list.Children().front()->Children())
            if (place->Get<LeaderboardItem>())
                places.push_back(Describe(*place));
        return places;
    }
    static std::vector<Row> Rows(bv::Node& list) {
        std::vector<Row> rows;
        // Starts at 1 because child 0 is the podium; the children after it must all be rows, as
        // Describe reads their item unchecked.
        for (size_t i = 1; i < list.Children().size(); ++i)
            rows.push_back(Describe(*list.Children()[i]));
        return rows;
    }
    // The place counts from 0, so 0 is "Place1". Both halves are checked: the open seat must be on
    // and the occupied look off.
    bool Vacant(bv::Node& list, int place) {
        auto* item = list.Children().front()->Children()[place]->Get<LeaderboardItem>();
        return item->Vacant->ActiveSelf() && !item->Occupied->ActiveSelf();
    }
    bool Highlighted(bv::Node& list, int place) {
        return list.Children().front()->Children()[place]->Get<LeaderboardItem>()->Highlight->ActiveSelf();
    }
    // Counts the node itself and everything below it, which tells four flying coins from eight
    // where Find could only tell some from none.
    static int CountNamed(bv::Node& node, const std::string& name) {
        int count = node.Name() == name ? 1 : 0;
        for (auto& child : node.Children())
            count += CountNamed(*child, name);
        return count;
    }
    // Reads the saved text, not the live profile, so a change that was never saved is noticed. A
    // missing field throws and fails the test.
    int StoredProfileInt(const std::string& field) {
        return bv::Json::parse(Prefs().GetString("Player")).at(field).get<int>();
    }
};

// Lets EXPECT_EQ compare whole vectors of rows; together with PrintTo a mismatch prints readable
// entries.
bool operator==(const Row& a, const Row& b) {
    return a.node == b.node && a.name == b.name && a.score == b.score && a.rank == b.rank;
}
void PrintTo(const Row& row, std::ostream* out) {
    *out << "{" << row.node << " " << row.name << " " << row.score << " #" << row.rank << "}";
}

// The 10 coins need an XP of 100 to 249 and a last claim below 100: 249 with a claim at 99 pays
// 10, 180 with a claim at 100 pays nothing. The milestones of 250 count once they are exceeded,
// not when they are just reached: 250 pays 0 and 251 pays 25, and 1000 pays for 250, 500 and 750
// (75) while 1001 pays for four (100). A negative XP pays nothing.
TEST(LeaderboardCoins, TheMilestonesPayTenAtHundredAndTwentyFiveForEachMilestoneOfTwoHundredFifty) {
    struct Case {
        int xp, rewardedXp, coins;
    } cases[] = {
        {0, 0, 0},     {90, 0, 0},      {100, 0, 10},   {180, 50, 10}, {180, 100, 0},
        {249, 99, 10}, {250, 0, 0},     {251, 0, 25},   {260, 0, 25},  {760, 120, 75},
        {800, 300, 0}, {1000, 249, 75}, {1001, 0, 100}, {500, 250, 0}, {-5, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LeaderboardManager::CoinsDue(c.xp, c.rewardedXp), c.coins)
            << "XP " << c.xp << ", rewarded at " << c.rewardedXp;
}

TEST_F(LeaderboardTest, APlayerSecondOnTheGlobalTabStandsOnThePodiumAndGetsAClaimRowUnderIt) {
    SetProfile(180, 50);
    // The player's entry arrives with 0 XP and would rank last; the profile's 180 has to replace
    // it before sorting to reach place 2.
    Game().GlobalLeaderboard = MakeTable({{"a", 300}, {"b", 120}, {"c", 90}, {"d", 40}, {kMe, 0}});
    ShowLeaderboard();

    bv::Node& list = *Screen().GlobalParent;
    EXPECT_EQ(Podium(list), (std::vector<Row>{{"Place1", "Player a", "300", "1"},
                                              {"Place2", "Me", "180", "2"},
                                              {"Place3", "Player b", "120", "3"}}));
    EXPECT_FALSE(Highlighted(list, 0));
    EXPECT_TRUE(Highlighted(list, 1));
    // The extra player row shows the player's podium place, as every row shows its rank.
    EXPECT_EQ(Rows(list), (std::vector<Row>{{"MyScoreCardWithCoin", "Me", "180", "2"},
                                            {"ScoreCard", "Player c", "90", "4"},
                                            {"ScoreCard", "Player d", "40", "5"}}));
    auto* own = list.Children()[1]->Get<LeaderboardItem>();
    // The last claim was at 50 XP, below the hundred, and 180 is past it: 10 coins are due.
    EXPECT_EQ(own->Coins, 10);
    EXPECT_EQ(own->CoinTxt->text, "10");
    // The table itself now carries the profile's values under the player's ID.
    EXPECT_EQ(Game().GlobalLeaderboard.at(kMe).XP, 180);
    EXPECT_EQ(Game().GlobalLeaderboard.at(kMe).Name.value_or(""), "Me");
    EXPECT_EQ(Game().GlobalLeaderboard.at(kMe).Country.value_or(""), "DE");
}

TEST_F(LeaderboardTest, APlayerSeventhOfTenOnTheCountryTabHasTheFirstRowUnderThePodium) {
    SetProfile(35, 0);
    // This entry belongs to the global tab and must not turn up among the country rows checked
    // below.
    Game().GlobalLeaderboard = MakeTable({{"g", 1}});
    Game().CountryLeaderboard = MakeTable({{"c01", 100},
                                           {"c02", 90},
                                           {"c03", 80},
                                           {"c04", 70},
                                           {"c05", 60},
                                           {"c06", 50},
                                           {kMe, 0},
                                           {"c08", 30},
                                           {"c09", 20},
                                           {"c10", 10}});
    ShowLeaderboard();

    bv::Node& list = *Screen().CountryParent;
    EXPECT_EQ(Podium(list), (std::vector<Row>{{"Place1", "Player c01", "100", "1"},
                                              {"Place2", "Player c02", "90", "2"},
                                              {"Place3", "Player c03", "80", "3"}}));
    for (int place = 0; place < 3; ++place)
        EXPECT_FALSE(Highlighted(list, place));
    // Being moved to the top does not change the player's rank: six entries have more than 35 XP,
    // so the row says 7 and the others keep their own numbers around the gap.
    EXPECT_EQ(Rows(list), (std::vector<Row>{{"MyScoreCard", "Me", "35", "7"},
                                            {"ScoreCard", "Player c04", "70", "4"},
                                            {"ScoreCard", "Player c05", "60", "5"},
                                            {"ScoreCard", "Player c06", "50", "6"},
                                            {"ScoreCard", "Player c08", "30", "8"},
                                            {"ScoreCard", "Player c09", "20", "9"},
                                            {"ScoreCard", "Player c10", "10", "10"}}));
    // The rows stack under the podium, the player's first, and the list is as long as they are.
    bv::Node& podium = *list.Children()[0];
    bv::Node& first = *list.Children()[1];
    // World y grows downwards here; the 1 allows for a slight overlap at the podium's lower edge.
    EXPECT_GT(first.WorldRect().y, podium.WorldRect().y + podium.WorldRect().h - 1);
    EXPECT_LT(list.Children()[1]->WorldRect().y, list.Children()[2]->WorldRect().y);
    // Seven rows at 96 units each make 672, to which the podium's height is added; the list must
    // be longer still.
    EXPECT_GT(list.transform.sizeDelta.y, 7 * 96.f + podium.transform.sizeDelta.y);
}

TEST_F(LeaderboardTest, AMissingPlayerIsAddedAndComesAfterTheDownloadedEntriesOfEqualXP) {
    SetProfile(30, 0);
    Game().GlobalLeaderboard = MakeTable({{"g", 1}});
    // "zz" sorts after the player's ID in the table: equal XP still keeps the downloaded entries first.
    Game().CountryLeaderboard = MakeTable({{"a", 50}, {"b", 30}, {"zz", 30}, {"c", 30}, {"d", 10}});
    ShowLeaderboard();

    bv::Node& list = *Screen().CountryParent;
    EXPECT_EQ(Podium(list), (std::vector<Row>{{"Place1", "Player a", "50", "1"},
                                              {"Place2", "Player b", "30", "2"},
                                              {"Place3", "Player c", "30", "3"}}));
    EXPECT_EQ(Rows(list), (std::vector<Row>{{"MyScoreCard", "Me", "30", "5"},
                                            {"ScoreCard", "Player zz", "30", "4"},
                                            {"ScoreCard", "Player d", "10", "6"}}));
    // The player's entry is added to the game's own table, not just to a sorted copy.
    ASSERT_EQ(Game().CountryLeaderboard.count(kMe), 1u);
    EXPECT_EQ(Game().CountryLeaderboard.at(kMe).XP, 30);
}

TEST_F(LeaderboardTest, BelowAHundredXPThePlayerRowHasNoClaimButton) {
    SetProfile(90, 0);
    Game().GlobalLeaderboard = MakeTable({{"a", 300}, {"b", 200}, {"c", 100}, {"d", 95}});
    ShowLeaderboard();
    bv::Node& list = *Screen().GlobalParent;
    EXPECT_EQ(Rows(list),
              (std::vector<Row>{{"MyScoreCard", "Me", "90", "5"}, {"ScoreCard", "Player d", "95", "4"}}));
    // With 90 XP nothing is due, so the row comes from the template without a claim button and the
    // scene holds no "CoinBtn" at all.
    EXPECT_EQ(list.Children()[1]->Get<LeaderboardItem>()->Coins, 0);
    EXPECT_EQ(engine->Find("CoinBtn"), nullptr);
}

TEST_F(LeaderboardTest, TheClaimPaysOnceIsSavedAndLeavesTheButtonUsed) {
    SetProfile(180, 50);
    // Three entries above 180 XP leave the player fourth, so the claim row is the single row under
    // the podium.
    Game().GlobalLeaderboard = MakeTable({{"a", 300}, {"b", 250}, {"c", 200}});
    ShowLeaderboard();
    bv::Node& list = *Screen().GlobalParent;
    ASSERT_EQ(Rows(list).front().node, "MyScoreCardWithCoin");
    auto* own = list.Children()[1]->Get<LeaderboardItem>();

    // Two quick taps: the second lands while the coins are flying.
    const int before = Profile().Coin;
    ASSERT_TRUE(Tap("CoinBtn"));
    ASSERT_TRUE(Tap("CoinBtn"));
    EXPECT_EQ(Profile().Coin, before + 10);
    // The claim moves RewardedXP up to the current XP at once, before the coins land. That is what
    // makes the second tap find nothing due.
    EXPECT_EQ(Profile().RewardedXP, 180);
    EXPECT_EQ(StoredProfileInt("Coin"), before + 10);
    EXPECT_EQ(StoredProfileInt("RewardedXP"), 180);
    // One set of four coins: the second tap neither paid nor started another flight.
    EXPECT_EQ(CountNamed(engine->SceneRoot(), "FlyingCoin"), 4);
    // The button's label does not change until the flight is over.
    EXPECT_EQ(own->CoinTxt->text, "10");

    // 70 frames are about 1.17 s, which leaves some room after the flight.
    Frames(70);  // the 1 s flight
    EXPECT_EQ(engine->Find("FlyingCoin"), nullptr);
    EXPECT_EQ(own->CoinTxt->text, "35");
    EXPECT_EQ(own->Coins, 0);
    EXPECT_EQ(own->CoinBtn->pictureName, own->DisabledBtn);
    EXPECT_EQ(MainMenuManager::instance->CoinTxt->text, std::to_string(before + 10));  // the top bar

    // The used button can still be tapped, but it pays nothing more.
    ASSERT_TRUE(Tap("CoinBtn"));
    Frames(70);
    EXPECT_EQ(Profile().Coin, before + 10);
    EXPECT_EQ(LeaderboardManager::CoinsDue(Profile().XP, Profile().RewardedXP), 0);
}

TEST_F(LeaderboardTest, ATabWaitsForItsTableIsBuiltOnceAndTheFriendsTabShowsThePlayerAlone) {
    SetProfile(42, 0);
    ShowLeaderboard();
    bv::Node& global = *Screen().GlobalParent;
    bv::Node& friends = *Screen().FriendParent;
    // Nothing has arrived: every tab keeps the designer's podium, its places open.
    EXPECT_EQ(Podium(global).front(), (Row{"Place1", "", "", "1"}));
    EXPECT_TRUE(Vacant(global, 0));
    // One child means the podium stands alone, with no rows under it.
    EXPECT_EQ(global.Children().size(), 1u);
    EXPECT_EQ(Podium(friends).front(), (Row{"Place1", "", "", "1"}));

    // The table arrives while the page is open; the tab has to pick it up by itself within two
    // frames, without being shown again.
    Game().GlobalLeaderboard = MakeTable({{"a", 80}, {"b", 70}, {"c", 60}, {"d", 50}});
    Frames(2);
    EXPECT_EQ(Rows(global),
              (std::vector<Row>{{"MyScoreCard", "Me", "42", "5"}, {"ScoreCard", "Player d", "50", "4"}}));
    EXPECT_FALSE(Vacant(global, 0));
    EXPECT_EQ(friends.Children().size(), 1u);  // still waiting for the country table
    EXPECT_TRUE(Vacant(friends, 0));

    // The friends tab waits for this table but takes none of its entries: "a" with 80 XP would
    // stand above the player's 42, yet the player is first and alone.
    Game().CountryLeaderboard = MakeTable({{"a", 80}});
    Frames(2);
    EXPECT_EQ(
        Podium(friends),
        (std::vector<Row>{{"Place1", "Me", "42", "1"}, {"Place2", "", "", "2"}, {"Place3", "", "", "3"}}));
    EXPECT_TRUE(Highlighted(friends, 0));
    // The places nobody fills show an open seat, not an empty entry.
    EXPECT_FALSE(Vacant(friends, 0));
    EXPECT_TRUE(Vacant(friends, 1));
    EXPECT_TRUE(Vacant(friends, 2));
    EXPECT_EQ(friends.Children().size(), 1u);
    // The friends table is given the player's entry too, although nothing was downloaded for it.
    EXPECT_TRUE(Game().FriendsLeaderboard.count(kMe));

    // A later showing leaves a built tab as it is, but fills a row-less one again.
    Game().GlobalLeaderboard = MakeTable({{"x", 999}});
    // The new XP tells the two cases apart. The global tab has rows, so it keeps "Player a" and
    // ignores the 999 XP entry; the friends tab has just its podium, so it is filled again and
    // shows 43.
    SetProfile(43, 0);
    ShowHome();
    ShowLeaderboard();
    // Still the two rows of the first build: a second showing adds no duplicates.
    EXPECT_EQ(Rows(global).size(), 2u);
    EXPECT_EQ(Podium(global).front().name, "Player a");
    EXPECT_EQ(Podium(friends).front(), (Row{"Place1", "Me", "43", "1"}));
}

TEST_F(LeaderboardTest, EachShowingSelectsTheGlobalTabAndTheTabButtonsSwitchPages) {
    ShowLeaderboard();
    // Six flags: first whether the global, country and friends pages are visible, then whether the
    // button of each is marked as selected. Exactly one page and its own button should be on at a
    // time.
    auto shown = [&] {
        std::vector<bool> states;
        for (const char* name : {"GlobalTab", "CountryTab", "FriendsTab"})
            states.push_back(Visible(name));
        for (const char* name : {"GlobalTabBtn", "CountryTabBtn", "FriendsTabBtn"})
            states.push_back(engine->Find(name)->Find("Selected")->ActiveSelf());
        return states;
    };
    EXPECT_EQ(shown(), (std::vector<bool>{true, false, false, true, false, false}));
    ASSERT_TRUE(Tap("FriendsTabBtn"));
    EXPECT_EQ(Screen().ActiveTab, 2);
    EXPECT_EQ(shown(), (std::vector<bool>{false, false, true, false, false, true}));
    ASSERT_TRUE(Tap("CountryTabBtn"));
    EXPECT_EQ(shown(), (std::vector<bool>{false, true, false, false, true, false}));

    ShowHome();
    ShowLeaderboard();
    // The country tab was open when the page was left, so tab 0 here comes from the new showing
    // and not from a remembered choice.
    EXPECT_EQ(Screen().ActiveTab, 0);
    EXPECT_EQ(shown(), (std::vector<bool>{true, false, false, true, false, false}));
}

TEST_F(LeaderboardTest, AKnownCountryCodeShowsItsFlagAndAnyOtherCodeLeavesTheFlagAlone) {
    // The card is made directly under the scene root, so SetupItem is tested without a table or an
    // open page.
    bv::Node* node = engine->Instantiate(Screen().ScoreCard, engine->SceneRoot());
    auto* item = node->Get<LeaderboardItem>();
    // A valid code goes first, so that the refused codes below have a picture they could wrongly
    // change.
    item->SetupItem("Ana", "12", "4", "FR", 0);
    EXPECT_EQ(item->Country->pictureName, "flags/FR");
    // Some of these contain the path of a flag that exists under another form, such as "flags/DE";
    // a code has to match as a plain country code, not as a piece of a path.
    for (const char* code : {"", "XQ", "../flags/DE", "flags/DE", "D E"}) {
        item->SetupItem("Ana", "12", "4", code, 0);
        EXPECT_EQ(item->Country->pictureName, "flags/FR") << code;
    }
    EXPECT_EQ(item->Name->text, "Ana");
    EXPECT_EQ(item->Score->text, "12");
    EXPECT_EQ(item->Rank->text, "4");
}

}  // namespace

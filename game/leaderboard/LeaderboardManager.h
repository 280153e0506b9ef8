#pragma once
// The leaderboard screen: three tabs (0 global, 1 country, 2 friends), each a podium for the first
// three places and a scrolling list of rows under it, built from the tables on GameManager.
//
// Each time the screen is shown (OnEnable): tab 0 is selected; at the next frame every list is
// laid out again and scrolled to its top; a table whose download flag is false is asked for
// (ProfileManager::LoadGlobalLeaderboard / LoadCountryLeaderboard); and the build task waits,
// testing once per frame, until GlobalLeaderboard holds an entry and builds the global tab, then
// the same for CountryLeaderboard, then builds the friends tab from a fresh empty
// FriendsLeaderboard. A table that never arrives leaves the task waiting; hiding the screen ends it
// (the next showing starts again).
//
// Building a tab: a list container that holds more than its podium was built before and is left
// as it is. Otherwise the player's entry (under GameManager.PlayerId) takes the profile's XP, Name,
// ProfileLink and CountryCode, or GameManager.Leaderboard is added when the table lacks it; the
// entries are ranked by XP, highest first, equal XP keeping the table's order with an added player
// last; ranks are 1, 2, 3 ... and never shared. The first three fill the podium places, every
// other entry gets a row (ScoreCard, MyScoreCard for the player), and the player's row stands
// directly under the podium. A player on the podium has no row of their own, except on the global
// tab, which then adds one (ranked with the player's place) so its coin claim has a place. The global tab's
// player row is MyScoreCardWithCoin when CoinsDue(XP, RewardedXP) is 1 or more.
//
// Rows are instances of the named templates; they live in their container for the life of the
// screen object. The tables are modified in place (the player's entry is put in). Main thread only.
#include <map>
#include <string>
#include <vector>

#include "engine/Behaviour.h"
#include "engine/Node.h"
#include "engine/Task.h"
#include "game/cloud/Leaderboard.h"

class LeaderboardItem;

class LeaderboardManager : public bv::Behaviour {
  public:
    using Table = std::map<std::string, ::Leaderboard>;

    static constexpr int GlobalTab = 0, CountryTab = 1, FriendsTab = 2;
    static constexpr float RowSpacing = 14;

    int ActiveTab = 0;
    // The tab buttons in tab order; the first child of each is its selected look.
    std::vector<bv::Ref<bv::Node>> Tabs;
    // The tab pages, in the same order.
    std::vector<bv::Ref<bv::Node>> Content;
    // Row templates (resource names of prefabs holding a LeaderboardItem).
    std::string ScoreCard = "Leaderboard/ScoreCard";
    std::string MyScoreCard = "Leaderboard/MyScoreCard";
    std::string MyScoreCardWithCoin = "Leaderboard/MyScoreCardWithCoin";
    // The list container of each tab; at build time its only child is the podium, whose items
    // are the places 1, 2, 3 in child order.
    bv::Ref<bv::Node> GlobalParent, CountryParent, FriendParent;
    // The coin counter of the top bar, where claimed coins fly; and the canvas they fly over.
    bv::Ref<bv::Node> CoinIcon;
    bv::Ref<bv::Node> canvas;

    void SetTab(int index);
    void SetupGlobalTab(Table& table);
    void SetupCountryTab(Table& table);
    void SetupFriendsTab(Table& table);

    // Coins due on the global tab for the profile's XP and the XP at the last claim: 10 from 100
    // XP while nothing was claimed at 100; from 250 XP, 25 for each milestone 250, 500, 750 ...
    // below XP, counted up to the first milestone already reached at the last claim.
    static int CoinsDue(int xp, int rewardedXp);

    // Stacks the container's active children from its top, RowSpacing apart, and sizes it to them.
    static void LayOutList(bv::Node& container);

    void OnEnable() override;
    void OnDisable() override;

  private:
    void SetupTab(bv::Node* container, Table& table, bool withCoins);
    LeaderboardItem* AddRow(const std::string& templateName, bv::Node& container);
    bv::Task ResetScrolls();
    bv::Task BuildTabs();
};

#pragma once
// The leaderboard screen's look: the row templates and the screen inside the main menu's
// leaderboard page.
//
// Templates (prefabs holding a LeaderboardItem): "Leaderboard/ScoreCard" (another player's row:
// rank disc, flag, name, XP), "Leaderboard/MyScoreCard" (the player's row, in the accent colour,
// ranked like every row and tagged "YOU") and "Leaderboard/MyScoreCardWithCoin" (the same with the claim
// button "CoinBtn", handler OnClaim, showing the coins in "ClaimCoinTxt", so the top bar's
// "CoinTxt" keeps its name to itself).
//
// The screen, under `content` (the page's panel, 940 x 1080), with LeaderboardManager on it: the
// tab buttons "GlobalTabBtn", "CountryTabBtn", "FriendsTabBtn" (SetTab(0) .. SetTab(2); the first
// child "Selected" is the selected look), and the pages "GlobalTab", "CountryTab", "FriendsTab",
// each a scroll view ("GlobalList" ...) over its list container ("GlobalParent", "CountryParent",
// "FriendParent") whose first child "Podium" holds "Place1", "Place2", "Place3" in that order
// (drawn 2-1-3); a place shows "Vacant" (an open seat) until an entry fills its "Occupied" look.
// Names too long for their row end in an ellipsis. Claimed coins fly to `coinIcon` over `canvas`. Main thread
// only.
namespace bv {
class Engine;
class Node;
}  // namespace bv

class LeaderboardManager;

namespace LeaderboardScreen {

void Register(bv::Engine& engine);
LeaderboardManager* Build(bv::Node& content, bv::Node& canvas, bv::Node* coinIcon);

}  // namespace LeaderboardScreen

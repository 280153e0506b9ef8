#pragma once
// One row of a leaderboard list or one place of its podium.
//
// The screen designer's templates set the display elements; the optional ones (Rank, CoinTxt and
// the claim button's pictures) may stay empty. LeaderboardManager fills an item with SetupItem
// once per build; the row then lives as long as its list.
//
// A player row with coins due carries a claim button that calls OnClaim. A claim pays the row's
// Coins at once (Player.Coin, Player.RewardedXP = Player.XP, saved through SavePlayer) and, when the
// row shows a coin text, four copies of its coin fly 1 s to the screen's coin counter first; when
// they arrive (or at once when the screen has no coin counter) the row shows itself used: CoinTxt
// reads the paid coins + 25, Coins = 0, the button and its coin take the used pictures, and the
// open main menu refreshes its counters. A claim while the coins are still flying is ignored, so a
// row never pays twice. Main thread only.
#include <string>

#include "engine/Behaviour.h"
#include "engine/Node.h"
#include "engine/UiComponents.h"

class LeaderboardManager;

class LeaderboardItem : public bv::Behaviour {
  public:
    static constexpr double CoinFlightSeconds = 1.0;
    static constexpr float CoinCopyOffset = 35;
    static constexpr float CoinCopyScale = 1.5f;
    // What the used claim button shows next to the coins it paid.
    static constexpr int UsedCoinTextBonus = 25;

    bv::Ref<bv::Text> Name, Score, Rank, CoinTxt;
    bv::Ref<bv::Image> Country;  // the flag
    bv::Ref<bv::Image> Coin;     // the claim button's coin, copied for the flight
    bv::Ref<bv::Image> CoinBtn, CoinIcon;
    // Optional: the mark a podium place wears while it holds the player.
    bv::Ref<bv::Node> Highlight;
    // Optional: how a podium place looks while no entry fills it (Vacant) and once one does
    // (Occupied); SetupItem hides the one and shows the other.
    bv::Ref<bv::Node> Vacant, Occupied;
    // Pictures of a used claim button (resource names).
    std::string DisabledBtn = "ui/button_grey";
    std::string DisabledCoin = "ui/coin";
    // The screen that made the row: where claimed coins fly to. Empty: no flight.
    bv::Ref<LeaderboardManager> manager;

    int Coins = 0;  // coins this row can pay; 0 when none

    // Name and Score take their texts, Rank too when the item has one, the place shows its
    // occupied look, the flag becomes
    // "flags/" + country when that picture exists (else the old one stays), Coins =
    // rewardedCoins, and CoinTxt shows them when there is one and they are 1 or more.
    void SetupItem(const std::string& name, const std::string& score, const std::string& rank,
                   const std::string& country, int rewardedCoins);
    void OnClaim();
    // The row after its coins arrived (see above).
    void UpdateState();

    bool Claiming() const { return claiming_; }

    // Whether a country code can name a flag picture: 1 to 8 ASCII letters, digits, '-' or '_'.
    // Codes come from downloaded tables, so anything else (a path, say) is refused.
    static bool IsFlagCode(const std::string& country);

  private:
    void StartCoinFlight();

    bool claiming_ = false;
};

#pragma once
// The player's profile: the game's central stored record. The same compact JSON text is kept
// in the preference store under "Player" and, per signed-in user, in the cloud profile
// database. Members are written in declaration order; absent texts are null. Reading starts
// from Player(0), so a member the text lacks keeps the value construction with 0 gives
// (40 coins, 3 diamonds, no power-ups).
#include <optional>
#include <string>

#include "engine/JsonRecord.h"

struct Player {
    explicit Player(int powerUpCount = 0)
        : Power_2X(powerUpCount),
          Power_Swap(powerUpCount),
          Power_Reveal(powerUpCount),
          Power_Eliminate(powerUpCount) {}

    int QuizPlayed = 0;  // position in the category rotation, not a count of games
    int XP = 0;          // +1 per correct answer
    int RewardedXP = 0;  // XP at the last leaderboard coin claim
    int Coin = 40;
    int Diamond = 3;
    int Star = 0;  // earned, not yet moved into the chest
    int ChestStar = 0;
    int ChestTarget = 0;  // 0 is taken as 20 by the chest
    int Power_2X;
    int Power_Swap;
    int Power_Reveal;
    int Power_Eliminate;
    int CM_State = 0;  // classic-mode progress track steps
    int RAT_HighScore = 0;
    int DailyReward = 0;
    int DailyRewardSlot = 0;
    std::optional<std::string> Name;
    std::optional<std::string> GuestName;
    std::optional<std::string> CountryCode;
    std::optional<std::string> FBID;
    std::optional<std::string> ProfileLink;
    std::optional<std::string> OneSignalId;
    int NoAds = 0;  // above 0: no banner and no interstitial
    // Set once the 30-coin social link gift was paid to this profile: it is paid once, on any
    // device. Absent from the text until then, so the profiles of other players keep their form.
    bv::WrittenWhenSet<bool> FBSignInGiftPaid;
};

BV_JSON_RECORD(Player, QuizPlayed, XP, RewardedXP, Coin, Diamond, Star, ChestStar, ChestTarget, Power_2X,
               Power_Swap, Power_Reveal, Power_Eliminate, CM_State, RAT_HighScore, DailyReward,
               DailyRewardSlot, Name, GuestName, CountryCode, FBID, ProfileLink, OneSignalId, NoAds,
               FBSignInGiftPaid)

#pragma once
// The once-a-day check of the login calendar, run by the main menu when its first network time
// of the app run has arrived (GameManager::ServerDateTime, Unix seconds UTC, > 0).
//
// "LastDailyReward" (preference, Unix seconds of network time) holds the last claim; a new player
// without it is taken to have claimed 86401 s (a day and a second) ago, which is stored. Then,
// comparing as date-times: more than two days since the last claim sets Player.DailyReward back
// to 1 (in memory; saved with the next profile save), and more than one day opens the daily
// rewards dialog ("Dialogs/DailyRewardsDialog" on the scene root) unless one is open already.
// Main thread only.
class DailyRewardCheck {
  public:
    static constexpr const char* LastClaimKey = "LastDailyReward";
    static constexpr int NewPlayerOffset = 86401;

    // True when the dialog was opened. Without a network time nothing happens.
    static bool Run();
};

#pragma once
// The persistent game state every screen reaches through GameManager::instance: the profile
// and its saving, the chosen mode and category, the questions of the running game, the
// per-mode constants, the last network time, the sign-in kind, the player's picture and the
// downloaded leaderboard tables. Created in the start-up scene; a later copy destroys itself
// on creation. Lives until the sign-out reset (ResetGame). Main thread only.
#include <map>
#include <string>
#include <vector>

#include "engine/Behaviour.h"
#include "engine/Picture.h"
#include "game/cloud/Leaderboard.h"
#include "game/cloud/ProfileManager.h"
#include "game/core/Enums.h"
#include "game/core/Player.h"
#include "game/quiz/QuizData.h"
#include "game/rewards/Mission.h"

class GameManager : public bv::Behaviour {
  public:
    static GameManager* instance;

    ::Player Player{3};
    ::Leaderboard Leaderboard;
    // The cloud synchronisation of the profile and the leaderboard tables below.
    ProfileManager Profile{*this};
    bool GlobalLeaderboardLoaded = false;
    bool CountryLeaderboardLoaded = false;
    bool FriendsLeaderboardLoaded = false;
    // A social sign-in linked its account: the main menu pays the link gift unless the profile
    // had it already (Player::FBSignInGiftPaid).
    bool FBSignInGift = false;
    // The profile is a first-run one that was never saved (no readable "Player" was stored):
    // the sign-in adopts the cloud profile whole. Cleared by SavePlayer.
    bool ProfileNeverSaved = false;
    DailyMissions Missions;
    bv::PicturePtr PassportSprite;

    const int ClassicModeQuestionsCnt = 10;
    const int ClassicModeSecondsCnt = 20;
    const int ChallangeModeSecondsCnt = 10;
    const int RaceAgainstTimeQuestionsCnt = 7;
    const int RATSecondsCnt = 45;
    const int ChallangeModeQuestionsCnt = 7;

    std::string SelectedCategory;
    GameType SelectedGameType = GameType::ClassicMode;
    std::vector<QuizData> TotalQuizData;
    std::vector<QuizData> SelectedQuizData;
    // The category rotation; every entry names a question bank "Category/<name>".
    const std::vector<std::string> QuizContinent{"Europe",       "Asia",         "Africa",
                                                 "NorthAmerica", "SouthAmerica", "Australia"};
    int ServerDateTime = 0;
    ::Auth auth = ::Auth::None;
    bv::PicturePtr PlayerPic;
    std::string PlayerId;
    std::map<std::string, ::Leaderboard> GlobalLeaderboard;
    std::map<std::string, ::Leaderboard> CountryLeaderboard;
    std::map<std::string, ::Leaderboard> FriendsLeaderboard;

    // Loads the stored profile, or builds a first-run one; fixes its names and country.
    void LoadProfile();
    // Stores the profile under "Player" and flushes the preference store.
    void SavePlayer();
    // Leaderboard = the profile's Name, XP, CountryCode and ProfileLink (also done by SavePlayer).
    void RebuildLeaderboardEntry();
    // Stores Missions as JSON under "Mission" and flushes the preference store.
    void SaveMission();
    // The day's four missions: the stored set while its device-clock date is today's (nothing is
    // written then); otherwise a fresh draw from the pool "Mission/Mission" (on a later day
    // without the ids of the old set; never two missions of one id), stored at once. Run once on
    // enable, after the profile.
    void LoadMissions();
    void SetGameType(GameType type) { SelectedGameType = type; }
    // Downloads the profile picture into PlayerPic; run as a task of the caller's screen.
    bv::Task SetImage();
    // The sign-out reset: every persistent manager goes and the start-up scene takes over.
    void ResetGame();

    // Fetches the network time (GetServerTime::GetNetworkTime; blocks this thread until a time
    // server answered or all failed) and stores it in ServerDateTime as Unix seconds (UTC).
    // No answer stores -2147483648, so ServerDateTime stays <= 0.
    void GETServerTime();

    // The device's country code ("US"), or empty without a locale.
    static std::string GetCountryCode();

    void Awake() override;
    void OnEnable() override;
    void OnDestroy() override;

  private:
    std::string GuestNameOfDevice() const;
};

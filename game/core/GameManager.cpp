/*
 * Owns the running game's saved state: it claims the single instance, loads the profile and then
 * the day's missions on enable, and writes both back as JSON through the preference store. Stored
 * text that cannot be read is copied aside and reported. The leaderboard entry is derived from the
 * profile and rebuilt after each load and save. The remaining methods read the device country,
 * download the profile picture, fetch network time and tear the game down on sign-out.
 */
#include "game/core/GameManager.h"

#include <algorithm>
#include <chrono>

#include "engine/Device.h"
#include "engine/DeviceClock.h"
#include "engine/Engine.h"
#include "engine/HttpClient.h"
#include "engine/Log.h"
#include "engine/Paths.h"
#include "engine/PreferenceStore.h"
#include "engine/Random.h"
#include "engine/Resources.h"
#include "engine/SingleInstance.h"
#include "engine/StorageHealth.h"
#include "game/cloud/FBConnection.h"
#include "game/cloud/JsonHelper.h"
#include "game/core/BaseManager.h"
#include "game/rewards/GetServerTime.h"

GameManager* GameManager::instance = nullptr;

namespace {
constexpr const char* kPlayerKey = "Player";
constexpr int kFirstRunPowerUps = 3;
constexpr const char* kMissionKey = "Mission";
constexpr const char* kMissionPool = "Mission/Mission";
constexpr std::size_t kMissionsPerDay = 4;

// The calendar day of a device-clock moment (local time read as UTC).
std::chrono::sys_days LocalDate(std::int32_t seconds) {
    // Floor, not truncation, so moments before 1970 also fall on their own day: 86399 gives day 0,
    // 86400 day 1 and -1 day -1.
    return std::chrono::floor<std::chrono::days>(UnixTimeStampToDateTime(seconds));
}

bool Empty(const std::optional<std::string>& text) {
    return !text || text->empty();
}

// Keeps a stored text that could not be read (wholly or in part) in the data folder as
// "<key>.corrupt-<unix seconds>", and logs `problem` with where it went; the log says "kept as"
// only when the copy was written.
void KeepAside(const std::string& key, const std::string& text, const std::string& problem) {
    auto aside = bv::Paths::KeepCopyAside(bv::Paths::DataDir() / key, text);
    bv::Log::Error(problem + (aside.empty() ? "; no copy could be kept" : "; kept as " + aside.string()));
}
}  // namespace

void GameManager::Awake() {
    bv::ClaimSingleInstance(instance, this);
}

void GameManager::OnEnable() {
    // A copy that did not get the slot in Awake must not load, since LoadMissions can write a new
    // set to the store.
    if (instance != this)
        return;
    GlobalLeaderboard.clear();
    CountryLeaderboard.clear();
    LoadProfile();
    LoadMissions();
}

void GameManager::OnDestroy() {
    bv::ReleaseSingleInstance(instance, this);
}

std::string GameManager::GuestNameOfDevice() const {
    return "Guest" + bv::Device::UniqueIdentifier().substr(0, 6);
}

void GameManager::LoadProfile() {
    auto& prefs = bv::PreferenceStore::Current();
    // Start from the first-run profile, so a missing or unreadable text leaves valid values: 3 of
    // each power-up, 40 coins and 3 diamonds.
    Player = ::Player(kFirstRunPowerUps);
    ProfileNeverSaved = true;
    if (prefs.HasKey(kPlayerKey)) {
        std::string text = prefs.GetString(kPlayerKey);
        std::string error;
        bv::Json json = bv::ParseJsonText(text, error);
        std::vector<std::string> unread;
        std::optional<::Player> stored;
        // The text passes two gates: it must parse as JSON, then salvage as a record; unread
        // collects a reason for each member that failed.
        if (!json.is_discarded())
            stored = bv::FromJsonSalvaging(json, ::Player(kFirstRunPowerUps), unread);
        if (stored) {
            // One mistyped member costs only itself: it takes its first-run value.
            Player = *stored;
            // Even a partly read profile counts as saved, so the sign-in will not adopt the cloud
            // one whole over it.
            ProfileNeverSaved = false;
            if (!unread.empty()) {
                std::string reasons;
                for (const auto& reason : unread)
                    reasons += (reasons.empty() ? "" : "; ") + reason;
                KeepAside(kPlayerKey, text, "Stored profile members could not be read (" + reasons + ")");
                // The part of a reason before its first colon is reported as the member; without a
                // colon, find returns npos and the whole reason is used.
                for (const auto& reason : unread)
                    bv::StorageHealth::ReportUnreadable("the profile member " +
                                                        reason.substr(0, reason.find(':')));
            }
        } else {
            KeepAside(kPlayerKey, text,
                      "Stored profile could not be read (" + (error.empty() ? "not a JSON object" : error) +
                          "); starting with a new profile");
            bv::StorageHealth::ReportUnreadable("the profile");
        }
    }

    // The country follows the device on every load, replacing the stored code; US stands in when
    // the device gives none.
    std::string country = GetCountryCode();
    Player.CountryCode = country.empty() ? "US" : country;
    if (Empty(Player.Name))
        Player.Name = GuestNameOfDevice();
    // A name containing "Guest" is reused as the guest name, so Guest1a2b3c stays the same; any
    // other name gets a guest name built from the device identifier.
    if (Empty(Player.GuestName))
        Player.GuestName =
            Player.Name->find("Guest") != std::string::npos ? *Player.Name : GuestNameOfDevice();
    RebuildLeaderboardEntry();
}

void GameManager::SavePlayer() {
    std::string text = bv::ToJsonText(Player);
    auto& prefs = bv::PreferenceStore::Current();
    prefs.SetString(kPlayerKey, text);
    ProfileNeverSaved = false;
    RebuildLeaderboardEntry();
    prefs.Flush();
    bv::Log::Info(text);
}

void GameManager::SaveMission() {
    auto& prefs = bv::PreferenceStore::Current();
    prefs.SetString("Mission", bv::ToJsonText(Missions));
    prefs.Flush();
}

// Reads the stored set, then the pool, and decides between them: the same calendar date keeps the
// stored set, otherwise a new one is drawn and saved.
void GameManager::LoadMissions() {
    auto& prefs = bv::PreferenceStore::Current();
    DailyMissions current;
    if (prefs.HasKey(kMissionKey)) {
        std::string error;
        std::string text = prefs.GetString(kMissionKey);
        if (auto stored = bv::FromJsonText<DailyMissions>(text, error)) {
            current = std::move(*stored);
        } else {
            KeepAside(kMissionKey, text,
                      "Stored missions could not be read (" + error + "); drawing a new set");
            bv::StorageHealth::ReportUnreadable("the day's missions");
        }
    }

    std::optional<DailyMissions> pool;
    if (auto text = bv::Resources::LoadText(kMissionPool)) {
        std::string error;
        pool = bv::FromJsonText<DailyMissions>(JsonHelper::fixJson(*text), error);
        if (!pool)
            bv::Log::Error(std::string("Mission pool ") + kMissionPool + " could not be read: " + error);
    }
    if (!pool) {
        // Without a pool no new set can be drawn; the stored one stays as it is, unsaved.
        Missions = std::move(current);
        return;
    }

    const std::int32_t now =
        DateTimeToUnixTimestamp(DateTime(std::chrono::seconds(bv::DeviceClock::NowSeconds())));
    // A day of 0 or less skips both the date check and the removal of old ids.
    if (current.day > 0) {
        if (LocalDate(current.day) == LocalDate(now)) {
            Missions = std::move(current);
            return;
        }
        // A new day never repeats the old day's ids.
        std::erase_if(pool->Items, [&](const Mission& candidate) {
            return std::any_of(current.Items.begin(), current.Items.end(),
                               [&](const Mission& old) { return old.id == candidate.id; });
        });
    }
    // The shuffle makes the walk below a random draw: it takes the first four distinct ids in
    // order.
    bv::Random::Shuffle(pool->Items);
    // A claim finds its mission by id, so a day holds each id once: later copies are passed over.
    std::vector<Mission> day;
    for (Mission& candidate : pool->Items) {
        if (day.size() == kMissionsPerDay)
            break;
        if (std::none_of(day.begin(), day.end(), [&](const Mission& m) { return m.id == candidate.id; }))
            day.push_back(std::move(candidate));
    }
    // A short day is logged but still stored, so it stays in force until the date changes.
    if (day.size() < kMissionsPerDay)
        bv::Log::Error("Mission pool has only " + std::to_string(day.size()) +
                       " missions left for the day; it needs at least " + std::to_string(kMissionsPerDay) +
                       " of distinct ids");
    Missions = DailyMissions{now, false, std::move(day)};
    SaveMission();
}

void GameManager::RebuildLeaderboardEntry() {
    Leaderboard = ::Leaderboard{Player.Name, Player.XP, Player.CountryCode, Player.ProfileLink};
}

std::string GameManager::GetCountryCode() {
    auto locale = bv::Device::Locale();
    if (!locale) {
        bv::Log::Info("locale null");
        bv::Log::Info("Country Code : ");
        return {};
    }
    bv::Log::Info(locale->country);
    bv::Log::Info(locale->language);
    // The display configuration's locale is the same reading on this platform.
    auto display = bv::Device::Locale();
    bv::Log::Info(display->language + "-" + display->country);
    bv::Log::Info("Country Code : " + locale->country);
    return locale->country;
}

bv::Task GameManager::SetImage() {
    bv::Log::Info("ProfileLink : " + Player.ProfileLink.value_or(""));
    // A null or empty link ends the task with PlayerPic unchanged.
    if (Empty(Player.ProfileLink))
        co_return;
    auto request = bv::HttpClient::GetPicture(*Player.ProfileLink + "?width=512&height=512");
    // Shares the request with the task and is named before the wait, as lambdas with destructible
    // captures must be.
    auto done = [request] { return request->Done(); };
    co_await bv::Until(done);
    // A failed download keeps the picture the player had.
    if (request->Ok() && request->Picture()) {
        PlayerPic = request->Picture();
        bv::Log::Info("Profile picture " + std::to_string(PlayerPic->width) + "x" +
                      std::to_string(PlayerPic->height));
    } else {
        bv::Log::Error("Profile picture download failed: " + request->Error());
    }
}

// Signs out first, while FBConnection still exists, because DestroyAll removes it with the other
// managers. GameManager is not a BaseManager, so it is left standing and has to be destroyed
// separately.
void GameManager::ResetGame() {
    if (FBConnection::Instance && FBConnection::Instance->isSignedIn())
        FBConnection::Instance->SignOut();
    BaseManager::DestroyAll();
    // A scene loads at once, so this copy goes first: the start-up scene's own GameManager
    // must find the slot empty.
    auto& engine = bv::Engine::Current();
    instance = nullptr;
    // This destroys the object the method runs on, so what follows uses only the local engine
    // reference and no member.
    engine.DestroyImmediate(*GetNode());
    engine.LoadScene("00_Splash");
}

// Network time: the one clock the daily reward calendar trusts.
void GameManager::GETServerTime() {
    ServerDateTime = DateTimeToUnixTimestamp(GetServerTime::GetNetworkTime());
}

#pragma once
// Keeps the player's cloud copies in step with the local profile, over two databases of their
// own: the profile database ("/<userId>" holds the Player JSON) and the leaderboard database
// ("/<userId>" holds the Leaderboard entry JSON). Reached as GameManager::instance->Profile and
// lives with its GameManager; it holds no state besides that owner.
//
// Every operation is a request started and forgotten: it asks the database and applies the
// answer later, on the main thread, to its owner (the profile, the own entry, the downloaded
// tables and their flags). An answer that arrives after the owner was destroyed is dropped.
// Instance names: "profile" (Settings::ProfileDatabaseUrl) for the profile operations and the push
// ID lookup, "leader" (Settings::LeaderDatabaseUrl) for the entry sync and the country download,
// "leaderGlobal" (Settings::LeaderDatabaseUrl) for the global download.
//
// Failures are logged and the game carries on: a failed profile or entry read counts as an empty
// cloud copy (the local one is written over it); a failed global download starts the country
// download; a failed country download or push ID lookup is only logged. A cloud profile that
// cannot be read is kept aside in the data folder ("CloudPlayer.corrupt-<unix seconds>.json")
// before the local profile replaces it. A user ID holding "/" is refused (it would address
// another node). Main thread only.
#include <functional>
#include <string>

#include "engine/Object.h"
#include "game/core/Player.h"

class GameManager;

class ProfileManager {
  public:
    // How many entries each leaderboard download asks for (the last ones of its order).
    static constexpr size_t LeaderboardSize = 30;

    explicit ProfileManager(GameManager& owner) : owner_(owner) {}
    ProfileManager(const ProfileManager&) = delete;
    ProfileManager& operator=(const ProfileManager&) = delete;

    // PlayerId = id; reads the cloud profile, merges it into the local one when save is false
    // (at sign-in), and writes the local profile to "/<id>" in every case. The merged profile
    // reaches the local store at the next SavePlayer. Save points pass save = true: the cloud
    // profile is overwritten with the local one. A first-run profile that was never saved
    // (GameManager::ProfileNeverSaved) takes the cloud profile whole instead of merging, so a new
    // device never lowers what the cloud holds. `merged` runs once the cloud's answer was applied
    // (or the read failed, or was refused), on the main thread, while the owner lives.
    void SyncProfileData(const std::string& id, bool save, std::function<void()> merged = {});
    // PlayerId = id; a stored entry with more XP replaces GameManager.Leaderboard (nothing is
    // written); otherwise GameManager.Leaderboard is written to "/<id>". The only writer of the
    // leaderboard database.
    void SyncLeaderBoardData(const std::string& id);
    // The last LeaderboardSize entries by user ID into GlobalLeaderboard, then
    // GlobalLeaderboardLoaded = true. A download that finds no entry leaves table and flag as
    // they were, so the leaderboard screen asks again.
    void LoadGlobalLeaderboard();
    // The last LeaderboardSize entries whose "Country" is the profile's CountryCode into
    // CountryLeaderboard, then CountryLeaderboardLoaded = true (none found: as above).
    void LoadCountryLeaderboard();
    // Finds the push ID of the profile whose FBID is fbid (the last of several) and, when it is
    // not empty and the row still exists, calls friendRow->RetrievedOneSignalId(id).
    // FriendRow is a scene object (a bv::Object) with RetrievedOneSignalId(const std::string&).
    template <class FriendRow>
    void GetOneSignalIdOfPlayer(const std::string& fbid, FriendRow* friendRow) {
        bv::Ref<FriendRow> row(friendRow);
        LookUpOneSignalId(fbid, [row](const std::string& id) {
            if (FriendRow* target = row.Get())
                target->RetrievedOneSignalId(id);
        });
    }

    // The sign-in merge of a stored profile into the local one: QuizPlayed, XP, Coin, NoAds take
    // the larger value; CountryCode, Name, FBID, ProfileLink the stored one when the local one is
    // empty; OneSignalId likewise, but only while push notifications are on; the rest stays.
    // FBSignInGiftPaid is kept once either copy has it.
    static void MergeStoredProfile(Player& local, const Player& stored, bool pushEnabled);
    // The cloud profile taken whole by a first-run device: every counter, flag and text is the
    // stored one, except that the device's country stays, and its push ID stays unless it has
    // none (then the stored one, while push notifications are on) - a push ID names a device.
    static Player AdoptStoredProfile(const Player& local, const Player& stored, bool pushEnabled);
    // The signed-in account names the profile: its display name when it has one, and its photo
    // address (empty when it has none) as the picture.
    static void TakeAccountIdentity(Player& player, const std::string& displayName,
                                    const std::string& photoUrl);

  private:
    void LookUpOneSignalId(const std::string& fbid, std::function<void(const std::string&)> found);

    GameManager& owner_;
};

/*
 * Syncs the local profile and leaderboard entry with their cloud nodes and downloads the
 * leaderboard tables. The syncs share one pattern: check the user ID, read the node, let the
 * stored copy and the local one decide the outcome, then write the local state back unless the
 * stored leaderboard entry wins. Downloads turn a snapshot into typed entries and replace a table
 * only when some were found. The callbacks hold a bv::Ref to the GameManager and not a pointer to
 * this object, which lives inside it, so an answer that comes after its destruction changes
 * nothing.
 */
#include "game/cloud/ProfileManager.h"

#include <chrono>
#include <memory>
#include <optional>
#include <utility>

#include "engine/JsonRecord.h"
#include "engine/Log.h"
#include "engine/Paths.h"
#include "engine/Settings.h"
#include "game/core/GameManager.h"
#include "game/multiplayer/OneSignalManager.h"
#include "services/auth/AuthService.h"
#include "services/database/DatabaseReference.h"
#include "services/hub/ServiceHub.h"

namespace {

using bv::services::DatabaseError;
using bv::services::DatabaseReference;
using bv::services::DatabaseService;
using bv::services::DataSnapshot;

constexpr const char* kProfileInstance = "profile";
constexpr const char* kLeaderInstance = "leader";
constexpr const char* kLeaderGlobalInstance = "leaderGlobal";

// Absent and "" are treated alike, so the merge functions below fill a text in both cases.
bool Empty(const std::optional<std::string>& text) {
    return !text || text->empty();
}

// nullptr (logged) when the configured URL names no usable database.
std::shared_ptr<DatabaseService> Client(const char* instanceName, const std::string& url) {
    auto client = bv::services::ServiceHub::Current().Database(instanceName, url);
    if (!client)
        bv::Log::Error(std::string("No database client for \"") + instanceName + "\" (" + url + ")");
    return client;
}

// "/<id>" of a database: the id must be one path segment, or the write would land elsewhere.
std::optional<DatabaseReference> UserNode(const char* instanceName, const std::string& url,
                                          const std::string& id) {
    // An ID such as "a/b" would address node b below a, and an empty one names no user node at
    // all; both are refused before a client is even asked for.
    if (id.empty() || id.find('/') != std::string::npos) {
        bv::Log::Error("Refused user ID \"" + id + "\": it must be one path segment");
        return std::nullopt;
    }
    auto client = Client(instanceName, url);
    if (!client)
        return std::nullopt;
    return client->Root().Child(id);
}

std::string Status(const DatabaseError& error) {
    return std::string(error.canceled ? "Canceled" : "Faulted") + " (" + error.message + ")";
}

void Write(const DatabaseReference& node, const std::string& json) {
    // The path is copied into the callback for the log text, because the answer comes after this
    // function has returned. A failed write is logged and not repeated; the next sync writes the
    // state of that time.
    node.SetRawJsonValue(json, [path = node.Path()](const std::optional<DatabaseError>& error) {
        if (error)
            bv::Log::Error("Cloud write of /" + path + " failed: " + error->message);
    });
}

// The unreadable text goes to the data folder, so overwriting the cloud copy loses nothing.
void KeepCloudProfileAside(const std::string& id, const std::string& text, const std::string& reason) {
    auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    auto aside = bv::Paths::DataDir() / ("CloudPlayer.corrupt-" + std::to_string(seconds) + ".json");
    // The outcome changes only the log line. The caller goes on to overwrite the cloud copy in
    // both cases.
    if (bv::Paths::WriteFileAtomically(aside, text)) {
        bv::Log::Error("Cloud profile of " + id + " could not be read (" + reason + "); kept as " +
                       aside.string());
    } else {
        bv::Log::Error("Cloud profile of " + id + " could not be read (" + reason +
                       ") and could not be kept aside");
    }
}

// The entries of a downloaded table, in the order the database gave them. An entry that does
// not fit is left out (and logged) rather than losing the whole table.
template <class Record>
std::vector<std::pair<std::string, Record>> Entries(const std::string& what, const DataSnapshot& snapshot) {
    std::vector<std::pair<std::string, Record>> entries;
    // A missing or empty node is an ordinary empty table, so it is not logged as an error, unlike
    // text that is not an object.
    if (!snapshot.Exists() || snapshot.GetRawJsonValue().empty())
        return entries;
    // The last argument turns exceptions off: malformed text gives a discarded value, which fails
    // the is_object test below instead of throwing inside a database callback.
    bv::Json table = bv::Json::parse(snapshot.GetRawJsonValue(), nullptr, false);
    if (!table.is_object()) {
        bv::Log::Error(what + " is not a JSON object");
        return entries;
    }
    for (const auto& [key, value] : table.items()) {
        std::string error;
        if (auto record = bv::FromJson<Record>(value, error)) {
            entries.emplace_back(key, std::move(*record));
        } else {
            bv::Log::Error(what + ": entry " + key + " left out (" + error + ")");
        }
    }
    return entries;
}

// A downloaded board replaces the shown one only when it has entries (an empty one keeps the
// last board and leaves `loaded` as it was).
void StoreLeaderboard(const std::string& what, const DataSnapshot& snapshot,
                      std::map<std::string, ::Leaderboard>& board, bool& loaded) {
    bv::Log::Info(snapshot.GetRawJsonValue());
    auto entries = Entries<::Leaderboard>(what, snapshot);
    if (entries.empty()) {
        bv::Log::Info(what + " has no entries yet");
        return;
    }
    // The table is replaced as a whole, so users missing from the new download disappear. The map
    // sorts by user ID, so the order of the entries does not survive here, and code that ranks by
    // XP has to sort for itself.
    board = {entries.begin(), entries.end()};
    loaded = true;
}

bool PushNotificationsOn() {
    // Counts as off while there is no push manager, so a stored push ID is not taken over in that
    // case.
    return OneSignalManager::instance && OneSignalManager::instance->isEnabled;
}

}  // namespace

void ProfileManager::MergeStoredProfile(Player& local, const Player& stored, bool pushEnabled) {
    // Each counter is compared on its own, so the result can mix both copies: local XP 120 and
    // Coin 10 with stored XP 90 and Coin 25 give XP 120 and Coin 25.
    local.QuizPlayed = std::max(local.QuizPlayed, stored.QuizPlayed);
    local.XP = std::max(local.XP, stored.XP);
    local.Coin = std::max(local.Coin, stored.Coin);
    local.NoAds = std::max(local.NoAds, stored.NoAds);
    for (auto member : {&Player::CountryCode, &Player::Name, &Player::FBID, &Player::ProfileLink}) {
        if (Empty(local.*member))
            local.*member = stored.*member;
    }
    if (Empty(local.OneSignalId) && pushEnabled)
        local.OneSignalId = stored.OneSignalId;
    // The flag is only ever raised: a stored false or a missing value leaves a local true in
    // place.
    if (stored.FBSignInGiftPaid.value_or(false))
        local.FBSignInGiftPaid = true;
}

Player ProfileManager::AdoptStoredProfile(const Player& local, const Player& stored, bool pushEnabled) {
    Player adopted = stored;
    if (!Empty(local.CountryCode))
        adopted.CountryCode = local.CountryCode;
    // Here the stored text wins and the local one only fills a gap, the reverse of
    // MergeStoredProfile, where the local text wins.
    for (auto member : {&Player::Name, &Player::GuestName})
        if (Empty(adopted.*member))
            adopted.*member = local.*member;
    // The device's ID is assigned even when it is empty, which first removes the stored one. With
    // no local ID and push notifications off, the adopted profile therefore ends up without a push
    // ID.
    adopted.OneSignalId = local.OneSignalId;
    if (Empty(adopted.OneSignalId) && pushEnabled)
        adopted.OneSignalId = stored.OneSignalId;
    return adopted;
}

void ProfileManager::TakeAccountIdentity(Player& player, const std::string& displayName,
                                         const std::string& photoUrl) {
    if (!displayName.empty())
        player.Name = displayName;
    // Unlike the name, the picture is assigned without a test, so an account without a photo
    // clears the address the profile had.
    player.ProfileLink = photoUrl;
}

void ProfileManager::SyncProfileData(const std::string& id, bool save, std::function<void()> merged) {
    owner_.PlayerId = id;
    auto node = UserNode(kProfileInstance, bv::Settings::ProfileDatabaseUrl.Get(), id);
    if (!node) {
        // merged also runs when the ID is refused or there is no database, so a caller that waits
        // for it can go on.
        if (merged)
            merged();
        return;
    }
    bv::Ref<GameManager> owner(&owner_);
    // Everything the callback needs is captured by value, since this function has returned by the
    // time the answer arrives. The profile is read through game at that moment, so changes made
    // during the request are included.
    node->GetValue([owner, node = *node, id, save, merged = std::move(merged)](
                       const DataSnapshot& snapshot, const std::optional<DatabaseError>& error) {
        GameManager* game = owner.Get();
        // The one way out that does not call merged: with the owner gone there is no profile left
        // to go on with.
        if (!game)
            return;
        if (error) {
            bv::Log::Error("Cloud profile read " + Status(*error));
            Write(node, bv::ToJsonText(game->Player));
            if (merged)
                merged();
            return;
        }
        bv::Log::Info(bv::ToJsonText(game->Player));
        bv::Log::Info(snapshot.GetRawJsonValue());
        if (snapshot.Exists() && !snapshot.GetRawJsonValue().empty()) {
            std::string readError;
            // The stored text is parsed even when save is true, though its values are not used
            // then. This is how an unreadable cloud profile gets set aside before the write below
            // replaces it.
            auto stored = bv::FromJsonText<Player>(snapshot.GetRawJsonValue(), readError);
            if (!stored) {
                KeepCloudProfileAside(id, snapshot.GetRawJsonValue(), readError);
            } else if (!save && game->ProfileNeverSaved) {
                // The order of the next steps matters: adoption brings in the stored name and
                // picture, the account's own then go on top, and the leaderboard entry is rebuilt
                // last so that it matches the finished profile.
                game->Player = AdoptStoredProfile(game->Player, *stored, PushNotificationsOn());
                // The account names the profile only if its uid is the ID being synced; another
                // account signed in by now must not put its name and photo on this one.
                if (auto account = bv::services::ServiceHub::Current().Auth().CurrentUser();
                    account && account->uid == id)
                    TakeAccountIdentity(game->Player, account->displayName, account->photoUrl);
                game->RebuildLeaderboardEntry();
                bv::Log::Info("Cloud profile adopted by a new device");
            } else if (!save) {
                MergeStoredProfile(game->Player, *stored, PushNotificationsOn());
            }
        } else {
            bv::Log::Info("Saving");
        }
        // All cases without a read error meet here, so the cloud gets the adopted, merged or plain
        // local profile. merged runs once this write has been started, not once it is confirmed.
        Write(node, bv::ToJsonText(game->Player));
        if (merged)
            merged();
    });
}

void ProfileManager::SyncLeaderBoardData(const std::string& id) {
    owner_.PlayerId = id;
    auto node = UserNode(kLeaderInstance, bv::Settings::LeaderDatabaseUrl.Get(), id);
    if (!node)
        return;
    bv::Ref<GameManager> owner(&owner_);
    node->GetValue([owner, node = *node](const DataSnapshot& snapshot,
                                         const std::optional<DatabaseError>& error) {
        GameManager* game = owner.Get();
        if (!game)
            return;
        if (error) {
            bv::Log::Error("Cloud leaderboard entry read " + Status(*error));
            // The profile's read error is handled the same way: without a readable copy to compare
            // with, the local entry is written.
            Write(node, bv::ToJsonText(game->Leaderboard));
            return;
        }
        bv::Log::Info(bv::ToJsonText(game->Leaderboard));
        bv::Log::Info(snapshot.GetRawJsonValue());
        if (snapshot.Exists() && !snapshot.GetRawJsonValue().empty()) {
            std::string readError;
            auto stored = bv::FromJsonText<::Leaderboard>(snapshot.GetRawJsonValue(), readError);
            // Only a strictly larger stored XP wins. Stored 500 against local 300 replaces the
            // local entry and returns before the write; stored 300 against local 300 goes on and
            // writes the local one, which also carries over a changed name or country.
            if (stored && stored->XP > game->Leaderboard.XP) {
                game->Leaderboard = *stored;
                return;
            }
            // The entry is rebuilt from the profile at every save, so an unreadable one is replaced.
            if (!stored)
                bv::Log::Error("Cloud leaderboard entry could not be read (" + readError + "); replacing it");
        } else {
            bv::Log::Info("Saving");
        }
        Write(node, bv::ToJsonText(game->Leaderboard));
    });
}

void ProfileManager::LoadGlobalLeaderboard() {
    auto client = Client(kLeaderGlobalInstance, bv::Settings::LeaderDatabaseUrl.Get());
    if (!client) {
        bv::Log::Error("Global leaderboard download IsFaulted: True (no database)");
        // The country table is the fallback when there is no client here and when the download
        // fails below. A download that works but finds no entries does not start it.
        LoadCountryLeaderboard();
        return;
    }
    bv::Ref<GameManager> owner(&owner_);
    client->Root()
        .OrderByKey()
        .LimitToLast(LeaderboardSize)
        .GetValue([owner](const DataSnapshot& snapshot, const std::optional<DatabaseError>& error) {
            GameManager* game = owner.Get();
            if (!game)
                return;
            if (error) {
                bv::Log::Error("Global leaderboard download IsFaulted: True (" + error->message + ")");
                // Reached through game because the callback captures only the owner reference, not
                // this object.
                game->Profile.LoadCountryLeaderboard();
                return;
            }
            StoreLeaderboard("Global leaderboard", snapshot, game->GlobalLeaderboard,
                             game->GlobalLeaderboardLoaded);
        });
}

void ProfileManager::LoadCountryLeaderboard() {
    // The country is copied when the request starts; a later change of the profile's country
    // affects the next download, not this one.
    std::string country = owner_.Player.CountryCode.value_or("");
    bv::Log::Info(country);
    auto client = Client(kLeaderInstance, bv::Settings::LeaderDatabaseUrl.Get());
    if (!client)
        return;
    bv::Ref<GameManager> owner(&owner_);
    client->Root()
        .OrderByChild("Country")
        .EqualTo(country)
        .LimitToLast(LeaderboardSize)
        .GetValue([owner](const DataSnapshot& snapshot, const std::optional<DatabaseError>& error) {
            GameManager* game = owner.Get();
            if (!game)
                return;
            if (error) {
                bv::Log::Error("Country leaderboard download IsFaulted: True (" + error->message + ")");
                // The chain of fallbacks ends here: a failed country download starts nothing else,
                // and the last table and its flag stay as they were.
                return;
            }
            StoreLeaderboard("Country leaderboard", snapshot, game->CountryLeaderboard,
                             game->CountryLeaderboardLoaded);
        });
}

void ProfileManager::LookUpOneSignalId(const std::string& fbid,
                                       std::function<void(const std::string&)> found) {
    auto client = Client(kProfileInstance, bv::Settings::ProfileDatabaseUrl.Get());
    if (!client)
        return;
    client->Root().OrderByChild("FBID").EqualTo(fbid).GetValue(
        [found = std::move(found)](const DataSnapshot& snapshot, const std::optional<DatabaseError>& error) {
            if (error) {
                bv::Log::Error("Push ID lookup " + Status(*error));
                return;
            }
            bv::Log::Info(snapshot.GetRawJsonValue());
            std::string id;
            // Each pass overwrites id, so the last readable profile decides, even if it has no
            // push ID: "a" followed by an empty one leaves id empty and found is not called.
            // Entries has already left out rows that do not fit Player.
            for (const auto& [userId, profile] : Entries<Player>("Push ID lookup", snapshot))
                id = profile.OneSignalId.value_or("");
            // found runs only with a usable ID. A failed read, no match and an empty ID all end
            // without a call, so a caller must not wait for one.
            if (!id.empty())
                found(id);
        });
}

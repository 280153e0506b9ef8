#pragma once
// Where the social network keeps its accounts, friendships, login keys, friend requests and app
// requests: a SQLite file in the data folder (SqliteSocialStore) or PostgreSQL shared by several
// servers (PgSocialStore). Login keys are kept only as SHA-256 hashes. Not thread-safe:
// SocialBackend serialises access.
//
// A lookup that finds nothing answers nullopt (or nothing); whether the store failed instead is
// told by Failed().
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "backend/social/SocialTypes.h"

namespace bv::backend {

// Where an account comes from: made on this device (or through a server), the friends file, or
// given by someone else (tests, sign-ups of a server).
inline constexpr const char* kDeviceOrigin = "device";
inline constexpr const char* kFriendsFileOrigin = "friends-file";
inline constexpr const char* kElsewhereOrigin = "elsewhere";

struct StoredSocialAccount {
    SocialAccount account;
    std::string origin;
};

struct StoredAppRequest {
    std::string id;
    std::string sender;
    std::vector<std::string> recipients;
    std::string message;
    std::string title;
    std::string data;
    int64_t createdAt = 0;
};

// Everything a data folder's file holds, to move it into a shared store (accounts, friendships
// and app requests in the order they were made).
struct SocialRecords {
    struct Account {
        SocialAccount account;
        std::string origin;
        int64_t createdAt = 0;
    };
    struct Link {  // a login key's hash, or a friend request from `from` to `to`
        std::string from;
        std::string to;
        int64_t createdAt = 0;
    };
    std::vector<Account> accounts;
    std::vector<std::pair<std::string, std::string>> friendships;  // each direction
    std::vector<Link> loginKeys;                                   // from: the hash, to: the account
    std::vector<Link> friendRequests;
    std::vector<StoredAppRequest> appRequests;
};

class SocialStore {
  public:
    virtual ~SocialStore() = default;

    virtual std::optional<StoredSocialAccount> FindAccount(const std::string& id) = 0;
    // The accounts of these IDs that exist, in the order of the IDs.
    virtual std::vector<SocialAccount> FindAccounts(const std::vector<std::string>& ids) = 0;
    // The accounts of an origin, in creation order.
    virtual std::vector<SocialAccount> AccountsOf(const std::string& origin) = 0;
    // A new account; false when its ID is taken or the store failed. An empty name is replaced by
    // the first free "Player N" among the accounts of that origin (FirstFreePlayerName), chosen
    // and taken at once so two servers never hand out one name.
    virtual bool InsertAccount(SocialAccount* account, const std::string& origin, int64_t now) = 0;
    // Adds the account or updates its name and plays flag, unless it is a device's account.
    virtual bool UpsertAccount(const SocialAccount& account, const std::string& origin, int64_t now) = 0;

    // Both directions of a friendship; one already there is fine.
    virtual bool AddFriendship(const std::string& a, const std::string& b) = 0;
    // The friends of an account, in the order the friendships were made.
    virtual std::vector<std::string> FriendIds(const std::string& id) = 0;
    // `sender` asks `recipient`; once each asked the other they are friends (however the two
    // requests interleave, even through two servers at once). Whether they are friends now;
    // nullopt when the store failed.
    virtual std::optional<bool> RequestFriendship(const std::string& sender, const std::string& recipient,
                                                  int64_t now) = 0;

    virtual bool InsertLoginKey(const std::string& hash, const std::string& accountId, int64_t now) = 0;
    // The account the login key with this hash belongs to.
    virtual std::optional<std::string> LoginKeyAccount(const std::string& hash) = 0;

    virtual bool InsertAppRequest(const StoredAppRequest& request) = 0;
    // The app requests sent to an account, oldest first, each once.
    virtual std::vector<StoredAppRequest> AppRequestsTo(const std::string& recipient) = 0;

    // True when the last lookup failed because of the store rather than finding nothing.
    virtual bool Failed() const = 0;
};

}  // namespace bv::backend

#pragma once
// The embedded social network: accounts, friendships, generated portraits, access tokens and the
// graph service the game's social client reads.
//
// Logins answer an access token minted by the auth service's social issuer
// (AuthBackend::IssueAccessToken, 60 days), so the auth service accepts it as a "facebook"
// credential. Graph calls check the token's signature, audience and expiry.
//
// Graph paths (query values URL-encoded):
//   me, <id>                       ?fields=id,name,first_name,last_name (default id,name)
//   me/friends                     ?fields=...&limit=N (1..5000, default 25)&after=CURSOR
//       -> {"data":[...],"paging":{"cursors":{"before":..,"after":..},"next":..,"previous":..},
//           "summary":{"total_count":N}}; "next"/"previous" only when such a page exists, as full
//           addresses under the graph host. Only friends who play are listed.
//   <id>/picture                   ?width=W&height=H (1..1024, default 50) -> a PNG (no token)
// A portrait is a picture of the portraits folder chosen by the user ID (the same one every
// time), scaled to the size asked; with no such pictures, a drawn silhouette on a colour of the ID.
//
// Friends file: "<dataDir>/social-friends.json", read when the network opens. It gives this
// device's players friends without a server:
//   {"friends": [{"id": "100000000000001", "name": "Anna Berg", "first_name": "Anna", "plays": true}]}
// "id" (1 to 20 digits) and "name" are required; "first_name" defaults to the first word of the
// name, "plays" to true. Each entry becomes (or updates) an account that is a friend of every
// account created on this device. Entries that are not usable are logged and skipped; a file that
// is not JSON is logged and left untouched.
//
// Served to other devices (brainvoy-server), an account is reached through its login key: a secret
// handed once to the device that created the account, kept there, and stored here only as a
// SHA-256 hash. Two accounts become friends when each has asked for the other.
//
// The requests an account was sent are listed by the graph path me/apprequests:
//   {"data":[{"id","from":{"id","name"},"to":{"id","name"},"message","data","created_time"}]}
// oldest first.
//
// Store: social.sqlite in the data folder (Open), or PostgreSQL shared by several servers
// (OpenShared), where accounts, friendships and app requests made through one server are seen
// through every other; the friends file stays each server's own. A store that can't be asked
// gives an error marked unavailable (graph: 503, code 2). Thread-safe and synchronous.
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "backend/auth/AuthBackend.h"
#include "backend/social/SocialStore.h"
#include "backend/social/SocialTypes.h"

namespace bv::backend {

inline constexpr const char* kStoreUnavailable =
    "The social network cannot reach its accounts; try again later.";

struct SocialConfig {
    std::string dataDir;
    std::string graphHost;     // base address of the graph service, ending in "/"
    std::string portraitsDir;  // folder of PNG portraits (assets/DummyPics); may be empty
};

class SocialBackend {
  public:
    static std::shared_ptr<SocialBackend> Open(SocialConfig config, std::shared_ptr<AuthBackend> auth,
                                               std::string* error);
    // The accounts a social.sqlite of the data folder still holds (a server's from before it shared
    // them) are moved into PostgreSQL first and the file set aside (see SetAsideMovedFile); a file
    // that can't be read or moved refuses the start, so no phone's login key is lost.
    static std::shared_ptr<SocialBackend> OpenShared(const std::string& url, SocialConfig config,
                                                     std::shared_ptr<AuthBackend> auth, std::string* error);

    // The accounts created on this device (the login chooser's list), in creation order.
    std::vector<SocialAccount> DeviceAccounts();
    // A new account of this device; an empty name gives "Player N". Names: 1 to 40 bytes, no
    // control characters. A refusal says why in *status (unavailable when the store failed).
    std::optional<SocialAccount> CreateDeviceAccount(const std::string& name, Status* status);
    // An account of someone else (tests, a server's sign-ups).
    std::optional<SocialAccount> CreateAccount(const SocialAccount& account, std::string* error);
    Status AddFriendship(const std::string& a, const std::string& b);

    SocialLogin Login(const std::string& accountId, const std::vector<std::string>& permissions);
    // A new login key of an account (earlier keys stay good); empty for an unknown account or a
    // store failure. The key is a secret: never log it.
    std::string IssueLoginKey(const std::string& accountId);
    // Login of the account the key belongs to; an error for an unknown key.
    SocialLogin LoginWithKey(const std::string& loginKey, const std::vector<std::string>& permissions);
    // The token's user asks `to` for a friendship; it holds once `to` has asked back.
    // *friends tells whether the two are friends now.
    Status RequestFriendship(const std::string& accessToken, const std::string& to, bool* friends);
    // The token's user and expiry when the token is good.
    SocialLogin CheckToken(const std::string& accessToken);
    // pathAndQuery as in "me/friends?fields=id,name&limit=100".
    GraphResponse Graph(const std::string& pathAndQuery, const std::string& accessToken);

    // Friends who may receive a request: filter "app_users", "app_non_users" or "" (all).
    std::vector<SocialAccount> RequestCandidates(const std::string& accessToken, const std::string& filter,
                                                 Status* status);
    AppRequestResult SendAppRequest(const std::string& accessToken, const AppRequest& request);

    const SocialConfig& Config() const { return config_; }

  private:
    SocialBackend() = default;
    static std::shared_ptr<SocialBackend> Make(std::unique_ptr<SocialStore> store, SocialConfig config,
                                               std::shared_ptr<AuthBackend> auth, std::string* error);
    void ReadFriendsFile();
    std::optional<SocialAccount> FindAccount(const std::string& id);
    // nullopt when the store failed.
    std::optional<std::vector<SocialAccount>> Friends(const std::string& id);
    GraphResponse AppRequestsOf(const std::string& recipient);

    SocialConfig config_;
    std::shared_ptr<AuthBackend> auth_;
    std::mutex mutex_;
    std::unique_ptr<SocialStore> store_;
    std::vector<std::string> fileFriends_;  // IDs from the friends file, in its order
};

}  // namespace bv::backend

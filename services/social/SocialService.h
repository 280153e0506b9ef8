#pragma once
// The social network client, as the game sees it: initialisation, the logged-in state and access
// token, a quick login status check, an interactive login with read permissions, graph requests
// (GET), the app request dialog and log-out.
//
// Every result carries an error text (empty when none), a cancelled flag, a failed flag, the raw
// result text and the result as a dictionary. Every call is made on the main thread and every
// result arrives later on the main thread. Access tokens are secrets: never log them.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/JsonRecord.h"

namespace bv::services {

struct AccessToken {
    std::string tokenString;
    std::string userId;
    int64_t expirationTime = 0;  // seconds since 1970
    std::vector<std::string> permissions;
};

struct SocialResult {
    std::string error;  // empty when none
    bool cancelled = false;
    bool failed = false;
    std::string rawResult;
    Json resultDictionary = Json::object();
};

struct LoginResult : SocialResult {
    std::optional<AccessToken> accessToken;  // set on a successful login
};

// On success the dictionary holds "request" (the request's ID) and "to" (the recipients' IDs).
struct AppRequestParams {
    std::string message;
    std::vector<std::string> to;       // fixed recipients; empty lets the player choose
    std::vector<std::string> filters;  // "app_users", "app_non_users"; the first one counts
    std::vector<std::string> excludeIds;
    std::optional<int> maxRecipients;
    std::string data;
    std::string title;
};

using LoginCallback = std::function<void(const LoginResult& result)>;
using SocialCallback = std::function<void(const SocialResult& result)>;

class SocialService {
  public:
    virtual ~SocialService() = default;

    virtual bool IsInitialized() const = 0;
    // Restores the access token kept from an earlier login, then calls onInitComplete.
    virtual void Init(std::function<void()> onInitComplete) = 0;
    // Tells the network that the app was opened.
    virtual void ActivateApp() = 0;
    // A token is held and has not expired.
    virtual bool IsLoggedIn() const = 0;
    virtual std::optional<AccessToken> CurrentAccessToken() const = 0;

    // Quick, without any screen: success with the kept token when it is still good; otherwise
    // failed with no error (the caller then logs in interactively).
    virtual void GetLoginStatus(LoginCallback done) = 0;
    virtual void LogInWithReadPermissions(const std::vector<std::string>& permissions,
                                          LoginCallback done) = 0;
    // A GET of the graph service with the current token ("me/friends?fields=id,name&limit=100").
    virtual void Graph(const std::string& query, SocialCallback done) = 0;
    virtual void AppRequest(const AppRequestParams& params, SocialCallback done) = 0;
    virtual void LogOut() = 0;
};

}  // namespace bv::services

#pragma once
// Turns the session token a request carries into the "auth" object the security rules see
// ({"uid", "provider", "token": {"name", "social_id"}}), asking the authentication service once
// and remembering the answer for a short while so the database's requests do not queue on its
// store. A sign-out forgets the session at once (also one announced by another server, which names
// it by its hash). Entries are kept by the session's hash, never by the token. Thread-safe.
#include <chrono>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "backend/auth/AuthBackend.h"
#include "server/HttpTypes.h"

namespace bv::server {

class SessionCache {
  public:
    explicit SessionCache(std::shared_ptr<backend::AuthBackend> auth,
                          std::chrono::seconds lifetime = std::chrono::seconds(30));

    // nullopt for a token the service does not know (never issued, signed out, expired), and for one
    // it could not check because its store is unreachable: then *unavailable is set (when given), and
    // the caller answers 503, never that the session is bad.
    std::optional<nlohmann::json> Resolve(const std::string& token, bool* unavailable = nullptr);
    void Forget(const std::string& token);
    void ForgetSession(const std::string& sessionHash);
    // Forgets every session, so each is asked again (after sign-outs may have been missed).
    void Clear();

    // The token of a request: "Authorization: Bearer <token>", else the "auth" query member; "" when none.
    static std::string TokenOf(const HttpRequest& request);
    static nlohmann::json AuthObject(const backend::AuthUser& user);
    static nlohmann::json UserJson(const backend::AuthUser& user);

  private:
    struct Entry {
        nlohmann::json auth;
        std::chrono::steady_clock::time_point until;
    };
    std::shared_ptr<backend::AuthBackend> auth_;
    std::chrono::seconds lifetime_;
    std::shared_mutex mutex_;
    std::unordered_map<std::string, Entry> entries_;
};

}  // namespace bv::server

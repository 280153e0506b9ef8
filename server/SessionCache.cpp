/*
 * Answers whom a session token belongs to from a map of recent answers, and asks the
 * authentication backend only when the map holds no unexpired one. The token is hashed, looked up
 * under a shared lock and, on a miss, resolved with no lock held; a successful answer is then
 * stored under an exclusive lock. Forgetting by token hashes it the same way, so it reaches the
 * entry that the lookup stored.
 */
#include "server/SessionCache.h"

#include <mutex>

namespace bv::server {

using nlohmann::json;

SessionCache::SessionCache(std::shared_ptr<backend::AuthBackend> auth, std::chrono::seconds lifetime)
    : auth_(std::move(auth)), lifetime_(lifetime) {}

std::string SessionCache::TokenOf(const HttpRequest& request) {
    static const std::string kBearer = "Bearer ";
    // A case-sensitive prefix test. A matching header wins even with nothing after it: "Bearer "
    // gives "" and the query is not consulted.
    if (request.authorization.rfind(kBearer, 0) == 0)
        return request.authorization.substr(kBearer.size());
    auto it = request.query.find("auth");
    return it == request.query.end() ? std::string() : it->second;
}

json SessionCache::UserJson(const backend::AuthUser& user) {
    json providers = json::array();
    for (const auto& p : user.providers)
        providers.push_back({{"provider", p.provider}, {"subject", p.subject}});
    return {{"uid", user.uid},
            {"displayName", user.displayName},
            {"photoUrl", user.photoUrl},
            {"anonymous", user.anonymous},
            {"providers", providers}};
}

json SessionCache::AuthObject(const backend::AuthUser& user) {
    std::string provider = "anonymous";
    json token = {{"name", user.displayName}, {"social_id", nullptr}};
    // Facebook wins wherever it stands in the list, else the first provider does: {a, Facebook}
    // gives Facebook and its subject as social_id, {a, b} gives a and a null social_id.
    for (const auto& p : user.providers) {
        if (p.provider == backend::kFacebookProvider) {
            token["social_id"] = p.subject;
            provider = p.provider;
        } else if (provider == "anonymous") {
            provider = p.provider;
        }
    }
    return {{"uid", user.uid}, {"provider", provider}, {"token", token}};
}

std::optional<json> SessionCache::Resolve(const std::string& token, bool* unavailable) {
    auto now = std::chrono::steady_clock::now();
    const std::string key = backend::AuthBackend::SessionHash(token);
    {
        std::shared_lock lock(mutex_);
        auto it = entries_.find(key);
        if (it != entries_.end() && it->second.until > now)
            return it->second.auth;
    }
    // Called unlocked, so a slow store does not hold up lookups of cached sessions. Two
    // simultaneous misses may both ask.
    backend::AuthResult result = auth_->CurrentUser(token);
    if (unavailable)
        *unavailable = result.unavailable;
    // Failures are not stored, so the next request with this token asks again.
    if (!result.status.ok)
        return std::nullopt;
    json auth = AuthObject(result.user);
    std::unique_lock lock(mutex_);
    // Expired entries go as new ones come, so the map never outgrows the sessions in use.
    if (entries_.size() > 100000) {
        for (auto it = entries_.begin(); it != entries_.end();)
            it = it->second.until <= now ? entries_.erase(it) : std::next(it);
    }
    entries_[key] = {auth, now + lifetime_};
    return auth;
}

void SessionCache::Forget(const std::string& token) {
    ForgetSession(backend::AuthBackend::SessionHash(token));
}

void SessionCache::ForgetSession(const std::string& sessionHash) {
    std::unique_lock lock(mutex_);
    entries_.erase(sessionHash);
}

void SessionCache::Clear() {
    std::unique_lock lock(mutex_);
    entries_.clear();
}

}  // namespace bv::server

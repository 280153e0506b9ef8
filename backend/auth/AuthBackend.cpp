/*
 * Checks provider tokens and turns them into users and sessions kept in a UserStore. A sign-in
 * verifies the credential first, then takes mutex_, finds or creates the user, and adds a session
 * in the same transaction. The client gets the session token while the store gets only its hash,
 * so later calls hash the token again to find the user. After Open, store_ is used only with
 * mutex_ held; the private helpers that touch it expect the caller to hold the lock and must not
 * take it again, as std::mutex is not recursive.
 */
#include "backend/auth/AuthBackend.h"

#include <openssl/evp.h>

#include <chrono>
#include <filesystem>
#include <vector>

#include "backend/auth/PgUserStore.h"
#include "backend/auth/SqliteUserStore.h"
#include "backend/common/Base64Url.h"
#include "backend/common/SecureRandom.h"
#include "engine/Log.h"

namespace bv::backend {
namespace {

// 62 characters, used for user IDs and session tokens alike. Drawn evenly, 43 of them carry about
// 256 bits (43 x 5.954) and 28 about 167.
constexpr const char* kUidAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// The user and token stay empty and unavailable stays false; CurrentUser raises that flag itself
// when the store has failed.
AuthResult Refused(std::string message) {
    return {Status::Error(std::move(message)), {}, {}};
}

}  // namespace

// Returns null as soon as a key or the store can't be opened, so a backend that is handed out has
// both issuers and a store. The constructor is private, which rules out make_shared.
std::shared_ptr<AuthBackend> AuthBackend::Open(AuthConfig config, std::string* error) {
    std::shared_ptr<AuthBackend> auth(new AuthBackend());
    std::error_code ec;
    std::filesystem::create_directories(config.dataDir, ec);
    if (!config.signingKeyFile.empty()) {
        std::string key;
        if (!ReadSigningKey(config.signingKeyFile, key, error))
            return nullptr;
        // One key file serves both issuers; the issuer name passed along is what tells the two
        // derivations apart.
        auth->identity_ = TokenAuthority::Derived(key, kIdentityIssuer);
        auth->social_ = TokenAuthority::Derived(key, kSocialIssuer);
    } else {
        // A shared store without a shared key still shares sessions, because those are looked up
        // in the store and not verified with a key.
        if (!config.store.empty())
            Log::Info(
                "No signing key file is set: only servers sharing this data folder accept the "
                "credentials this one issues");
        auth->identity_ = TokenAuthority::Open(config.dataDir, kIdentityIssuer, error);
        auth->social_ = TokenAuthority::Open(config.dataDir, kSocialIssuer, error);
    }
    if (!auth->identity_ || !auth->social_)
        return nullptr;
    if (config.store.empty())
        auth->store_ = SqliteUserStore::Open(config.dataDir + "/auth.sqlite", error);
    else
        auth->store_ = PgUserStore::Open(config.store, error);
    if (!auth->store_)
        return nullptr;
    // Moved last, because the steps above still read the folder, key file and store from config.
    auth->config_ = std::move(config);
    return auth;
}

// The hash has no salt on purpose of lookup: the same token must give the same text each time,
// since the store finds a session by equality.
std::string AuthBackend::SessionHash(const std::string& sessionToken) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(sessionToken.data(), sessionToken.size(), digest, &length, EVP_sha256(), nullptr);
    return Base64UrlEncode(std::string_view(reinterpret_cast<const char*>(digest), length));
}

std::optional<bool> AuthBackend::HasSession(const std::string& sessionHash) {
    std::lock_guard lock(mutex_);
    // A missing row alone does not prove a sign-out, because a failed query looks the same.
    // Failed() separates the two, and the caller gets nullopt instead of false.
    bool found = store_->FindSessionUser(sessionHash).has_value();
    if (!found && store_->Failed())
        return std::nullopt;
    return found;
}

// Also called without mutex_ held, so a configured clock may be run by several threads at once.
int64_t AuthBackend::Now() const {
    if (config_.clock)
        return config_.clock();
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The provider selects both the issuer and the expected audience, so a token of one provider
// presented under the other's name is checked against the wrong issuer and ID. Reads nothing that
// changes after Open, and so runs before the lock is taken.
TokenCheck AuthBackend::Check(const Credential& credential) const {
    if (credential.provider == kGoogleProvider)
        return identity_->Verify(credential.token, config_.googleClientId, Now());
    if (credential.provider == kFacebookProvider)
        return social_->Verify(credential.token, config_.facebookAppId, Now());
    return {Status::Error("Unknown credential provider \"" + credential.provider + "\"."), {}};
}

// Runs inside the caller's transaction: the session counts only once the caller commits, and a
// caller that fails to commit must drop the returned token.
AuthResult AuthBackend::NewSession(AuthUser user) {
    std::string token = SecureRandomString(43, kUidAlphabet);
    if (token.empty() || !store_->InsertSession(SessionHash(token), user.uid, Now()))
        return Refused("The session could not be stored.");
    Log::Redact(token);
    return {Status::Ok(), std::move(user), std::move(token)};
}

std::optional<std::string> AuthBackend::SessionUser(const std::string& sessionToken) {
    if (sessionToken.empty())
        return std::nullopt;
    auto user = store_->FindSessionUser(SessionHash(sessionToken));
    if (user)
        Log::Redact(sessionToken);  // a session of this backend; an unknown text is no secret of ours
    return user;
}

// The user and its first session are written in one transaction. Otherwise a failure between them
// would leave an anonymous user that no token leads to.
AuthResult AuthBackend::SignInAnonymously() {
    std::lock_guard lock(mutex_);
    AuthUser user;
    user.uid = SecureRandomString(28, kUidAlphabet);
    user.anonymous = true;
    // An empty uid is caught before Begin runs, so neither failure here leaves a transaction to
    // roll back.
    if (user.uid.empty() || !store_->Begin())
        return Refused("The user could not be created.");
    if (!store_->InsertUser(user, Now())) {
        store_->Rollback();
        return Refused("The user could not be created.");
    }
    AuthResult result = NewSession(user);
    if (!result.status.ok || !store_->Commit()) {
        store_->Rollback();
        return Refused("The user could not be created.");
    }
    return result;
}

// The credential is verified before locking, so a refused one never holds up other calls. Any
// failed first try is repeated once, and the second result stands whatever it is.
AuthResult AuthBackend::SignInWithCredential(const Credential& credential) {
    TokenCheck check = Check(credential);
    if (!check.status.ok) {
        Log::Error("Sign-in refused: " + check.status.message);
        return Refused(check.status.message);
    }
    std::lock_guard lock(mutex_);
    // Servers sharing a store may create the same account's user at once; the one that lost the
    // race finds the winner's user on its second try.
    AuthResult result = SignInLinked(credential.provider, check.claims);
    return result.status.ok ? result : SignInLinked(credential.provider, check.claims);
}

// The name and photo in the claims are used only when the user is created; a returning user keeps
// the stored ones.
AuthResult AuthBackend::SignInLinked(const std::string& provider, const TokenClaims& claims) {
    if (!store_->Begin())
        return Refused("The sign-in could not be stored.");
    std::optional<AuthUser> user;
    if (auto uid = store_->FindLinkedUser(provider, claims.subject))
        user = store_->FindUser(*uid);
    if (!user) {
        user = AuthUser{};
        user->uid = SecureRandomString(28, kUidAlphabet);
        user->displayName = claims.name;
        user->photoUrl = claims.picture;
        user->anonymous = false;
        user->providers.push_back({provider, claims.subject});
        // If the link can't be inserted, the rollback also removes the user row written just
        // before it.
        if (user->uid.empty() || !store_->InsertUser(*user, Now()) ||
            !store_->InsertLink(user->uid, provider, claims.subject)) {
            store_->Rollback();
            return Refused("The user could not be created.");
        }
    }
    AuthResult result = NewSession(*user);
    if (!result.status.ok || !store_->Commit()) {
        store_->Rollback();
        return Refused("The sign-in could not be stored.");
    }
    return result;
}

// All refusals come before the first write, and the changes are made to a local copy of the user.
// The result carries no session token, because the client goes on using the one it has.
AuthResult AuthBackend::LinkWithCredential(const std::string& sessionToken, const Credential& credential) {
    TokenCheck check = Check(credential);
    if (!check.status.ok)
        return Refused(check.status.message);
    std::lock_guard lock(mutex_);
    auto uid = SessionUser(sessionToken);
    if (!uid)
        return Refused("No user is signed in.");
    if (!store_->Begin())
        return Refused("The link could not be stored.");
    auto abort = [&](std::string message) {
        store_->Rollback();
        return Refused(std::move(message));
    };
    std::optional<AuthUser> user = store_->FindUser(*uid);
    if (!user)
        return abort("No user is signed in.");
    // An account belongs to one user at most. The loop below adds the other half of the rule: a
    // user with one Google account can't add a second.
    if (auto owner = store_->FindLinkedUser(credential.provider, check.claims.subject)) {
        if (*owner != *uid)
            return abort("This credential is already associated with a different user account.");
        return abort("This credential is already linked to the user.");
    }
    for (const auto& link : user->providers)
        if (link.provider == credential.provider)
            return abort("The user is already linked to this provider.");

    user->providers.push_back({credential.provider, check.claims.subject});
    user->anonymous = false;
    // Only gaps are filled: an anonymous user takes both name and photo from the claims, while a
    // name already stored stays.
    if (user->displayName.empty())
        user->displayName = check.claims.name;
    if (user->photoUrl.empty())
        user->photoUrl = check.claims.picture;
    if (!store_->InsertLink(user->uid, credential.provider, check.claims.subject) ||
        !store_->UpdateUser(*user) || !store_->Commit())
        return abort("The link could not be stored.");
    return {Status::Ok(), std::move(*user), {}};
}

AuthResult AuthBackend::CurrentUser(const std::string& sessionToken) {
    std::lock_guard lock(mutex_);
    auto uid = SessionUser(sessionToken);
    auto user = uid ? store_->FindUser(*uid) : std::nullopt;
    // Reported apart from "not signed in", so that a store outage does not make the caller discard
    // a session that may still be good.
    if (!user && store_->Failed()) {
        AuthResult result = Refused("The session could not be checked: the account store is unavailable.");
        result.unavailable = true;
        return result;
    }
    if (!user)
        return Refused("No user is signed in.");
    return {Status::Ok(), std::move(*user), {}};
}

// An empty token counts as already signed out and succeeds without touching the store.
Status AuthBackend::SignOut(const std::string& sessionToken) {
    std::lock_guard lock(mutex_);
    if (sessionToken.empty())
        return Status::Ok();
    Log::Redact(sessionToken);
    if (!store_->DeleteSession(SessionHash(sessionToken)))
        return Status::Error("The sign-out could not be stored.");
    return Status::Ok();
}

// Uses the same issuer, audience and clock as Check, so the token fits a sign-in with the "google"
// provider until its lifetime ends.
std::string AuthBackend::IssueIdToken(const std::string& accountId, const std::string& displayName,
                                      const std::string& photoUrl, int64_t lifetimeSeconds) {
    return identity_->Issue(accountId, config_.googleClientId, Now(), lifetimeSeconds, displayName, photoUrl);
}

// The counterpart for "facebook"; the default lifetime is 60 x 24 x 3600 = 5184000 seconds, or 60
// days.
std::string AuthBackend::IssueAccessToken(const std::string& accountId, const std::string& name,
                                          const std::string& pictureUrl, int64_t lifetimeSeconds) {
    return social_->Issue(accountId, config_.facebookAppId, Now(), lifetimeSeconds, name, pictureUrl);
}

}  // namespace bv::backend

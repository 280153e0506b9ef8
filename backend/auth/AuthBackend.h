#pragma once
// The authentication service: users with IDs, display names, photo addresses and provider links.
//
// A sign-in (anonymous, or with a provider credential) answers the user and a new session token;
// the client keeps the token and names its session with it in the later calls (current user,
// link, sign-out), so the service holds no per-device state a network could not carry.
// Credentials are checked for signature, issuer, audience (the configured Google client ID for
// "google", the social app ID for "facebook") and expiry; a bad one is refused with a message.
// A credential that belongs to another user can't be linked, and then neither user changes.
//
// Users, links and session hashes are kept in auth.sqlite in the data folder, or in PostgreSQL
// when a store URL is given, so every server on that database accepts every session and a
// sign-out on one ends it on all. The issuers' keys come from the signing key file when one is
// set (servers sharing it accept each other's credentials), else from key files in the data
// folder (see TokenAuthority). Tokens are never logged. All calls are thread-safe and synchronous; they
// may block on disk for a few milliseconds.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "backend/auth/AuthTypes.h"
#include "backend/auth/TokenAuthority.h"
#include "backend/auth/UserStore.h"

namespace bv::backend {

struct AuthConfig {
    std::string dataDir;
    std::string googleClientId;       // audience of the identity provider's ID tokens
    std::string facebookAppId;        // audience of the social network's access tokens
    std::function<int64_t()> clock;   // seconds since 1970; system clock when empty
    std::string store = {};           // "" for auth.sqlite in dataDir, else a postgresql:// URL
    std::string signingKeyFile = {};  // "" for the issuers' key files in dataDir
};

class AuthBackend {
  public:
    static std::shared_ptr<AuthBackend> Open(AuthConfig config, std::string* error);

    AuthResult SignInAnonymously();
    // Signs in the user linked to the credential's account, creating that user on first use
    // (display name and photo from the token).
    AuthResult SignInWithCredential(const Credential& credential);
    // Links the credential's account to the session's user.
    AuthResult LinkWithCredential(const std::string& sessionToken, const Credential& credential);
    // The session's user, or an error when the session is unknown or signed out (or, marked
    // unavailable, when the store could not be asked).
    AuthResult CurrentUser(const std::string& sessionToken);
    Status SignOut(const std::string& sessionToken);
    // What names a session without being its secret: the SHA-256 of its token (base64url), as the
    // store keeps it and as a sign-out is announced to the other servers.
    static std::string SessionHash(const std::string& sessionToken);
    // Whether the session named by its hash is still signed in; nullopt when the store can't say.
    std::optional<bool> HasSession(const std::string& sessionHash);

    // Token issuing for the providers: an ID token of the identity provider (audience: the
    // Google client ID) and an access token of the social network (audience: the app ID).
    std::string IssueIdToken(const std::string& accountId, const std::string& displayName,
                             const std::string& photoUrl, int64_t lifetimeSeconds = 3600);
    std::string IssueAccessToken(const std::string& accountId, const std::string& name,
                                 const std::string& pictureUrl, int64_t lifetimeSeconds = 60 * 24 * 3600);
    const TokenAuthority& Identity() const { return *identity_; }
    const TokenAuthority& Social() const { return *social_; }
    const AuthConfig& Config() const { return config_; }
    int64_t Now() const;

  private:
    AuthBackend() = default;
    TokenCheck Check(const Credential& credential) const;
    AuthResult NewSession(AuthUser user);
    // One try of a credential sign-in, in one transaction of the store; mutex_ held.
    AuthResult SignInLinked(const std::string& provider, const TokenClaims& claims);
    std::optional<std::string> SessionUser(const std::string& sessionToken);

    AuthConfig config_;
    std::unique_ptr<TokenAuthority> identity_;
    std::unique_ptr<TokenAuthority> social_;
    std::mutex mutex_;
    std::unique_ptr<UserStore> store_;
};

}  // namespace bv::backend

#pragma once
// The identity provider: accounts with display names, interactive sign-in (the device names the
// account the player chose) and silent sign-in (the device shows the grant an earlier interactive
// sign-in gave it). Each sign-in answers an ID token minted by the auth service's identity issuer
// (AuthBackend::IssueIdToken), so the auth service accepts it as a "google" credential.
//
// The client ID a caller names must be the auth service's Google client ID (the OAuth web client
// ID setting); any other is a DeveloperError. Grants are stored only as SHA-256 hashes.
// Store: identity.sqlite in the data folder (Open), or PostgreSQL shared by several servers
// (OpenShared), where an account made through one server signs in through every other. A store
// that can't be asked answers NetworkError, never SignInRequired: the device keeps its grant.
// All calls are thread-safe and synchronous (they may block on disk for a few milliseconds).
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "backend/auth/AuthBackend.h"
#include "backend/identity/IdentityStore.h"
#include "backend/identity/IdentityTypes.h"

namespace bv::backend {

// Account photos: each account's photo is the address photoHost + account ID, painted on request
// (PaintPortrait with the pictures in portraitsDir). No photo host: the accounts have no photo.
struct IdentityPhotos {
    std::string photoHost;
    std::string portraitsDir;
};

class IdentityBackend {
  public:
    static std::shared_ptr<IdentityBackend> Open(const std::string& dataDir,
                                                 std::shared_ptr<AuthBackend> auth, std::string* error,
                                                 IdentityPhotos photos = {});
    // The accounts an identity.sqlite of dataDir still holds (a server's from before it shared
    // them) are moved into PostgreSQL first and the file set aside (see SetAsideMovedFile); a file
    // that can't be read or moved refuses the start, so no phone's grant is lost.
    static std::shared_ptr<IdentityBackend> OpenShared(const std::string& url, const std::string& dataDir,
                                                       std::shared_ptr<AuthBackend> auth, std::string* error,
                                                       IdentityPhotos photos = {});

    const IdentityPhotos& Photos() const { return photos_; }
    // The PNG photo of an account at width x height (each 1..1024); empty for an unknown account
    // or a size out of range.
    std::string Photo(const std::string& accountId, int width, int height);

    // Every account, in creation order.
    std::vector<IdentityAccount> ListAccounts();
    // A new account. An empty name gives "Player N" (the first N from the account count + 1 that
    // no account uses). Names are trimmed; 1 to 40 bytes, no control characters.
    IdentityAccountResult CreateAccount(const std::string& displayName);
    IdentitySignInResult SignIn(const std::string& accountId, const std::string& clientId);
    // SignInRequired when the grant is empty, unknown or revoked.
    IdentitySignInResult SignInSilently(const std::string& grant, const std::string& clientId);
    // Forgets a grant (sign-out of the device); unknown grants are fine.
    Status RevokeGrant(const std::string& grant);

  private:
    IdentityBackend() = default;
    static std::shared_ptr<IdentityBackend> Make(std::unique_ptr<IdentityStore> store,
                                                 std::shared_ptr<AuthBackend> auth, std::string* error,
                                                 IdentityPhotos photos);
    IdentitySignInResult Answer(const std::string& accountId, const std::string& clientId, bool newGrant);

    std::shared_ptr<AuthBackend> auth_;
    IdentityPhotos photos_;
    std::mutex mutex_;
    std::unique_ptr<IdentityStore> store_;
};

}  // namespace bv::backend

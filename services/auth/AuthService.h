#pragma once
// The client of the authentication service, as the game sees it: the current user, sign-in
// (anonymous or with a provider credential), linking a credential to the current user, sign-out
// and a state-changed event.
//
// Every call is made on the main thread and every result and event arrives later on the main
// thread. CurrentUser() changes only on the main thread, just before the state-changed listeners
// run and before the callback of the sign-in that caused it. A sign-in overtaken by a SignOut()
// reports a cancellation. Credentials hold secrets: they are never logged.
#include <functional>
#include <optional>
#include <string>

#include "backend/auth/AuthTypes.h"

namespace bv::services {

using AuthUser = backend::AuthUser;
using Credential = backend::Credential;

inline Credential GoogleCredential(std::string idToken) {
    return {backend::kGoogleProvider, std::move(idToken)};
}
inline Credential FacebookCredential(std::string accessToken) {
    return {backend::kFacebookProvider, std::move(accessToken)};
}

struct AuthError {
    std::string message;
    bool canceled = false;
};

using AuthCallback =
    std::function<void(const std::optional<AuthUser>& user, const std::optional<AuthError>& error)>;

class AuthService {
  public:
    virtual ~AuthService() = default;

    // Reports 0 when the service can be used, another status otherwise. The answer comes after a
    // user kept from an earlier run has been restored (CurrentUser() and the state-changed
    // listeners know of it), so a caller can tell "nobody is signed in" from "not known yet".
    virtual void CheckDependencies(std::function<void(int status)> done) = 0;
    virtual std::optional<AuthUser> CurrentUser() const = 0;
    virtual void SignInAnonymously(AuthCallback done) = 0;
    virtual void SignInWithCredential(const Credential& credential, AuthCallback done) = 0;
    // Fails (changing nobody) when no user is signed in or the credential belongs to another user.
    virtual void LinkWithCredential(const Credential& credential, AuthCallback done) = 0;
    // The current user is gone at once; state-changed listeners hear of it from the queue.
    virtual void SignOut() = 0;

    // Called after every change of the current user (sign-in, sign-out, a user restored at start).
    virtual int AddStateChangedListener(std::function<void()> listener) = 0;
    virtual void RemoveStateChangedListener(int id) = 0;
};

}  // namespace bv::services

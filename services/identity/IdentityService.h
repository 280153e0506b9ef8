#pragma once
// The OAuth sign-in client, as the game sees it: a configuration, an interactive sign-in (the
// provider's account chooser), a silent sign-in that reuses the account last chosen on this
// device, and sign-out. Each sign-in ends exactly once with a success (display name, ID token),
// a cancellation, or a failure with a status code and a message.
//
// Every call is made on the main thread and every result arrives later on the main thread.
// ID tokens are secrets: never log them.
#include <functional>
#include <string>

#include "backend/identity/IdentityTypes.h"

namespace bv::services {

using IdentityStatusCode = backend::IdentityStatusCode;
using backend::IdentityStatusName;

struct IdentityConfiguration {
    std::string webClientId;  // the OAuth web client ID the ID token is issued for
    bool requestIdToken = true;
    bool useGameSignIn = false;  // accepted for completeness; the embedded provider has no game sign-in
};

struct IdentityOutcome {
    enum class Kind { Success, Canceled, Failed };
    Kind kind = Kind::Failed;
    std::string displayName;  // Success
    std::string userId;       // Success: the account's ID at the provider
    std::string idToken;      // Success, when the configuration requests it
    IdentityStatusCode statusCode = IdentityStatusCode::Success;  // Failed (Canceled for Canceled)
    std::string message;                                          // Failed

    bool Succeeded() const { return kind == Kind::Success; }
    bool Canceled() const { return kind == Kind::Canceled; }
    bool Failed() const { return kind == Kind::Failed; }
};

using IdentityCallback = std::function<void(const IdentityOutcome& outcome)>;

class IdentityService {
  public:
    virtual ~IdentityService() = default;

    // Used by the sign-ins that start afterwards.
    virtual void Configure(const IdentityConfiguration& configuration) = 0;
    virtual void SignIn(IdentityCallback done) = 0;
    // Fails with SignInRequired when no account has signed in on this device (or it signed out).
    virtual void SignInSilently(IdentityCallback done) = 0;
    // Forgets this device's account: the next silent sign-in needs an interactive one first.
    virtual void SignOut() = 0;
};

}  // namespace bv::services

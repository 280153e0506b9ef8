#pragma once
// Plain data of the identity provider (the embedded stand-in for Google accounts): accounts,
// status codes and sign-in results. Travels unchanged over a network.
#include <cstdint>
#include <string>
#include <vector>

#include "backend/common/Status.h"

namespace bv::backend {

// The outcome code of an identity call; the numbers are those of the common OAuth client status
// codes, so logs read the same as on a phone.
enum class IdentityStatusCode : int {
    Success = 0,
    SignInRequired = 4,  // silent sign-in with no remembered account
    InvalidAccount = 5,  // unknown account, or a name that can't be used
    NetworkError = 7,
    InternalError = 8,    // the provider's store failed
    DeveloperError = 10,  // the client ID is not the one the provider serves
    Canceled = 16,
    SignInInProgress = 12502,  // a second interactive sign-in while the first is on screen
};

// "SignInRequired", "Canceled" ... ("Unknown" for any other number).
const char* IdentityStatusName(IdentityStatusCode code);

struct IdentityAccount {
    std::string accountId;  // 21 digits, never changes
    std::string displayName;
    int64_t lastSignInAt = 0;  // seconds since 1970; 0 before the first sign-in
};

struct IdentityAccountResult {
    IdentityStatusCode code = IdentityStatusCode::Success;
    std::string message;  // empty on success
    IdentityAccount account;
    bool Ok() const { return code == IdentityStatusCode::Success; }
};

// A sign-in's answer. idToken and grant are secrets: never log them.
struct IdentitySignInResult {
    IdentityStatusCode code = IdentityStatusCode::Success;
    std::string message;  // empty on success
    IdentityAccount account;
    std::string idToken;  // signed by the auth service's identity issuer, audience = the client ID
    // A long-lived secret the device keeps to sign in silently later (interactive sign-ins only).
    std::string grant;
    bool Ok() const { return code == IdentityStatusCode::Success; }
};

}  // namespace bv::backend

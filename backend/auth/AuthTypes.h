#pragma once
// Plain data of the authentication service: users, credentials and results.
#include <string>
#include <vector>

#include "backend/common/Status.h"

namespace bv::backend {

// Credential providers: "google" for the identity provider's ID tokens, "facebook" for the social
// network's access tokens.
inline constexpr const char* kGoogleProvider = "google";
inline constexpr const char* kFacebookProvider = "facebook";
// Issuers of the tokens of each provider (and the names of their key files in the data folder).
inline constexpr const char* kIdentityIssuer = "brainvoy-identity";
inline constexpr const char* kSocialIssuer = "brainvoy-social";

struct ProviderLink {
    std::string provider;  // kGoogleProvider or kFacebookProvider
    std::string subject;   // the account's ID at that provider
};

struct AuthUser {
    std::string uid;  // 28 characters, never changes
    std::string displayName;
    std::string photoUrl;
    bool anonymous = true;  // no provider linked yet
    std::vector<ProviderLink> providers;
};

// A provider's token as handed to sign-in or link. Holds a secret: never log token.
struct Credential {
    std::string provider;
    std::string token;
    bool IsValid() const {
        return (provider == kGoogleProvider || provider == kFacebookProvider) && !token.empty();
    }
};

struct AuthResult {
    Status status;
    AuthUser user;             // meaningful when status.ok
    std::string sessionToken;  // set by the sign-ins: a secret that names this device's session
    bool unavailable = false;  // the store failed: the session may well still be good
};

}  // namespace bv::backend

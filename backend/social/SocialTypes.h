#pragma once
// Plain data of the embedded social network: accounts, logins, graph answers and app requests.
// Travels unchanged over a network.
#include <cstdint>
#include <string>
#include <vector>

#include "backend/common/Status.h"

namespace bv::backend {

struct SocialAccount {
    std::string id;  // decimal digits, never changes
    std::string name;
    std::string firstName;
    bool plays = true;  // uses Brainvoy (an "app user"); friends who don't can be invited
};

// An interactive login's or a token check's answer. accessToken is a secret: never log it.
struct SocialLogin {
    Status status;
    std::string accessToken;  // signed by the auth service's social issuer, audience = the app ID
    std::string userId;
    int64_t expiresAt = 0;  // seconds since 1970
    std::vector<std::string> permissions;
};

// An answer of the graph service as HTTP would carry it: a status, a body and its type.
// Errors are JSON: {"error":{"message":...,"type":"OAuthException"|"GraphMethodException","code":N}}.
struct GraphResponse {
    int status = 200;
    std::string contentType = "application/json";
    std::string body;
};

struct AppRequest {
    std::string message;
    std::string title;
    std::string data;
    std::vector<std::string> to;  // recipients' IDs; each must be a friend of the sender
};

struct AppRequestResult {
    Status status;
    std::string requestId;
    std::vector<std::string> to;
};

}  // namespace bv::backend

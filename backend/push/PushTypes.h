#pragma once
// Plain data of the push service: devices (push IDs), notifications as delivered, post answers.
// Travels unchanged over a network.
#include <cstdint>
#include <string>

#include "backend/common/Status.h"

namespace bv::backend {

struct PushDevice {
    std::string playerId;  // the push ID: a UUID, kept by the device
    std::string appId;
    bool subscribed = false;
    std::string externalUserId;
};

// The answer to a post: ok with {"id": ..., "recipients": N} (and "errors" naming unknown IDs when
// some were), or a failure whose response holds "errors".
struct PushPostResult {
    bool ok = false;
    std::string response;  // JSON text
};

struct PushMessage {
    std::string notificationId;
    std::string body;       // contents.en
    std::string title;      // headings.en, may be empty
    std::string dataJson;   // "data" of the post as JSON text, "null" when none
    int64_t sendAfter = 0;  // seconds since 1970, UTC
};

}  // namespace bv::backend

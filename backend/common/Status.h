#pragma once
// The outcome of a backend operation as plain data: ok, or an error with a message meant for logs
// and for the caller's fallback. Travels unchanged over a network.
#include <string>

namespace bv::backend {

struct Status {
    bool ok = true;
    std::string message;
    // The store could not take the operation now (unreachable, a failed commit): nothing is wrong
    // with the operation itself, and the same one may succeed later.
    bool unavailable = false;

    static Status Ok() { return {}; }
    static Status Error(std::string message) { return {false, std::move(message)}; }
    static Status Unavailable(std::string message) { return {false, std::move(message), true}; }
};

}  // namespace bv::backend

/*
 * Builds the JSON answers the routes send and converts text to and from percent-encoding. The
 * functions share no mutable state, so they can be called from any thread.
 */
#include "server/HttpTypes.h"

#include <cctype>

#include <nlohmann/json.hpp>

namespace bv::server {

HttpResponse ErrorResponse(int status, const std::string& message) {
    HttpResponse r;
    r.status = status;
    // The replace handler turns bytes that are not valid UTF-8 into U+FFFD; the default handler
    // would throw on them.
    r.body =
        nlohmann::json{{"error", message}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return r;
}

HttpResponse JsonResponse(std::string body, int status) {
    HttpResponse r;
    r.status = status;
    r.body = std::move(body);
    return r;
}

bool PercentDecode(const std::string& text, std::string& out, bool plusIsSpace) {
    out.clear();
    out.reserve(text.size());
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%') {
            // Both hex digits must exist: "%41" passes as 2 < 3, while "%4" has size 2 and is
            // refused. On false, out may hold the part decoded so far.
            if (i + 2 >= text.size())
                return false;
            int hi = hex(text[i + 1]);
            int lo = hex(text[i + 2]);
            if (hi < 0 || lo < 0)
                return false;
            out.push_back(static_cast<char>(hi * 16 + lo));
            i += 2;
        } else if (c == '+' && plusIsSpace) {
            out.push_back(' ');
        } else {
            out.push_back(c);
        }
    }
    return true;
}

std::string PercentEncode(const std::string& text) {
    static const char* kHex = "0123456789ABCDEF";
    std::string out;
    // Unsigned, so that std::isalnum gets a valid value and the shift yields 0 to 15: byte 0xE9
    // becomes "%E9".
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    return out;
}

}  // namespace bv::server

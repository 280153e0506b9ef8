#pragma once
// base64url without padding (RFC 4648 section 5), as used in compact signed tokens.
#include <optional>
#include <string>
#include <string_view>

namespace bv::backend {

std::string Base64UrlEncode(std::string_view bytes);
// Empty optional when text holds a character outside the alphabet or has an impossible length.
std::optional<std::string> Base64UrlDecode(std::string_view text);

}  // namespace bv::backend

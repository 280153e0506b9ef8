#pragma once
// Slash paths of the database tree. "games/g1/state/", "/games//g1/state" and "games/g1/state" name
// the same node: empty segments are skipped. "" and "/" name the root.
// A key must be non-empty and hold none of ". # $ [ ] /" nor control characters. A path has at
// most kMaxPathDepth segments, as a value has at most that many levels (engine/JsonLimits.h), so
// no node of a tree lies deeper than twice that.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bv::backend {

inline constexpr size_t kMaxPathDepth = 64;

struct ParsedPath {
    std::vector<std::string> segments;
    std::string error;  // non-empty when the path was refused
    bool ok() const { return error.empty(); }
    // Canonical form: segments joined by "/" ("" for the root).
    std::string Canonical() const;
};

ParsedPath ParsePath(std::string_view path);
// Empty when the key is acceptable, else the reason.
std::string CheckKey(std::string_view key);
std::string JoinPath(const std::vector<std::string>& segments, size_t count);

}  // namespace bv::backend

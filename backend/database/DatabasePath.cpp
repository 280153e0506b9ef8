/*
 * Splits slash-separated text into checked keys and joins keys back into one path. ParsePath cuts
 * out the segments and puts the non-empty ones through CheckKey, which relies on the UTF-8 test;
 * the first problem ends the parse. Nothing is kept between calls. Callers must look at ok()
 * before using the segments, because a refused path has none and would otherwise read as the root.
 */
#include "backend/database/DatabasePath.h"

namespace bv::backend {
namespace {

// Well-formed UTF-8: no stray continuation byte, no overlong form, no surrogate, nothing past
// U+10FFFF. Keys are written out as JSON object names, which must be UTF-8 text.
bool IsUtf8(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        unsigned char c = text[i];
        int extra = c < 0x80                 ? 0
                    : c >= 0xC2 && c <= 0xDF ? 1
                    : c >= 0xE0 && c <= 0xEF ? 2
                    : c >= 0xF0 && c <= 0xF4 ? 3
                                             : -1;
        // More than extra bytes must remain, the lead byte included: a text ending in E2 82 has 2
        // left with extra = 2 and is refused. This keeps text[i + k] below in range.
        if (extra < 0 || text.size() - i <= static_cast<size_t>(extra))
            return false;
        unsigned char second = extra ? static_cast<unsigned char>(text[i + 1]) : 0x80;
        if ((c == 0xE0 && second < 0xA0) || (c == 0xED && second > 0x9F) || (c == 0xF0 && second < 0x90) ||
            (c == 0xF4 && second > 0x8F))
            return false;
        for (int k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return false;
        i += extra + 1;
    }
    return true;
}

}  // namespace

std::string CheckKey(std::string_view key) {
    if (key.empty())
        return "Key is empty";
    if (key.size() > 768)
        return "Key is longer than 768 characters";
    if (!IsUtf8(key))
        return "Key is not UTF-8 text";
    // Unsigned matters: as signed char, UTF-8 bytes from 0x80 up would be negative and caught by c
    // < 0x20.
    for (unsigned char c : key) {
        if (c == '.' || c == '#' || c == '$' || c == '[' || c == ']' || c == '/' || c < 0x20 || c == 0x7F) {
            return "Key \"" + std::string(key) +
                   "\" contains one of the characters . # $ [ ] / or a control character";
        }
    }
    return {};
}

ParsedPath ParsePath(std::string_view path) {
    ParsedPath result;
    size_t start = 0;
    // "a//b" gives segments starting at 0, 2 and 3, the empty one is skipped, and start = 5 ends
    // the loop.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        std::string_view segment = path.substr(start, end - start);
        if (!segment.empty()) {
            // A path deeper than a value may be would make every step over the tree recursive without bound.
            std::string problem = result.segments.size() == kMaxPathDepth
                                      ? "more than " + std::to_string(kMaxPathDepth) + " segments"
                                      : CheckKey(segment);
            if (!problem.empty()) {
                result.segments.clear();
                result.error = "Invalid path \"" + std::string(path.substr(0, 120)) +
                               (path.size() > 120 ? "...\": " : "\": ") + problem;
                return result;
            }
            result.segments.emplace_back(segment);
        }
        start = end + 1;
    }
    return result;
}

// Joins the first count segments: a, b, c with count 2 gives "a/b". A count past the end takes
// them all.
std::string JoinPath(const std::vector<std::string>& segments, size_t count) {
    std::string out;
    for (size_t i = 0; i < count && i < segments.size(); ++i) {
        if (i)
            out.push_back('/');
        out += segments[i];
    }
    return out;
}

std::string ParsedPath::Canonical() const {
    return JoinPath(segments, segments.size());
}

}  // namespace bv::backend

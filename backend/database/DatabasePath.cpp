#include "backend/database/DatabasePath.h"

namespace bv::backend {

std::string CheckKey(std::string_view key) {
    if (key.empty())
        return "Key is empty";
    if (key.size() > 768)
        return "Key is longer than 768 characters";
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

#pragma once
// Text pieces the renderer fits into a box, free of SDL: UTF-8 reading, where a text may be cut
// for an ellipsis, and the short forms of a large number. Pure functions.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace bv::platform {

// The code point starting at byte `i`, advancing `i` past it; a malformed byte reads as U+FFFD
// and advances by one, so any input ends.
char32_t NextCodepoint(std::string_view s, size_t& i);

// Whether a code point belongs to the character before it: combining marks, joiners, variation
// selectors, emoji skin tones and tags.
bool IsExtending(char32_t c);

// Byte offsets where `s` may be cut without splitting a character from its marks, in order,
// from the first character's end to the text's end.
std::vector<size_t> CutPoints(std::string_view s);

// Shorter forms of an integer text of four digits or more, longest first ("1234567" -> "1.23M",
// "1.2M", "1M"); digits are cut, never rounded up. Empty for any other text.
std::vector<std::string> CompactNumberForms(std::string_view text);

}  // namespace bv::platform

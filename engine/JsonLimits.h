#pragma once
// The bound on nesting that every JSON text entering the game is held to (files read back, rows
// of a database, answers of a service), so that no recursive step that follows can exhaust the
// stack. Thread: pure functions, any thread.
#include <string_view>

namespace bv {

// Deepest nesting of objects and arrays any stored or received JSON value may have.
inline constexpr int kMaxJsonDepth = 64;

// Deepest nesting of objects and arrays in a JSON text, counted without parsing it (strings and
// their escapes are skipped; a malformed text gives some count, and the parser refuses it later).
int JsonNestingDepth(std::string_view text);

}  // namespace bv

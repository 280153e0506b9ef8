#pragma once
// The name a provider gives an account made without one: "Player N", the first N from the number
// of accounts + 1 that no account uses.
#include <cstddef>
#include <string>
#include <vector>

namespace bv::backend {

// accounts: how many accounts there are; taken: the names among them that look like "Player N".
std::string FirstFreePlayerName(size_t accounts, const std::vector<std::string>& taken);

}  // namespace bv::backend

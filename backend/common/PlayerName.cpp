/*
 * Counts up from the account total and tests each candidate against a set of the taken names: 3
 * accounts with "Player 4" taken give "Player 5".
 */
#include "backend/common/PlayerName.h"

#include <set>

namespace bv::backend {

std::string FirstFreePlayerName(size_t accounts, const std::vector<std::string>& taken) {
    const std::set<std::string> used(taken.begin(), taken.end());
    for (size_t n = accounts + 1;; ++n)
        if (std::string name = "Player " + std::to_string(n); !used.count(name))
            return name;
}

}  // namespace bv::backend

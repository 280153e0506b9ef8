/*
 * Decides whether a key reads as a 32-bit integer and, through KeyLess, orders such keys by value
 * ahead of the rest, which compare by bytes.
 */
#include "backend/database/KeyOrder.h"

#include <cstdint>

namespace bv::backend {

bool IsIntegerKey(std::string_view key, long long* value) {
    // The longest key in range, "-2147483648", has 11 characters; the cap also keeps v far from
    // overflowing long long.
    if (key.empty() || key.size() > 11)
        return false;
    size_t i = 0;
    bool negative = key[0] == '-';
    if (negative)
        i = 1;
    if (i == key.size())
        return false;
    // No leading zeros ("007" is a string key) and no "-0".
    if (key[i] == '0' && (key.size() - i > 1 || negative))
        return false;
    long long v = 0;
    for (; i < key.size(); ++i) {
        char c = key[i];
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
    }
    if (negative)
        v = -v;
    if (v < INT32_MIN || v > INT32_MAX)
        return false;
    if (value)
        *value = v;
    return true;
}

bool KeyLess::Slow(std::string_view a, std::string_view b) {
    long long va = 0;
    long long vb = 0;
    bool ia = IsIntegerKey(a, &va);
    bool ib = IsIntegerKey(b, &vb);
    if (ia && ib)
        return va < vb;
    // Exactly one is an integer, and it goes first: "10" sorts before "-a".
    if (ia != ib)
        return ia;
    return a < b;
}

}  // namespace bv::backend

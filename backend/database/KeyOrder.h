#pragma once
// The order of child keys in the database: keys that read as 32-bit integers ("0", "-7", "42")
// come first in numeric order, every other key follows in byte order. Generated push keys are
// never integers, so they sort by their text, which is their creation order.
#include <string_view>

namespace bv::backend {

bool IsIntegerKey(std::string_view key, long long* value = nullptr);

struct KeyLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const {
        // Most keys start with a letter (or are push keys, which start with '-' then a digit only
        // in the year 1970): those compare by bytes without the integer test.
        if (!a.empty() && !b.empty() && !MayBeInteger(a[0]) && !MayBeInteger(b[0]))
            return a < b;
        return Slow(a, b);
    }

  private:
    static bool MayBeInteger(char c) { return (c >= '0' && c <= '9') || c == '-'; }
    static bool Slow(std::string_view a, std::string_view b);
};

}  // namespace bv::backend

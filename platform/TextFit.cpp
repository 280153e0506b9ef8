/*
 * Decodes UTF-8 one code point at a time and builds on that to find the offsets where a text can
 * be cut. The short number forms work on plain digits and don't use the decoder. No state is kept
 * between calls.
 */
#include "platform/TextFit.h"

#include <cctype>

namespace bv::platform {

char32_t NextCodepoint(std::string_view s, size_t& i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    // `i` must be below s.size() on entry, as this byte is read without a check.
    unsigned char lead = byte(i);
    int length = lead < 0x80           ? 1
                 : (lead >> 5) == 0x6  ? 2
                 : (lead >> 4) == 0xE  ? 3
                 : (lead >> 3) == 0x1E ? 4
                                       : 0;
    if (length == 0 || i + length > s.size()) {
        ++i;
        return lead < 0x80 ? lead : 0xFFFD;
    }
    // The mask strips the length bits of the lead byte. For E2 82 AC it leaves 2, which the
    // continuation bytes turn into 0x82 and then 0x20AC.
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (int k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            // Stepping over the lead alone lets the byte that broke the sequence be read as a
            // start of its own.
            ++i;
            return 0xFFFD;
        }
        c = (c << 6) | (byte(i + k) & 0x3F);
    }
    i += length;
    return c;
}

bool IsExtending(char32_t c) {
    return (c >= 0x0300 && c <= 0x036F) || (c >= 0x0610 && c <= 0x061A) || (c >= 0x064B && c <= 0x065F) ||
           c == 0x0670 || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) || c == 0x200C ||
           c == 0x200D || (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE00 && c <= 0xFE0F) ||
           (c >= 0xFE20 && c <= 0xFE2F) || (c >= 0x1F3FB && c <= 0x1F3FF) || (c >= 0xE0020 && c <= 0xE007F) ||
           (c >= 0xE0100 && c <= 0xE01EF);
}

std::vector<size_t> CutPoints(std::string_view s) {
    std::vector<size_t> cuts;
    size_t i = 0;
    bool joined = false;  // the last code point was a joiner: the next one belongs to it
    while (i < s.size()) {
        size_t start = i;
        char32_t c = NextCodepoint(s, i);
        // A cut goes before a code point that starts a new character; offset 0 is left out, as it
        // would keep no text.
        if (start > 0 && !IsExtending(c) && !joined)
            cuts.push_back(start);
        joined = c == 0x200D;
    }
    if (!s.empty())
        cuts.push_back(s.size());
    return cuts;
}

std::vector<std::string> CompactNumberForms(std::string_view text) {
    std::string_view digits = text;
    std::string sign;
    if (!digits.empty() && digits.front() == '-')
        sign = "-", digits.remove_prefix(1);
    if (digits.size() < 4 || digits.front() == '0')
        return {};
    for (char c : digits)
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return {};
    static const char* const suffixes[] = {"K", "M", "B", "T", "Q"};
    size_t group = (digits.size() - 1) / 3;  // 1: thousands, 2: millions ...
    // There is no suffix past the last one, so longer numbers keep more whole digits: 20 digits
    // leave five before the Q.
    if (group > 5)
        group = 5;
    size_t whole = digits.size() - 3 * group;  // digits before the point
    std::vector<std::string> forms;
    // With two, one and no digits after the point, as long as they fit three significant digits.
    for (int decimals = 2; decimals >= 0; --decimals) {
        // 12345 has whole = 2, so two decimals are passed over and the forms are 12.3K and 12K.
        if (whole + decimals > 3 && decimals > 0)
            continue;
        std::string form = sign + std::string(digits.substr(0, whole));
        std::string fraction(digits.substr(whole, decimals));
        while (!fraction.empty() && fraction.back() == '0')
            fraction.pop_back();
        if (!fraction.empty())
            form += "." + fraction;
        form += suffixes[group - 1];
        // Dropped zeros make forms coincide: 1000 gives 1K three times, and it is kept once.
        if (forms.empty() || forms.back() != form)
            forms.push_back(form);
    }
    return forms;
}

}  // namespace bv::platform

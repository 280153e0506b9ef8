#include "game/screens/PortraitStandIn.h"

#include <cctype>
#include <cstdint>

#include "game/screens/Theme.h"

bv::Color PortraitStandIn::ColorFor(std::string_view name) {
    std::uint32_t hash = 2166136261u;  // FNV-1a
    // The cast keeps bytes from 0x80 up from being sign-extended where char is signed, which would
    // give another colour. The product wraps modulo 2^32 by design.
    for (char c : name)
        hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    const auto& colors = Theme::PortraitColors;
    return colors[hash % colors.size()];
}

std::string PortraitStandIn::Initial(std::string_view name) {
    size_t start = 0;
    while (start < name.size() && name[start] == ' ')
        ++start;
    // Reached with an empty name and with one made of spaces only.
    if (start == name.size())
        return "?";
    // One character: the lead byte, its continuation bytes, then any combining marks
    // (U+0300..U+036F, encoded CC 80 .. CD AF).
    size_t end = start + 1;
    // Continuation bytes have the form 10xxxxxx: for "é", stored as C3 A9, end moves from 1 to 2
    // and both bytes are kept.
    while (end < name.size() && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80)
        ++end;
    while (end + 1 < name.size() && ((static_cast<unsigned char>(name[end]) == 0xCC) ||
                                     (static_cast<unsigned char>(name[end]) == 0xCD &&
                                      static_cast<unsigned char>(name[end + 1]) <= 0xAF)))
        end += 2;
    std::string letter(name.substr(start, end - start));
    // Only a single-byte character is passed to toupper, which works on one byte at a time.
    if (letter.size() == 1)
        letter[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(letter[0])));
    return letter;
}

void PortraitStandIn::Update() {
    if (bv::Text* label = name.Get())
        if (first_ || label->text != shown_)
            Show(label->text);
}

void PortraitStandIn::Show(const std::string& text) {
    first_ = false;
    shown_ = text;
    if (bv::Text* letter = initial.Get())
        letter->text = Initial(text);
    if (bv::Image* image = disc.Get())
        image->color = ColorFor(text);
}

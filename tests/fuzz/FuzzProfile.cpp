// The stored profile as the game reads it: member by member, and what it writes back reads back
// the same.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/JsonRecord.h"
#include "game/core/Player.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    bv::Json json = bv::ParseJsonText(text, error);
    if (json.is_discarded())
        return 0;
    std::vector<std::string> unread;
    auto player = bv::FromJsonSalvaging(json, Player(3), unread);
    if (!player)
        return 0;
    std::string written = bv::ToJsonText(*player);
    auto reread = bv::FromJsonText<Player>(written, error);
    if (!reread || bv::ToJsonText(*reread) != written)
        std::abort();  // the profile wrote a text it cannot read back
    bv::FromJsonText<Player>(text, error);
    return 0;
}

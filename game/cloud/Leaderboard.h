#pragma once
// One leaderboard entry, also the value type of the downloaded tables (user ID -> entry).
#include <optional>
#include <string>

#include "engine/JsonRecord.h"

struct Leaderboard {
    std::optional<std::string> Name;
    int XP = 0;
    std::optional<std::string> Country;  // also the name of the flag picture
    std::optional<std::string> Link;     // profile picture address
};

BV_JSON_RECORD(Leaderboard, Name, XP, Country, Link)

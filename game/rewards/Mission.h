#pragma once
// A daily mission and the day's set, as stored under "Mission" and shipped in the pool.
#include <string>
#include <vector>

#include "engine/JsonRecord.h"
#include "game/core/Enums.h"

struct Mission {
    std::string id;  // "1".."8": what advances it
    std::string txt;
    int quantity = 0;
    int quantityReached = 0;  // may pass quantity
    MissionState state = MissionState::Available;
};

BV_JSON_RECORD(Mission, id, txt, quantity, quantityReached, state)

struct DailyMissions {
    int day = 0;  // Unix seconds (UTC) when the set was drawn; 0 or less: no set yet
    bool claimed = false;
    std::vector<Mission> Items;
};

BV_JSON_RECORD(DailyMissions, day, claimed, Items)

#pragma once
// The login calendar's records: one entry of a seven-day calendar and a whole calendar as read
// from "DailyReward/1", "DailyReward/2" or "DailyReward/3" (a JSON array of entries, read as the
// `Items` of a wrapping object). JSON keys are the member names.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/JsonRecord.h"

struct DailyRewards {
    int day = 0;              // 1-7, entries in day order
    std::string reward;       // "coin", "heart", "power50%", "power2x" or "chest"
    int quantity = 0;         // amount granted
    std::string description;  // shown on the day's panel until it is claimed
};

BV_JSON_RECORD(DailyRewards, day, reward, quantity, description)

struct DailyRewardsData {
    std::vector<DailyRewards> Items;

    static constexpr int Calendars = 3;
    static constexpr int Days = 7;

    // "DailyReward/" + slot.
    static std::string ResourceName(int slot);
    // A calendar file's text: a JSON array of entries. nullopt (with `error` set) when it does not
    // parse, an entry has a member of the wrong type, or it holds no entry.
    static std::optional<DailyRewardsData> Parse(std::string_view text, std::string* error = nullptr);
    // The shipped calendar of `slot` (1-3); nullopt with an error log when it is missing or bad.
    static std::optional<DailyRewardsData> Load(int slot);
};

BV_JSON_RECORD(DailyRewardsData, Items)

/*
 * Turns a calendar slot number into a parsed list of rewards. Load reads the slot's text resource
 * and passes it to Parse, which answers failure with an empty optional and a reason; Load logs the
 * failure, so its callers only test the result.
 */
#include "game/rewards/DailyRewards.h"

#include "engine/Log.h"
#include "engine/Resources.h"
#include "game/cloud/JsonHelper.h"

std::string DailyRewardsData::ResourceName(int slot) {
    return "DailyReward/" + std::to_string(slot);
}

std::optional<DailyRewardsData> DailyRewardsData::Parse(std::string_view text, std::string* error) {
    // The reason is optional: a caller that passes null for error still gets the empty result.
    auto fail = [error](std::string why) -> std::optional<DailyRewardsData> {
        if (error)
            *error = std::move(why);
        return std::nullopt;
    };
    // The last argument turns parse exceptions off, so malformed text comes back as a discarded
    // value, tested next.
    bv::Json json = bv::Json::parse(JsonHelper::fixJson(std::string(text)), nullptr, false);
    if (json.is_discarded())
        return fail("not JSON");
    DailyRewardsData data;
    bv::JsonReadError readError;
    if (!BvJsonRead(json, data, readError))
        return fail(readError.Text());
    // An empty list counts as a failure, so a returned calendar has at least one entry.
    if (data.Items.empty())
        return fail("no entries");
    return data;
}

std::optional<DailyRewardsData> DailyRewardsData::Load(int slot) {
    const std::string name = ResourceName(slot);
    std::optional<std::string> text = bv::Resources::LoadText(name);
    if (!text) {
        bv::Log::Error("Daily reward calendar " + name + " is missing");
        return std::nullopt;
    }
    std::string error;
    std::optional<DailyRewardsData> data = Parse(*text, &error);
    if (!data)
        bv::Log::Error("Daily reward calendar " + name + " cannot be read: " + error);
    return data;
}

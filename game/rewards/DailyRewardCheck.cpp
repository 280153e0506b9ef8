/*
 * Compares network time with the stored time of the last claim and opens the daily rewards dialog
 * when it is due. The stored time is written here only for a player without one; otherwise the
 * dialog's claim moves it on.
 */
#include "game/rewards/DailyRewardCheck.h"

#include <chrono>
#include <string>

#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/PreferenceStore.h"
#include "game/core/DateTime.h"
#include "game/core/GameManager.h"
#include "game/rewards/DailyRewardPopUp.h"

bool DailyRewardCheck::Run() {
    GameManager* game = GameManager::instance;
    if (!game || game->ServerDateTime <= 0)
        return false;
    const int now = game->ServerDateTime;
    bv::Log::Info("Daily reward check at network time " + std::to_string(now));

    auto& prefs = bv::PreferenceStore::Current();
    if (!prefs.HasKey(LastClaimKey)) {
        // The offset is one second over a day, so a new player passes the one-day test below in
        // this same run.
        prefs.SetInt(LastClaimKey, now - NewPlayerOffset);
        prefs.Flush();
    }
    const DateTime last = UnixTimeStampToDateTime(prefs.GetInt(LastClaimKey));
    const DateTime current = UnixTimeStampToDateTime(now);
    using Days = std::chrono::days;
    if (current > last + Days(2))
        game->Player.DailyReward = 1;
    // The comparison is strict: exactly 24 hours after the claim is still too early.
    if (!(current > last + Days(1)))
        return false;

    auto& engine = bv::Engine::Current();
    if (engine.SceneRoot().Find("DailyRewardsDialog"))
        return false;
    return engine.Instantiate(DailyRewardPopUp::Resource, engine.SceneRoot()) != nullptr;
}

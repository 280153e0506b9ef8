/*
 * Shows the chest progress held in the player's CM_State and trades a full row for a chest.
 * Refresh derives the whole look from that one number, so any change to it has to be followed by a
 * Refresh.
 */
#include "game/rewards/StateManager.h"

#include <string>

#include "engine/Engine.h"
#include "game/core/GameManager.h"
#include "game/rewards/ChestManager.h"

namespace {

int Steps() {
    return GameManager::instance ? GameManager::instance->Player.CM_State : 0;
}

}  // namespace

void StateManager::Refresh() {
    const int state = Steps();
    if (bv::Node* row = track.Get(); row && showSteps)
        showSteps(*row, state);
    const bool ready = state >= ChestSteps;
    if (bv::Node* closed = ChestIcon.Get())
        closed->SetActive(!ready);
    if (bv::Node* open = ReadyChest.Get())
        open->SetActive(ready);
    if (bv::Text* caption = Caption.Get())
        caption->text = ready ? std::string("CHEST READY!")
                              : "CHEST PROGRESS " + std::to_string(state) + "/" + std::to_string(ChestSteps);
}

void StateManager::OnChestClaim() {
    GameManager* game = GameManager::instance;
    // Tested again here, so that a second press after the reset opens no further chest.
    if (!game || game->Player.CM_State < ChestSteps)
        return;
    // Reset first: Refresh reads this value to bring the closed chest back.
    game->Player.CM_State = 0;
    Refresh();
    auto& engine = bv::Engine::Current();
    engine.Instantiate(ChestManager::Resource, engine.SceneRoot());
}

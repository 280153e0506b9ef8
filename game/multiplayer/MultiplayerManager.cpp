#include "game/multiplayer/MultiplayerManager.h"

#include "engine/SingleInstance.h"

MultiplayerManager* MultiplayerManager::Instance = nullptr;

void MultiplayerManager::Start() {
    bv::ClaimSingleInstance(Instance, this);
}

void MultiplayerManager::OnDestroy() {
    bv::ReleaseSingleInstance(Instance, this);
}

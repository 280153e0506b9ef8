#include "game/multiplayer/OneSignalManager.h"

#include "engine/SingleInstance.h"

OneSignalManager* OneSignalManager::instance = nullptr;

void OneSignalManager::Awake() {
    bv::ClaimSingleInstance(instance, this);
}

void OneSignalManager::OnDestroy() {
    bv::ReleaseSingleInstance(instance, this);
}

#include "game/menus/SoundManager.h"

#include "engine/SingleInstance.h"

SoundManager* SoundManager::instance = nullptr;

void SoundManager::Awake() {
    bv::ClaimSingleInstance(instance, this);
}

void SoundManager::OnDestroy() {
    bv::ReleaseSingleInstance(instance, this);
}

#include "game/cloud/SplashScreenManager.h"

#include "engine/SingleInstance.h"

SplashScreenManager* SplashScreenManager::instance = nullptr;

void SplashScreenManager::Awake() {
    bv::ClaimSingleInstance(instance, this);
}

void SplashScreenManager::OnDestroy() {
    bv::ReleaseSingleInstance(instance, this);
}

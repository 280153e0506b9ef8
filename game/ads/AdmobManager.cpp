#include "game/ads/AdmobManager.h"

#include "engine/SingleInstance.h"

AdmobManager* AdmobManager::Instance = nullptr;

void AdmobManager::OnEnable() {
    bv::ClaimSingleInstance(Instance, this);
}

void AdmobManager::OnDestroy() {
    bv::ReleaseSingleInstance(Instance, this);
}

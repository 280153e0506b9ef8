#include "game/rewards/GetServerTime.h"

#include "engine/SingleInstance.h"

GetServerTime* GetServerTime::_instance = nullptr;

void GetServerTime::Start() {
    bv::ClaimSingleInstance(_instance, this);
}

void GetServerTime::OnDestroy() {
    bv::ReleaseSingleInstance(_instance, this);
}

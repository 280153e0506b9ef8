#include "game/cloud/FBConnection.h"

#include "engine/SingleInstance.h"

FBConnection* FBConnection::Instance = nullptr;

void FBConnection::Start() {
    bv::ClaimSingleInstance(Instance, this);
}

void FBConnection::OnDestroy() {
    bv::ReleaseSingleInstance(Instance, this);
}

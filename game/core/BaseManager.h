#pragma once
// Base of the persistent managers (LevelManager, SoundManager, SplashScreenManager,
// OneSignalManager, AdmobManager, FBConnection, MultiplayerManager, GetServerTime). Each keeps
// one live instance across scene loads: a later copy destroys itself at the step its class
// names (creation, enable or start). The base's own start step does nothing.
#include "engine/Behaviour.h"

class BaseManager : public bv::Behaviour {
  public:
    void Start() override {}
    // Destroys, at once, every live member of the family (the sign-out reset).
    static void DestroyAll();
};

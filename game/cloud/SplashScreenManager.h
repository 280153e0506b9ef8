#pragma once
// Runs the start-up screen: the sign-in and the splash progress bar.
// Persistent: a later copy destroys itself on creation.
#include "game/core/BaseManager.h"

class SplashScreenManager : public BaseManager {
  public:
    static SplashScreenManager* instance;

    void Awake() override;
    void OnDestroy() override;
};

#pragma once
// The push notification subscription and the handling of challenge notifications.
// Persistent: a later copy destroys itself on creation.
#include "game/core/BaseManager.h"

class OneSignalManager : public BaseManager {
  public:
    static OneSignalManager* instance;
    // The player allows push notifications (the settings screen toggles it).
    bool isEnabled = false;

    void Awake() override;
    void OnDestroy() override;
};

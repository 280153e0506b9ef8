#pragma once
// The social network connection: login, friends and invitations.
// Persistent: a later copy destroys itself on start.
#include "game/core/BaseManager.h"

class FBConnection : public BaseManager {
  public:
    static FBConnection* Instance;

    void Start() override;
    void OnDestroy() override;
};

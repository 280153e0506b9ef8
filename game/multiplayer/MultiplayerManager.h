#pragma once
// The state of one one-against-one match, from matchmaking to the room's close.
// Persistent: a later copy destroys itself on start.
#include "game/core/BaseManager.h"

class MultiplayerManager : public BaseManager {
  public:
    static MultiplayerManager* Instance;

    void Start() override;
    void OnDestroy() override;
};

#pragma once
// Plays the game's sounds and music and keeps the sound and music settings.
// Persistent: a later copy destroys itself on creation.
#include "game/core/BaseManager.h"

class SoundManager : public BaseManager {
  public:
    static SoundManager* instance;

    void Awake() override;
    void OnDestroy() override;
};

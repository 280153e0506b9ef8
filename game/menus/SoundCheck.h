#pragma once
// Mutes the AudioSource on its own node exactly while sound effects are off (SoundManager::isSoundEnabled):
// each time the node is shown, and whenever Apply is called (the settings switch does so for
// every check present). Does nothing while there is no SoundManager or no audio source.
// Main thread only.
#include "engine/Behaviour.h"

class SoundCheck : public bv::Behaviour {
  public:
    void Apply();
    // Apply on every SoundCheck of the persistent objects and the open scene.
    static void ApplyAll();

    void OnEnable() override { Apply(); }
};

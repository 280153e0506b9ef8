/*
 * Carries the sound switch to audio sources: Apply turns it into the mute state of one source, and
 * ApplyAll repeats that across the game.
 */
#include "game/menus/SoundCheck.h"

#include <vector>

#include "engine/AudioSource.h"
#include "engine/Engine.h"
#include "engine/Node.h"
#include "game/menus/SoundManager.h"

void SoundCheck::Apply() {
    if (!SoundManager::instance)
        return;
    if (auto* source = GetNode()->Get<bv::AudioSource>())
        source->SetMute(!SoundManager::isSoundEnabled);
}

void SoundCheck::ApplyAll() {
    auto& engine = bv::Engine::Current();
    // Persistent objects sit outside the scene's tree, so both roots have to be searched.
    for (bv::Node* root : {&engine.PersistentRoot(), &engine.SceneRoot()}) {
        std::vector<SoundCheck*> checks;
        root->GetAllInChildren(checks);
        for (SoundCheck* check : checks)
            check->Apply();
    }
}

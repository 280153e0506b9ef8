/*
 * Mutes or unmutes audio sources to match the music setting, each check acting on its own node's
 * source.
 */
#include "game/menus/MusicCheck.h"

#include <vector>

#include "engine/AudioSource.h"
#include "engine/Engine.h"
#include "engine/Node.h"
#include "game/menus/SoundManager.h"

void MusicCheck::Apply() {
    if (!SoundManager::instance)
        return;
    if (auto* source = GetNode()->Get<bv::AudioSource>())
        source->SetMute(!SoundManager::isMusicEnabled);
}

void MusicCheck::ApplyAll() {
    auto& engine = bv::Engine::Current();
    // Both trees are searched, so sources that are kept outside the current scene follow the
    // setting too.
    for (bv::Node* root : {&engine.PersistentRoot(), &engine.SceneRoot()}) {
        std::vector<MusicCheck*> checks;
        root->GetAllInChildren(checks);
        for (MusicCheck* check : checks)
            check->Apply();
    }
}

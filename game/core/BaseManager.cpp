/*
 * Destroys every live BaseManager found under the persistent and scene roots.
 */
#include "game/core/BaseManager.h"

#include <vector>

#include "engine/Engine.h"

void BaseManager::DestroyAll() {
    auto& engine = bv::Engine::Current();
    // Refs, because destroying one node may take a later one with it; that one then reads null.
    std::vector<bv::Ref<BaseManager>> managers;
    for (bv::Node* root : {&engine.PersistentRoot(), &engine.SceneRoot()}) {
        std::vector<BaseManager*> found;
        root->GetAllInChildren(found);
        managers.insert(managers.end(), found.begin(), found.end());
    }
    for (auto& ref : managers)
        if (BaseManager* m = ref.Get())
            engine.DestroyImmediate(*m->GetNode());
}

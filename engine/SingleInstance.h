#pragma once
// The single-instance rule of the persistent managers: the first live copy wins and survives
// scene loads; a later copy destroys its node at once. `slot` is the manager's static
// reference; Release clears it when the holder goes away.
#include "engine/Engine.h"
#include "engine/Node.h"

namespace bv {

template <class T>
bool ClaimSingleInstance(T*& slot, T* self) {
    if (slot && slot != self && slot->Alive()) {
        Engine::Current().DestroyImmediate(*self->GetNode());
        return false;
    }
    slot = self;
    Engine::Current().DontDestroyOnLoad(*self->GetNode());
    return true;
}

template <class T>
void ReleaseSingleInstance(T*& slot, T* self) {
    if (slot == self)
        slot = nullptr;
}

}  // namespace bv

#include "game/Game.h"

#include "engine/Engine.h"
#include "game/core/Scenes.h"

namespace Game {

void Register(bv::Engine& engine) {
    Scenes::Register(engine);
}

}  // namespace Game

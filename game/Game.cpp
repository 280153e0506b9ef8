#include "game/Game.h"

#include "engine/Engine.h"
#include "game/cloud/SplashScreenManager.h"
#include "game/core/Scenes.h"
#include "game/screens/SplashScreen.h"

namespace Game {

void Register(bv::Engine& engine) {
    SplashScreenUi::Register();
    SplashScreenManager::RegisterScriptCommands();
    Scenes::Register(engine);
}

}  // namespace Game

#include "game/Game.h"

#include "engine/Engine.h"
#include "game/cloud/SplashScreenManager.h"
#include "game/core/Scenes.h"
#include "game/screens/OutOfLifeDialog.h"
#include "game/screens/SplashScreen.h"

namespace Game {

void Register(bv::Engine& engine) {
    SplashScreenUi::Register();
    SplashScreenManager::RegisterScriptCommands();
    OutOfLifeDialog::Register(engine);
    Scenes::Register(engine);
}

}  // namespace Game

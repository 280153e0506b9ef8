/*
 * Wires the game together by calling the registration function of each screen, dialog, script
 * command group and the scene list, one after another. Functions that hook into the engine get the
 * caller's reference. The script command groups take none, because they fill tables shared by the
 * whole process, which a ScriptRunner searches when a script line runs.
 */
#include "game/Game.h"

#include "engine/Engine.h"
#include "game/automation/LeaderboardCommands.h"
#include "game/automation/QuizCommands.h"
#include "game/automation/SceneCommands.h"
#include "game/cloud/SplashScreenManager.h"
#include "game/core/Scenes.h"
#include "game/screens/CategoryScreen.h"
#include "game/screens/ChestScreen.h"
#include "game/screens/DailyRewardsDialog.h"
#include "game/screens/DailySpinDialog.h"
#include "game/screens/GameEndDialogs.h"
#include "game/screens/GameScreen.h"
#include "game/screens/LeaderboardScreen.h"
#include "game/screens/LoadingScreen.h"
#include "game/screens/MainMenuScreen.h"
#include "game/screens/MatchMakingScreen.h"
#include "game/screens/MiniGameScreen.h"
#include "game/screens/MissionScreen.h"
#include "game/screens/MultiGameOverScreen.h"
#include "game/screens/MultiGameScreen.h"
#include "game/screens/OutOfLifeDialog.h"
#include "game/screens/SettingsDialog.h"
#include "game/screens/SignOutDialog.h"
#include "game/screens/SplashScreen.h"

namespace Game {

void Register(bv::Engine& engine) {
    SplashScreenUi::Register();
    SplashScreenManager::RegisterScriptCommands();
    MainMenuScreenUi::Register();
    LeaderboardScreen::Register(engine);
    OutOfLifeDialog::Register(engine);
    DailySpinDialog::Register(engine);
    DailyRewardsDialog::Register(engine);
    SettingsDialog::Register(engine);
    SignOutDialog::Register(engine);
    LoadingScreenUi::Register();
    SceneCommands::Register();
    LeaderboardCommands::Register();
    GameScreen::Register(engine);
    MatchMakingScreen::Register(engine);
    MultiGameScreen::Register(engine);
    MultiGameOverScreen::Register(engine);
    // Replaces ScriptRunner's built-in "answer", which just fails with "no question on screen".
    // RegisterCommand puts the built-ins in place before it stores a command, so this holds
    // whether or not a ScriptRunner has been created yet.
    QuizCommands::Register();
    GameEndDialogs::Register(engine);
    CategoryScreenUi::Register();
    ChestScreenUi::Register(engine);
    MissionScreenUi::Register();
    MiniGameScreenUi::Register(engine);
    Scenes::Register(engine);
}

}  // namespace Game

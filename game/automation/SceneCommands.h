#pragma once
// Script commands that move between scenes and choose the game, standing in for taps on menus:
//   open SCENE                      LevelManager::LoadLevel(SCENE)
//   select MODE [CATEGORY]          GameManager's SelectedGameType (ClassicMode, RaceAgainstTime,
//                                   ChallangeMode) and SelectedCategory (CATEGORY, or cleared)
//   wait-scene SCENE MAX_SECONDS    steps game time frame by frame until SCENE is open, each
//                                   frame after the picture downloads asked for so far
//                                   (ScriptRunner::StepUntil); fails when MAX_SECONDS of game
//                                   time pass first
//   wait-visible NODE MAX_SECONDS   the same until a node of that name is active
//   show RESOURCE                   instantiates a named resource (a dialog, say) on the scene
//                                   root, as the screen that opens it would
namespace SceneCommands {

// Adds the commands to ScriptRunner (once per process is enough; again replaces them).
void Register();

}  // namespace SceneCommands

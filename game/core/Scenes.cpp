/*
 * Registers a builder for each scene name; the engine runs it with a root node to fill the scene.
 * A builder adds the managers first, then the match manager for the two scenes that need one, and
 * the screen objects last. The start-up scene gets a wider set of managers than the rest.
 */
#include "game/core/Scenes.h"

#include <string>
#include <vector>

#include "engine/Engine.h"
#include "game/ads/AdmobManager.h"
#include "game/cloud/FBConnection.h"
#include "game/cloud/SplashScreenManager.h"
#include "game/core/GameManager.h"
#include "game/core/LevelManager.h"
#include "game/core/StorageNotice.h"
#include "game/menus/SoundManager.h"
#include "game/multiplayer/MultiplayerManager.h"
#include "game/multiplayer/OneSignalManager.h"
#include "game/rewards/GetServerTime.h"
#include "game/rewards/LifeManager.h"
#include "game/rewards/MiniGameManager.h"
#include "game/rewards/SpinWheelManager.h"
#include "game/screens/SceneScreens.h"

namespace Scenes {
namespace {

// The question files that feed a one-against-one quiz.
const std::vector<std::string> kMatchContinents{"Europe",       "Asia",         "Africa",
                                                "NorthAmerica", "SouthAmerica", "Australia"};

// Each manager gets a named child node of its own, so destroying one by its node leaves the others
// in place.
template <class T>
void AddManager(bv::Node& root, const std::string& name) {
    root.CreateChild(name)->Add<T>();
}

// The managers every scene carries.
void AddCoreManagers(bv::Node& root) {
    AddManager<GameManager>(root, "GameManager");
    AddManager<LevelManager>(root, "LevelManager");
    AddManager<SoundManager>(root, "SoundManager");
    AddManager<LifeManager>(root, "LifeManager");
    AddManager<SpinWheelManager>(root, "SpinWheelManager");
    AddManager<MiniGameManager>(root, "MiniGameManager");
}

// ResetGame relies on this set: after destroying the managers it loads 00_Splash, which creates
// them afresh.
void AddStartUpManagers(bv::Node& root) {
    AddCoreManagers(root);
    AddManager<SplashScreenManager>(root, "SplashScreenManager");
    AddManager<OneSignalManager>(root, "OneSignalManager");
    AddManager<AdmobManager>(root, "AdmobManager");
    AddManager<FBConnection>(root, "FBConnection");
    AddManager<GetServerTime>(root, "GetServerTime");
    AddManager<StorageNotice>(root, "StorageNotice");
}

}  // namespace

void Register(bv::Engine& engine) {
    for (std::string_view view : kNames) {
        // The builder outlives this loop, so it captures its own copy of the name.
        std::string name(view);
        engine.RegisterScene(name, [name](bv::Node& root) {
            if (name == "00_Splash") {
                AddStartUpManagers(root);
            } else {
                AddCoreManagers(root);
            }
            if (name == "08_MultiGame" || name == "02_MatchMaking") {
                auto* match = root.CreateChild("MultiplayerManager")->Add<MultiplayerManager>();
                // True for 02_MatchMaking and false for 08_MultiGame, the only two names that
                // reach this line.
                match->startsNewMatch = name == "02_MatchMaking";
                match->Continents = kMatchContinents;
            }
            SceneScreens::Build(name, root);
        });
    }
}

}  // namespace Scenes

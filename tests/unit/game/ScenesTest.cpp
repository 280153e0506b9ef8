/*
 * Checks what survives a scene change in a running game. Managers sit behind static instance
 * pointers: when a loaded scene brings its own copies, the older objects stay and the new ones
 * disappear, while ResetGame replaces the old ones with those of the start-up scene. Scheduled
 * tasks follow their owner, so a scene's tasks end with it and a persistent manager's go on.
 */
#include <gtest/gtest.h>

#include <vector>

#include "game/core/GameManager.h"
#include "game/core/LevelManager.h"
#include "game/core/Scenes.h"
#include "game/menus/SoundManager.h"
#include "tests/unit/game/GameFixture.h"

namespace {

// Searches both the scene root and the persistent root, since a surviving manager and a scene's
// duplicate may hang under different ones.
template <class T>
int LiveCopies(bv::Engine& engine) {
    int n = 0;
    for (bv::Node* root : {&engine.SceneRoot(), &engine.PersistentRoot()}) {
        std::vector<T*> found;
        root->GetAllInChildren(found);
        n += static_cast<int>(found.size());
    }
    return n;
}

TEST_F(GameFixture, TheNineScenesAreRegisteredWithTheSplashFirst) {
    StartGame();
    ASSERT_EQ(engine->SceneCount(), 9);
    EXPECT_EQ(engine->SceneName(0), "00_Splash");
    for (auto name : Scenes::kNames)
        EXPECT_GE(engine->SceneIndex(std::string(name)), 0) << name;
    EXPECT_EQ(LevelManager::instance->GetActiveSceneIndex(), 0);
}

TEST_F(GameFixture, ASceneWithItsOwnManagerCopiesKeepsTheOlderInstances) {
    StartGame();
    GameManager* gm = GameManager::instance;
    LevelManager* lm = LevelManager::instance;
    gm->Player.Coin = 123;
    gm->SelectedCategory = "Asia";
    std::vector<std::string> loaded;
    lm->OnNewLevelLoaded = [&](const std::string& name) { loaded.push_back(name); };
    lm->LoadLevel("01_MainMenu");
    Frames(2);
    EXPECT_EQ(GameManager::instance, gm);
    EXPECT_EQ(LevelManager::instance, lm);
    EXPECT_EQ(gm->Player.Coin, 123);
    EXPECT_EQ(gm->SelectedCategory, "Asia");
    EXPECT_EQ(LiveCopies<GameManager>(*engine), 1);
    EXPECT_EQ(LiveCopies<LevelManager>(*engine), 1);
    EXPECT_EQ(LiveCopies<SoundManager>(*engine), 1);
    EXPECT_EQ(loaded, std::vector<std::string>{"01_MainMenu"});
    EXPECT_EQ(lm->GetActiveScene(), "01_MainMenu");
}

TEST_F(GameFixture, LoadLevelEndsTheOldScenesTasksButNotThePersistentOnes) {
    StartGame();
    LevelManager* lm = LevelManager::instance;
    lm->LoadLevel("05_Category");
    int sceneTicks = 0, managerTicks = 0;
    bv::Scheduler& s = engine->GetScheduler();
    s.Invoke(*engine->Find("Canvas"), "Tick", 0.1, 0.1, [&] { ++sceneTicks; });
    GameManager::instance->InvokeRepeating("Tick", 0.1, 0.1, [&] { ++managerTicks; });
    Frames(12);
    lm->LoadLevel("06_Loading");
    // Read after LoadLevel, so only a tick during the new scene's frames could break the equality.
    int before = sceneTicks;
    Frames(60);
    EXPECT_EQ(sceneTicks, before);
    // 12 + 60 = 72 frames give 12 ticks at 0.1 s, one per six frames, with no gap at the load.
    EXPECT_EQ(managerTicks, 12);
}

TEST_F(GameFixture, ResetGameHandsOverToTheStartUpScenesManagers) {
    StartGame();
    GameManager* old = GameManager::instance;
    old->Player.Coin = 999;  // in memory only: the reset reloads the stored profile
    LevelManager::instance->LoadLevel("01_MainMenu");
    // Taken before the reset, because these references turn false once their object is gone. The
    // raw pointer `old` is afterwards only compared, not followed.
    bv::Ref<GameManager> oldRef(old);
    bv::Ref<LevelManager> oldLevel(LevelManager::instance);
    old->ResetGame();
    EXPECT_FALSE(oldRef);
    EXPECT_FALSE(oldLevel);
    ASSERT_NE(GameManager::instance, nullptr);
    EXPECT_NE(GameManager::instance, old);
    EXPECT_EQ(GameManager::instance->Player.Coin, 40);
    EXPECT_EQ(engine->ActiveSceneName(), "00_Splash");
    ASSERT_NE(LevelManager::instance, nullptr);
    Frames(2);
    EXPECT_EQ(LiveCopies<GameManager>(*engine), 1);
    EXPECT_EQ(LiveCopies<LevelManager>(*engine), 1);
}

}  // namespace

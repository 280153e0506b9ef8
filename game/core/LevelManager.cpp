/*
 * Switches scenes by name, by index order or after a delay, passing each request on to the engine.
 * LoadLevel acts within the call, while LoadSceneAsynch and the automatic advance run as tasks of
 * this manager.
 */
#include "game/core/LevelManager.h"

#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/SingleInstance.h"

LevelManager* LevelManager::instance = nullptr;

void LevelManager::Awake() {
    bv::ClaimSingleInstance(instance, this);
}

void LevelManager::OnDestroy() {
    bv::ReleaseSingleInstance(instance, this);
}

void LevelManager::Start() {
    if (autoLoadNextLevelAfter > 0) {
        StartTask([](LevelManager* self, double delay) -> bv::Task {
            co_await bv::RealSeconds(delay);
            self->LoadNextLevel();
        }(this, autoLoadNextLevelAfter));
    }
}

void LevelManager::LoadLevel(const std::string& name) {
    // The handler is copied first: loading may replace it.
    auto handler = OnNewLevelLoaded;
    if (bv::Engine::Current().LoadScene(name) && handler)
        handler(name);
}

void LevelManager::LoadSceneAsynch(const std::string& name) {
    // The name travels as a by-value parameter, kept in the coroutine frame: the caller's
    // reference may be gone by the time the next frame resumes it.
    StartTask([](LevelManager* self, std::string scene) -> bv::Task {
        co_await bv::NextFrame();
        if (bv::Engine::Current().LoadScene(scene) && self->OnNewLevelLoaded)
            self->OnNewLevelLoaded(scene);
    }(this, name));
}

void LevelManager::LoadNextLevel() {
    auto& engine = bv::Engine::Current();
    // With nine scenes, index 7 moves on to 8, while 8 gives 9, which is not below the count, and
    // the call ends there.
    int next = engine.ActiveSceneIndex() + 1;
    if (next >= engine.SceneCount()) {
        bv::Log::Error("There is no scene after " + engine.ActiveSceneName());
        return;
    }
    // Scenes are registered by bare name, which is already the path without folder and extension.
    std::string name = engine.SceneName(next);
    if (OnNewLevelLoaded)
        OnNewLevelLoaded(name);
    engine.LoadScene(next);
}

void LevelManager::BackToMainMenu() {
    bv::Engine::Current().LoadScene("01_MainMenu");
}

void LevelManager::Quit() {
    bv::Engine::Current().RequestQuit();
}

int LevelManager::GetActiveSceneIndex() const {
    return bv::Engine::Current().ActiveSceneIndex();
}

std::string LevelManager::GetActiveScene() const {
    return bv::Engine::Current().ActiveSceneName();
}

SceneHandle LevelManager::GetSceneByName(const std::string& name) const {
    // A negative index marks an unknown scene; the handle then has an empty name and IsValid is
    // false.
    int index = bv::Engine::Current().SceneIndex(name);
    return {index >= 0 ? name : std::string(), index};
}

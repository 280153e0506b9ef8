#pragma once
// Every scene change of the game goes through the single LevelManager (persistent; a later
// copy destroys itself on creation). Scenes load at once: when LoadLevel returns, the old
// scene's objects are gone (their tasks ended) and the new scene's objects are awake.
#include <functional>
#include <string>

#include "game/core/BaseManager.h"

struct SceneHandle {
    std::string name;
    int buildIndex = -1;
    bool IsValid() const { return buildIndex >= 0; }
};

class LevelManager : public BaseManager {
  public:
    static LevelManager* instance;

    // Called with the scene's name after each switch; does nothing until set.
    std::function<void(const std::string&)> OnNewLevelLoaded = [](const std::string&) {};
    // Above 0: the next registered scene is loaded this many real seconds after start.
    double autoLoadNextLevelAfter = 0;

    void LoadLevel(const std::string& name);
    // Loads over the following frame, then calls OnNewLevelLoaded.
    void LoadSceneAsynch(const std::string& name);
    void LoadNextLevel();
    void BackToMainMenu();
    void Quit();
    int GetActiveSceneIndex() const;
    std::string GetActiveScene() const;
    SceneHandle GetSceneByName(const std::string& name) const;

    void Awake() override;
    void Start() override;
    void OnDestroy() override;
};

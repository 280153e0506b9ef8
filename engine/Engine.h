#pragma once
// One running game: its scheduler, tweens, scenes, persistent objects and the frame step.
// Exactly one Engine is current at a time (tests make their own). Main thread only.
//
// A frame (Step): drain the main-thread queue; advance time; Start for behaviours enabled
// before the frame; Update; resume due tasks and run due delayed calls; play tweens; finish
// deferred destroys and release destroyed memory.
//
// Scenes are registered by name in order (index 0 first) with a builder. Loading one destroys
// the current scene's objects at once (their tasks and tweens end) and builds the new scene;
// objects marked persistent stay. A build defers Awake/OnEnable to its end, so every object
// of a scene exists when the first Awake runs.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Math.h"
#include "engine/Node.h"
#include "engine/Scheduler.h"
#include "engine/TweenManager.h"

namespace bv {

class Behaviour;
class Component;

class Engine {
  public:
    using SceneBuilder = std::function<void(Node& root)>;
    using PrefabBuilder = std::function<void(Node& node)>;

    Engine();
    ~Engine();
    static Engine& Current();
    static bool HasCurrent();

    Scheduler& GetScheduler() { return scheduler_; }
    TweenManager& Tweens() { return tweens_; }

    // The reference canvas every scene is laid out on (portrait 1080 x 1920).
    Vec2 CanvasSize() const { return canvasSize_; }
    void SetCanvasSize(Vec2 size) { canvasSize_ = size; }

    void RegisterScene(const std::string& name, SceneBuilder build);
    int SceneCount() const { return static_cast<int>(scenes_.size()); }
    int SceneIndex(const std::string& name) const;  // -1 when not registered
    std::string SceneName(int index) const;
    bool LoadScene(const std::string& name);
    bool LoadScene(int index);
    int ActiveSceneIndex() const { return activeScene_; }
    std::string ActiveSceneName() const { return SceneName(activeScene_); }
    // The current scene's root node (a canvas-sized node named after the scene).
    Node& SceneRoot() { return *sceneRoot_; }
    // Keeps a node across scene loads: it moves (with its subtree) to the persistent root.
    void DontDestroyOnLoad(Node& node);
    Node& PersistentRoot() { return *persistentRoot_; }
    // Depth-first search of the scene and the persistent objects.
    Node* Find(const std::string& name);

    // Named resources that build a subtree at run time ("Dialogs/OutOfLife"); the new node
    // carries the name's last segment.
    void RegisterPrefab(const std::string& name, PrefabBuilder build);
    bool HasPrefab(const std::string& name) const;
    Node* Instantiate(const std::string& name, Node& parent);

    // Destroys at the end of the frame / at once (memory is released at the end of the frame).
    void Destroy(Node& node);
    void Destroy(Component& component);
    void DestroyImmediate(Node& node);

    void Step(double realSeconds);
    // Destroys every object, persistent ones too, as closing the game would (scenes stay registered).
    void DestroyAll();
    void RequestQuit() { quitRequested_ = true; }
    bool QuitRequested() const { return quitRequested_; }

    // Behaviours that are enabled and active now.
    std::vector<Behaviour*> ActiveBehaviours() const;

    // Called by Node/Behaviour when activity changes; the subtree's behaviours get their hooks.
    void Activate(Node& node);
    void Deactivate(Node& node);
    void ActivateComponent(Component& component);
    bool IsLive(const Node& node) const;
    bool Building() const { return buildDepth_ > 0; }

  private:
    struct Scene {
        std::string name;
        SceneBuilder build;
    };
    struct Prefab {
        std::string name;
        PrefabBuilder build;
    };
    void EnableBehaviour(Behaviour& behaviour);
    void FinishDestroys();

    Scheduler scheduler_;
    TweenManager tweens_;
    Vec2 canvasSize_{1080, 1920};
    std::vector<Scene> scenes_;
    std::vector<Prefab> prefabs_;
    std::unique_ptr<Node> sceneRoot_;
    std::unique_ptr<Node> persistentRoot_;
    int activeScene_ = -1;
    int buildDepth_ = 0;
    std::vector<Ref<Behaviour>> enabled_;
    std::vector<Ref<Node>> pendingNodes_;
    std::vector<Ref<Component>> pendingComponents_;
    std::vector<std::unique_ptr<Node>> graveyard_;
    std::vector<std::unique_ptr<Component>> componentGraveyard_;
    bool quitRequested_ = false;
    Engine* previous_ = nullptr;
};

}  // namespace bv

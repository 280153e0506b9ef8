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
#include "engine/Picture.h"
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

    // Every screen is designed on the portrait reference of 1080 x 1920 canvas pixels.
    static constexpr Vec2 ReferenceSize{1080, 1920};

    // The canvas the scenes are laid out on. It takes the shape of the screen it is shown on,
    // keeping at least the reference size below the top strip: a taller portrait screen (20:9,
    // 21:9) gives a taller canvas, a wider one (a tablet) a wider canvas, so the pictures fill it
    // with no bars; a landscape screen shows the portrait canvas centred (the renderer draws the
    // backdrop beside it). Without a screen size (tests, before the window opens) the canvas is
    // the reference size plus the strip.
    Vec2 CanvasSize() const;
    // The screen in pixels: the window's output, or the size a headless run renders at.
    void SetScreenSize(Vec2 pixels) { screenSize_ = pixels; }
    Vec2 ScreenSize() const { return screenSize_; }
    // Canvas pixels at the top kept for a banner: the scene root lays out below them (SceneRect),
    // the persistent objects over the whole canvas. 0 when no banner is shown.
    void SetTopStrip(float height) { topStrip_ = height > 0 ? height : 0; }
    float TopStrip() const { return topStrip_; }
    // Where the scene root lies on the canvas: all of it below the top strip.
    Rect SceneRect() const;
    // A picture drawn over the whole screen behind the canvas where the canvas does not cover it
    // (landscape), so the sides show the game's theme rather than bars.
    void SetBackdrop(PicturePtr picture) { backdrop_ = std::move(picture); }
    const PicturePtr& Backdrop() const { return backdrop_; }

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
    Vec2 screenSize_{0, 0};
    float topStrip_ = 0;
    PicturePtr backdrop_;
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

/*
 * Owns two node trees, the active scene and the objects that outlive it, and drives their
 * behaviours one step at a time. Loading or instantiating runs a builder and then Activate, which
 * walks a live tree and calls the first hooks. Enabled behaviours collect in enabled_, from which
 * Step calls Start and Update. Destroyed objects are parked in graveyards and freed at the end of
 * a step, so a hook can destroy the object it runs in. Engines can nest: a global pointer names
 * the current one.
 */
#include "engine/Engine.h"

#include <algorithm>
#include <cassert>

#include "engine/Behaviour.h"
#include "engine/LargeBuffers.h"
#include "engine/Log.h"
#include "engine/MainThreadQueue.h"

namespace bv {
namespace {
Engine* current = nullptr;
}

Engine::Engine()
    : sceneRoot_(std::make_unique<Node>("Scene")),
      persistentRoot_(std::make_unique<Node>("DontDestroyOnLoad")) {
    // Remembered so the destructor can hand control back; nested engines must end in reverse order
    // of creation.
    previous_ = current;
    current = this;
    Scheduler::SetCurrent(&scheduler_);
    // The screens' pictures pass through buffers of a megabyte while they are decoded.
    ReturnLargeBuffersWhenFreed();
}

Engine::~Engine() {
    // Objects go while this engine is still current, so their hooks can reach it.
    sceneRoot_->DestroySubtree();
    // Both trees are torn down before either is freed, so a hook of a persistent object can still
    // search the scene root.
    persistentRoot_->DestroySubtree();
    sceneRoot_.reset();
    persistentRoot_.reset();
    graveyard_.clear();
    componentGraveyard_.clear();
    current = previous_;
    Scheduler::SetCurrent(current ? &current->scheduler_ : nullptr);
}

Engine& Engine::Current() {
    assert(current && "no engine is running");
    return *current;
}

bool Engine::HasCurrent() {
    return current != nullptr;
}

Vec2 Engine::CanvasSize() const {
    const Vec2 need{ReferenceSize.x, ReferenceSize.y + topStrip_};
    // An unset screen size, or a screen wider than it is high, falls back to the needed size.
    if (screenSize_.x <= 0 || screenSize_.y <= 0 || screenSize_.x > screenSize_.y)
        return need;
    // One side keeps its needed length and the other grows, so nothing is cut off. If 600 x 900 is
    // needed, a 500 x 1000 screen gives 600 x 1200 and an 800 x 1000 screen gives 720 x 900.
    const float aspect = screenSize_.x / screenSize_.y;
    if (aspect < need.x / need.y)
        return {need.x, need.x / aspect};  // taller than the reference: more height
    return {need.y * aspect, need.y};      // wider: more width
}

Rect Engine::SceneRect() const {
    Vec2 canvas = CanvasSize();
    return {0, topStrip_, canvas.x, canvas.y - topStrip_};
}

void Engine::RegisterScene(const std::string& name, SceneBuilder build) {
    scenes_.push_back({name, std::move(build)});
}

// With duplicate names the scene registered first wins.
int Engine::SceneIndex(const std::string& name) const {
    for (size_t i = 0; i < scenes_.size(); ++i)
        if (scenes_[i].name == name)
            return static_cast<int>(i);
    return -1;
}

std::string Engine::SceneName(int index) const {
    return index >= 0 && index < SceneCount() ? scenes_[index].name : std::string();
}

bool Engine::LoadScene(const std::string& name) {
    int index = SceneIndex(name);
    if (index < 0) {
        Log::Error("Scene '" + name + "' is not registered");
        return false;
    }
    return LoadScene(index);
}

bool Engine::LoadScene(int index) {
    if (index < 0 || index >= SceneCount()) {
        Log::Error("Scene index " + std::to_string(index) + " is not registered");
        return false;
    }
    // The old scene ends now: hooks run, handles go empty, its tasks and tweens stop.
    auto old = std::move(sceneRoot_);
    old->DestroySubtree();
    // Parked instead of freed, because this call may come from a hook inside the old scene.
    graveyard_.push_back(std::move(old));
    sceneRoot_ = std::make_unique<Node>(scenes_[index].name);
    activeScene_ = index;

    // A depth and not a flag, so an Instantiate inside the builder does not end the building state
    // when it returns.
    ++buildDepth_;
    scenes_[index].build(*sceneRoot_);
    --buildDepth_;
    Activate(*sceneRoot_);
    return true;
}

void Engine::DestroyAll() {
    for (auto* root : {&sceneRoot_, &persistentRoot_}) {
        // Copied before the root is moved away, since its replacement takes the same name.
        // Registered scenes and prefabs stay.
        std::string name = (*root)->Name();
        (*root)->DestroySubtree();
        graveyard_.push_back(std::move(*root));
        *root = std::make_unique<Node>(name);
    }
    activeScene_ = -1;
}

void Engine::DontDestroyOnLoad(Node& node) {
    Node* top = &node;
    // Climbs to the ancestor directly below a root, so the whole top-level object moves and not
    // just the given node.
    while (top->Parent() && top->Parent() != sceneRoot_.get() && top->Parent() != persistentRoot_.get())
        top = top->Parent();
    if (top->Parent() != sceneRoot_.get())
        return;  // already persistent, or not in the scene
    persistentRoot_->children_.push_back(top->Detach());
    top->SetParent(persistentRoot_.get());
}

Node* Engine::Find(const std::string& name) {
    if (Node* n = sceneRoot_->Find(name))
        return n;
    return persistentRoot_->Find(name);
}

void Engine::RegisterPrefab(const std::string& name, PrefabBuilder build) {
    prefabs_.push_back({name, std::move(build)});
}

bool Engine::HasPrefab(const std::string& name) const {
    return std::any_of(prefabs_.begin(), prefabs_.end(), [&](auto& p) { return p.name == name; });
}

Node* Engine::Instantiate(const std::string& name, Node& parent) {
    auto it = std::find_if(prefabs_.begin(), prefabs_.end(), [&](auto& p) { return p.name == name; });
    if (it == prefabs_.end()) {
        Log::Error("Resource '" + name + "' not found");
        return nullptr;
    }
    // The node is named after the last path part: "ui/Popup" gives "Popup".
    auto slash = name.rfind('/');
    auto node = std::make_unique<Node>(slash == std::string::npos ? name : name.substr(slash + 1));
    ++buildDepth_;
    it->build(*node);
    Node* raw = parent.AddChild(std::move(node));
    --buildDepth_;
    // Under a detached parent no hook runs here; they wait until that tree is activated.
    if (IsLive(*raw) && raw->ActiveInHierarchy())
        Activate(*raw);
    return raw;
}

bool Engine::IsLive(const Node& node) const {
    const Node* root = &node;
    while (root->Parent())
        root = root->Parent();
    return root == sceneRoot_.get() || root == persistentRoot_.get();
}

// Awake runs even for a disabled behaviour, provided its node is active. Each flag is set before
// its hook, so a hook that leads back here does not run twice.
void Engine::EnableBehaviour(Behaviour& b) {
    if (!b.awoken_) {
        b.awoken_ = true;
        b.Awake();
        if (!b.Alive())
            return;
    }
    // Checked after Awake, which may have disabled the behaviour or its node.
    if (b.enabled_ && !b.enabledState_ && b.GetNode()->ActiveInHierarchy()) {
        b.enabledState_ = true;
        enabled_.push_back(&b);
        b.OnEnable();
    }
}

void Engine::ActivateComponent(Component& component) {
    if (auto* b = dynamic_cast<Behaviour*>(&component); b && b->Alive())
        EnableBehaviour(*b);
}

// Runs a node's own components before its children, so a parent's Awake comes before those below
// it. Each reference is looked up again just before use, as an earlier hook may have destroyed its
// object.
void Engine::Activate(Node& node) {
    if (!node.Alive() || !node.ActiveInHierarchy())
        return;
    // Snapshots: hooks may add, move (persistent managers) or destroy objects while we walk.
    std::vector<Ref<Component>> components(node.components_.size());
    for (size_t i = 0; i < components.size(); ++i)
        components[i] = node.components_[i].get();
    std::vector<Ref<Node>> children(node.children_.size());
    for (size_t i = 0; i < children.size(); ++i)
        children[i] = node.children_[i].get();
    for (auto& c : components)
        if (Component* component = c.Get(); component && node.Alive())
            ActivateComponent(*component);
    for (auto& c : children)
        if (Node* child = c.Get(); child && node.Alive())
            Activate(*child);
}

// Children are disabled before their parent, the reverse of Activate. Indexing rereads the sizes,
// so a hook may append to the lists during the walk.
void Engine::Deactivate(Node& node) {
    for (size_t i = 0; i < node.children_.size(); ++i)
        Deactivate(*node.children_[i]);
    for (size_t i = 0; i < node.components_.size(); ++i) {
        if (auto* b = dynamic_cast<Behaviour*>(node.components_[i].get()); b && b->enabledState_) {
            b->enabledState_ = false;
            b->OnDisable();
        }
    }
}

// Disable hooks run at once, while the node itself lives on until FinishDestroys. The pending flag
// makes a second call do nothing.
void Engine::Destroy(Node& node) {
    if (!node.Alive() || node.pendingDestroy_)
        return;
    bool wasActive = node.ActiveInHierarchy();
    node.pendingDestroy_ = true;
    if (wasActive && IsLive(node))
        Deactivate(node);
    pendingNodes_.push_back(&node);
}

void Engine::Destroy(Component& component) {
    if (!component.Alive())
        return;
    // Unlike a node, a component gets its OnDisable only when FinishDestroys reaches it.
    pendingComponents_.push_back(&component);
}

void Engine::DestroyImmediate(Node& node) {
    if (!node.Alive())
        return;
    node.DestroySubtree();
    // A node with a parent is detached and kept until the graveyard is cleared; one without a
    // parent stays with whoever owns it.
    if (node.Parent())
        graveyard_.push_back(node.Detach());
}

void Engine::FinishDestroys() {
    // The list is taken first, so nodes that hooks destroy during this loop wait for the next
    // call. Components they destroy still go in this one, as that list is taken later.
    auto nodes = std::move(pendingNodes_);
    pendingNodes_.clear();
    for (auto& ref : nodes)
        if (Node* n = ref.Get())
            DestroyImmediate(*n);
    auto components = std::move(pendingComponents_);
    pendingComponents_.clear();
    for (auto& ref : components) {
        Component* c = ref.Get();
        if (!c)
            continue;
        // OnDisable comes before OnDestroy, and a behaviour that never awoke gets no OnDestroy.
        if (auto* b = dynamic_cast<Behaviour*>(c)) {
            if (b->enabledState_)
                b->enabledState_ = false, b->OnDisable();
            if (b->awoken_ && !b->destroyed_)
                b->destroyed_ = true, b->OnDestroy();
        }
        c->MarkDestroyed();
        Node* owner = c->GetNode();
        auto& list = owner->components_;
        auto it = std::find_if(list.begin(), list.end(), [c](auto& p) { return p.get() == c; });
        if (it != list.end())
            componentGraveyard_.push_back(std::move(*it)), list.erase(it);
    }
    // Memory is released only here, after the hooks above, including scenes that LoadScene parked
    // earlier in the step.
    graveyard_.clear();
    componentGraveyard_.clear();
}

std::vector<Behaviour*> Engine::ActiveBehaviours() const {
    std::vector<Behaviour*> out;
    // Entries of disabled behaviours linger until the next Step prunes them, so they are filtered
    // out here.
    for (auto& ref : enabled_)
        if (Behaviour* b = ref.Get(); b && b->enabledState_)
            out.push_back(b);
    return out;
}

// Queued main-thread work and the clock come first, then Start, Update, due scheduler work, tweens
// and last the destroys. Behaviours thus see the new time, and objects destroyed during the step
// stay in memory until its end.
void Engine::Step(double realSeconds) {
    Engine* previous = current;
    current = this;
    Scheduler::SetCurrent(&scheduler_);
    MainThreadQueue::Instance().Drain();
    scheduler_.Advance(realSeconds);

    std::erase_if(enabled_, [](const Ref<Behaviour>& r) { return !r.Get() || !r->enabledState_; });
    // The same behaviour may have been enabled, disabled and enabled again: one entry each.
    std::vector<Behaviour*> snapshot;
    for (auto& ref : enabled_)
        if (std::find(snapshot.begin(), snapshot.end(), ref.Get()) == snapshot.end())
            snapshot.push_back(ref.Get());
    // Behaviours enabled by the hooks below are not in this list and get their Start in the next
    // step.
    std::vector<Ref<Behaviour>> refs(snapshot.begin(), snapshot.end());
    // A separate loop, so every Start in this batch has run before the first Update.
    for (auto& ref : refs) {
        Behaviour* b = ref.Get();
        if (b && b->enabledState_ && !b->started_)
            b->started_ = true, b->Start();
    }
    for (auto& ref : refs) {
        Behaviour* b = ref.Get();
        if (b && b->enabledState_ && !b->GetNode()->PendingDestroy())
            b->Update();
    }

    scheduler_.RunDue();
    // Tweens receive both the scheduler's delta and the raw real time.
    tweens_.Step(scheduler_.DeltaTime(), realSeconds);
    FinishDestroys();
    // Gives control back to the engine that was current before; if there was none, this one stays
    // current.
    current = previous ? previous : this;
}

}  // namespace bv

/*
 * Keeps the scene tree consistent and works out where its rectangles lie. Ownership runs downwards
 * through unique_ptr while parent_ is a plain back pointer, so AddChild and Detach change both
 * together. Changes reach the current Engine only when one exists, is not building and counts the
 * node as live. DestroySubtree runs the closing callbacks and empties handles but frees nothing;
 * memory stays until the owning vectors let go.
 */
#include "engine/Node.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "engine/Behaviour.h"
#include "engine/Component.h"
#include "engine/Engine.h"

namespace bv {

Node::Node(std::string name) : name_(std::move(name)) {}

Node::~Node() {
    // Children and components go first so their handles are empty before this one's.
    components_.clear();
    children_.clear();
}

Node* Node::CreateChild(const std::string& name) {
    return AddChild(std::make_unique<Node>(name));
}

Node* Node::AddChild(std::unique_ptr<Node> child) {
    assert(child && !child->parent_);
    Node* raw = child.get();
    raw->parent_ = this;
    children_.push_back(std::move(child));
    if (Engine::HasCurrent()) {
        Engine& engine = Engine::Current();
        // Checked after linking, because ActiveInHierarchy walks parent_ and must see the new
        // ancestors.
        if (!engine.Building() && engine.IsLive(*raw) && raw->ActiveInHierarchy())
            engine.Activate(*raw);
    }
    return raw;
}

std::unique_ptr<Node> Node::Detach() {
    if (!parent_)
        return nullptr;
    auto& siblings = parent_->children_;
    auto it = std::find_if(siblings.begin(), siblings.end(), [this](auto& c) { return c.get() == this; });
    assert(it != siblings.end());
    // Ownership moves out first, so the erase drops an empty slot instead of deleting the node.
    std::unique_ptr<Node> self = std::move(*it);
    siblings.erase(it);
    parent_ = nullptr;
    return self;
}

int Node::SiblingIndex() const {
    if (!parent_)
        return 0;
    auto& siblings = parent_->children_;
    for (size_t i = 0; i < siblings.size(); ++i)
        if (siblings[i].get() == this)
            return static_cast<int>(i);
    return 0;
}

void Node::SetSiblingIndex(int index) {
    if (!parent_)
        return;
    auto& siblings = parent_->children_;
    int from = SiblingIndex();
    // The index is the final position, counted after the node has been taken out. In A B C D,
    // moving A to 2 leaves B C D and inserts before D, giving B C A D. Out-of-range values land at
    // the nearest end.
    index = std::clamp(index, 0, static_cast<int>(siblings.size()) - 1);
    auto self = std::move(siblings[from]);
    siblings.erase(siblings.begin() + from);
    siblings.insert(siblings.begin() + index, std::move(self));
}

void Node::SetAsLastSibling() {
    if (parent_)
        SetSiblingIndex(static_cast<int>(parent_->children_.size()) - 1);
}

Node* Node::Find(const std::string& name) {
    // A destroyed node is passed over even when its name matches, since it may still sit in the
    // tree until its memory is released.
    if (name_ == name && Alive())
        return this;
    for (auto& child : children_)
        if (Node* found = child->Find(name))
            return found;
    return nullptr;
}

Node* Node::Root() {
    Node* n = this;
    while (n->parent_)
        n = n->parent_;
    return n;
}

bool Node::ActiveInHierarchy() const {
    for (const Node* n = this; n; n = n->parent_)
        if (!n->active_ || n->pendingDestroy_)
            return false;
    return true;
}

void Node::SetActive(bool active) {
    if (active_ == active)
        return;
    // Read before the flag changes: the engine is told only if the effective state flips.
    // Switching on a node under an inactive parent changes active_ and nothing else.
    bool wasActive = ActiveInHierarchy();
    active_ = active;
    if (!Engine::HasCurrent())
        return;
    Engine& engine = Engine::Current();
    if (engine.Building() || !engine.IsLive(*this))
        return;
    if (!wasActive && ActiveInHierarchy())
        engine.Activate(*this);
    if (wasActive && !ActiveInHierarchy())
        engine.Deactivate(*this);
}

void Node::AttachComponent(std::unique_ptr<Component> component) {
    Component* raw = component.get();
    raw->node_ = this;
    components_.push_back(std::move(component));
    if (Engine::HasCurrent()) {
        Engine& engine = Engine::Current();
        if (!engine.Building() && engine.IsLive(*this) && ActiveInHierarchy())
            engine.ActivateComponent(*raw);
    }
}

void Node::DestroySubtree() {
    if (!Alive())
        return;
    for (auto& child : children_)
        child->DestroySubtree();
    // Each flag is updated before its callback, so a handler that reaches this code again does not
    // get the same callback twice. A component that never awoke gets no OnDestroy.
    for (auto& c : components_) {
        if (!c->Alive())
            continue;
        if (auto* b = dynamic_cast<Behaviour*>(c.get())) {
            if (b->enabledState_)
                b->enabledState_ = false, b->OnDisable();
            if (b->awoken_ && !b->destroyed_)
                b->destroyed_ = true, b->OnDestroy();
        }
    }
    // A separate pass, so that handles to sibling components still resolve while the callbacks
    // above run.
    for (auto& c : components_)
        c->MarkDestroyed();
    MarkDestroyed();
}

Rect Node::LocalRect(const Rect& parent) const {
    // Example: parent {0, 0, 200, 100}, both anchors and pivot (0, 1), position (10, -20), size 50
    // x 30. The anchor point is the top left corner (0, 0), the pivot lands at (10, 20), and the
    // result is {10, 20, 50, 30}.
    const RectTransform& t = transform;
    // Anchors and the anchored position count y upwards; canvas space counts it downwards.
    float minX = parent.x + parent.w * t.anchorMin.x, maxX = parent.x + parent.w * t.anchorMax.x;
    // The flip swaps the roles: anchorMax.y, the upper edge, yields the smaller canvas y.
    float minY = parent.y + parent.h * (1 - t.anchorMax.y), maxY = parent.y + parent.h * (1 - t.anchorMin.y);
    float w = (maxX - minX) + t.sizeDelta.x;
    float h = (maxY - minY) + t.sizeDelta.y;
    float anchorX = Lerp(minX, maxX, t.pivot.x);
    float anchorY = Lerp(maxY, minY, t.pivot.y);
    float pivotX = anchorX + t.anchoredPosition.x;
    float pivotY = anchorY - t.anchoredPosition.y;
    return {pivotX - w * t.pivot.x, pivotY - h * (1 - t.pivot.y), w, h};
}

Rect Node::WorldRect() const {
    // A node without a parent takes its rectangle from the engine and its own transform is
    // ignored; descendants are then placed level by level from there.
    if (!parent_) {
        if (!Engine::HasCurrent())
            return {0, 0, Engine::ReferenceSize.x, Engine::ReferenceSize.y};
        Engine& engine = Engine::Current();
        if (this == &engine.SceneRoot())
            return engine.SceneRect();
        Vec2 canvas = engine.CanvasSize();
        return {0, 0, canvas.x, canvas.y};
    }
    return LocalRect(parent_->WorldRect());
}

}  // namespace bv

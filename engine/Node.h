#pragma once
// A node of a scene tree: a name, an active flag, a rect transform and components.
// A parent owns its children and a node owns its components. Destroying is deferred to the end
// of the frame (Engine::Destroy) unless asked for at once (Engine::DestroyImmediate); either way
// the memory is released only at the end of the frame, so a handler may destroy its own node.
//
// Rect transform, as in the editor the screens were designed in: the node's rectangle is placed
// inside its parent's rectangle by anchors (fractions of the parent, 0..1, x from the left and
// y from the BOTTOM), an anchored position of the pivot relative to the anchor point (y up), and
// a size delta (the size when both anchors coincide). Scale and rotation (degrees, clockwise on
// screen) apply about the pivot and are inherited by children when drawn. WorldRect gives the
// resulting rectangle in canvas space, whose y grows downwards.
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Object.h"

namespace bv {

class Component;
class Engine;

struct RectTransform {
    Vec2 anchorMin{0.5f, 0.5f};
    Vec2 anchorMax{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};
    Vec2 anchoredPosition{0, 0};
    Vec2 sizeDelta{100, 100};
    Vec2 scale{1, 1};
    float rotation = 0;

    // Fill the parent: anchors at its corners, no size delta.
    void Stretch() { anchorMin = {0, 0}, anchorMax = {1, 1}, sizeDelta = {0, 0}, anchoredPosition = {0, 0}; }
};

class Node final : public Object {
  public:
    explicit Node(std::string name);
    ~Node() override;

    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }

    RectTransform transform;

    // Children (owned). CreateChild attaches a new node at the end.
    Node* CreateChild(const std::string& name);
    // Takes ownership of a detached node (from Detach or a prefab builder).
    Node* AddChild(std::unique_ptr<Node> child);
    std::unique_ptr<Node> Detach();
    Node* Parent() const { return parent_; }
    const std::vector<std::unique_ptr<Node>>& Children() const { return children_; }
    int SiblingIndex() const;
    void SetAsLastSibling();
    void SetSiblingIndex(int index);
    // Depth-first search of the subtree (this node included) by name; null if none.
    Node* Find(const std::string& name);
    Node* Root();

    // Active flag of this node, and whether it and every ancestor are active.
    bool ActiveSelf() const { return active_; }
    bool ActiveInHierarchy() const;
    void SetActive(bool active);

    // Components. Add runs Awake/OnEnable at once when the node is live and active in a running
    // scene; while a scene or prefab is being built they run when the build ends.
    template <class T, class... Args>
    T* Add(Args&&... args) {
        static_assert(std::is_base_of_v<Component, T>);
        auto component = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = component.get();
        AttachComponent(std::move(component));
        return raw;
    }
    template <class T>
    T* Get() const {
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get()); t && c->Alive())
                return t;
        return nullptr;
    }
    template <class T>
    T* GetInChildren() {
        if (auto* t = Get<T>())
            return t;
        for (auto& child : children_)
            if (auto* t = child->GetInChildren<T>())
                return t;
        return nullptr;
    }
    template <class T>
    void GetAllInChildren(std::vector<T*>& out, bool includeInactive = true) {
        if (!includeInactive && !active_)
            return;
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get()); t && c->Alive())
                out.push_back(t);
        for (auto& child : children_)
            child->GetAllInChildren(out, includeInactive);
    }
    const std::vector<std::unique_ptr<Component>>& Components() const { return components_; }

    // Layout: the node's rectangle in canvas space before scale and rotation.
    Rect LocalRect(const Rect& parentRect) const;
    Rect WorldRect() const;

    bool PendingDestroy() const { return pendingDestroy_; }

  private:
    friend class Engine;
    friend class SceneManager;
    void AttachComponent(std::unique_ptr<Component> component);
    void SetParent(Node* parent) { parent_ = parent; }
    // Marks this subtree destroyed (handles empty), calling OnDisable/OnDestroy. Children first.
    void DestroySubtree();

    std::string name_;
    bool active_ = true;
    bool pendingDestroy_ = false;
    Node* parent_ = nullptr;
    std::vector<std::unique_ptr<Node>> children_;
    std::vector<std::unique_ptr<Component>> components_;
};

}  // namespace bv

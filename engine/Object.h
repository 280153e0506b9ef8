#pragma once
// Base of everything that lives in a scene (nodes and their components) and the weak handle
// to it. A Ref reads as empty once its target is destroyed, even while the memory is still held
// until the end of the frame, so code can ask "if the row still exists" without dangling.
#include <cassert>
#include <memory>
#include <string>

namespace bv {

class Object;

struct ObjectLife {
    Object* object = nullptr;  // null once destroyed
};

class Object {
  public:
    Object() : life_(std::make_shared<ObjectLife>(ObjectLife{this})) {}
    virtual ~Object() { life_->object = nullptr; }
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    bool Alive() const { return life_->object != nullptr; }
    const std::shared_ptr<ObjectLife>& Life() const { return life_; }

  private:
    friend class Node;
    friend class Engine;
    // Called by the owner when the object is destroyed: handles read empty from here on.
    void MarkDestroyed() { life_->object = nullptr; }
    std::shared_ptr<ObjectLife> life_;
};

template <class T>
class Ref {
  public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* target) {
        if (target)
            life_ = target->Life(), raw_ = target;
    }
    template <class U>
    Ref(const Ref<U>& other) : life_(other.life_), raw_(other.raw_) {}

    T* Get() const {
        auto life = life_.lock();
        return life && life->object ? raw_ : nullptr;
    }
    T* operator->() const {
        T* p = Get();
        assert(p && "dereferencing an empty Ref");
        return p;
    }
    T& operator*() const { return *operator->(); }
    explicit operator bool() const { return Get() != nullptr; }
    bool operator==(const Ref& other) const { return Get() == other.Get(); }
    bool operator==(const T* other) const { return Get() == other; }
    void Reset() { life_.reset(), raw_ = nullptr; }
    // True when it was bound to something that has since been destroyed.
    bool Expired() const { return raw_ != nullptr && Get() == nullptr; }

  private:
    template <class U>
    friend class Ref;
    std::weak_ptr<ObjectLife> life_;
    T* raw_ = nullptr;
};

}  // namespace bv

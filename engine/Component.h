#pragma once
// A part of a node. Plain components (Image, Text, Button ...) are data the renderer and the
// input router read; Behaviours add the lifecycle hooks.
#include "engine/Object.h"

namespace bv {

class Node;

class Component : public Object {
  public:
    ~Component() override = default;
    Node* GetNode() const { return node_; }

  private:
    friend class Node;
    friend class Engine;
    Node* node_ = nullptr;
};

}  // namespace bv

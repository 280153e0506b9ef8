#pragma once
// The steps of the match screens' animation sequences: linear changes of one node's scale, local
// x or y, or x scale, placed at a time from the sequence's start. Each tween belongs to the node it
// changes. Main thread only.
#include "engine/Node.h"
#include "engine/Tween.h"
#include "engine/UiComponents.h"

namespace MatchTweens {

// At `at` seconds, `node` scales to `to` over `seconds`.
void Scale(bv::Sequence& sequence, double at, bv::Node* node, bv::Vec2 to, double seconds);
void Scale(bv::Sequence& sequence, double at, bv::Node* node, float to, double seconds);
void ScaleX(bv::Sequence& sequence, double at, bv::Node* node, float to, double seconds);
void ScaleY(bv::Sequence& sequence, double at, bv::Node* node, float to, double seconds);
// Local x / y: the anchored position's (y up: a node 350 above its anchor has y = 350).
void MoveX(bv::Sequence& sequence, double at, bv::Node* node, float x, double seconds);
void MoveY(bv::Sequence& sequence, double at, bv::Node* node, float y, double seconds);
void Tint(bv::Sequence& sequence, double at, bv::Image* image, bv::Color to, double seconds);
// The grow-then-settle pop: to `peak` at `at` over `grow`, then to 1 at `settleAt` over `settle`.
void Pop(bv::Sequence& sequence, bv::Node* node, float peak, double at, double grow, double settleAt,
         double settle);

}  // namespace MatchTweens

#pragma once
// The look of the ClassicMode progress track (Player.CM_State): a node `name` holding a line of
// `Steps` stations "State0" ... "State5", each a dot "Dot" with a tick "Tick" on it, joined by a
// bar, and at its end the chest: "ChestIcon" (closed) or, from CM_State 6 on, "ReadyChest" (open,
// glowing). Station c shows done (green dot, tick) when c < state, under way (orange dot) when
// c == state, ahead (grey dot) otherwise. Main thread only.
#include <string>

#include "engine/Math.h"

namespace bv {
class Node;
}

namespace ProgressTrackUi {

inline constexpr int Steps = 6;

// Builds the track under `parent`, centred, `width` canvas pixels wide, showing `state`.
bv::Node* Build(bv::Node& parent, const std::string& name, int state, float width);
// Shows `state` on a track made by Build (stations and chest).
void Show(bv::Node& track, int state);

}  // namespace ProgressTrackUi

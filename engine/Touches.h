#pragma once
// The screen's touches as the game's screens see them: a touch begins, moves and ends at points
// in canvas pixels (y down). The window's pointer (the mouse or the first finger) feeds every
// press, move and release here besides routing it to the buttons, and the automation's `swipe`
// feeds the same three phases, so a drag and a scripted swipe meet the same rules. A listener
// belongs to an owner and ends with it. Main thread only.
#include <functional>

#include "engine/Math.h"
#include "engine/Object.h"

namespace bv {

enum class TouchPhase { Began, Moved, Ended };

class Touches {
  public:
    using Listener = std::function<void(TouchPhase phase, Vec2 canvasPoint)>;
    // Sets (or replaces) `owner`'s listener.
    static void Listen(const Object& owner, Listener listener);
    static void StopListening(const Object& owner);
    // Gives the touch to every live listener, in the order they started listening.
    static void Feed(TouchPhase phase, Vec2 canvasPoint);
};

}  // namespace bv

#pragma once
// The back key (Escape on a desktop, the Android back key): one press goes to the most recently
// set handler whose owner still lives. A screen sets its handler when it is shown (its owner is
// the screen's controller or node), so the handler ends with the scene; an earlier handler gets
// the key again once a later one's owner is gone. An overlay drawn above every scene (a
// full-screen ad) sets an overlay handler: while one lives it takes the key before any screen's
// handler, even one set later by a scene opened under it. The window and the automation `back`
// command both press it. Main thread only.
#include <functional>

#include "engine/Object.h"

namespace bv {

class BackKey {
  public:
    // Sets (or replaces) `owner`'s handler and makes it the most recent one.
    static void SetHandler(const Object& owner, std::function<void()> handler);
    // As SetHandler, for an overlay above every scene.
    static void SetOverlayHandler(const Object& owner, std::function<void()> handler);
    static void ClearHandler(const Object& owner);
    // Calls the most recent live handler; false when there is none.
    static bool Press();
    static bool HasHandler();
};

}  // namespace bv

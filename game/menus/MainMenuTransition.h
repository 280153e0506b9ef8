#pragma once
// The zoom of one main menu page while the bottom bar switches pages: PageSwipe(true) scales the
// page (this behaviour's node) to 1 and PageSwipe(false) to 0, in 0.2 s of game time. A new call
// replaces a zoom still running. Main thread only; the tween ends with the page.
#include <memory>

#include "engine/Behaviour.h"
#include "engine/Tween.h"

class MainMenuTransition : public bv::Behaviour {
  public:
    static constexpr double Duration = 0.2;

    void PageSwipe(bool isActive);

  private:
    std::weak_ptr<bv::Tween> running_;
};

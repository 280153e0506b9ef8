#pragma once
// The progress row of the category screen: the ClassicMode steps (Player.CM_State) with the
// chest at the end. Each time it is shown (and after a chest it created closes) it paints the
// steps with `showSteps` (the screen designer's look: done, under way, ahead), shows the closed
// chest `ChestIcon` up to 5 steps and the ready chest `ReadyChest` from 6 steps on, and sets the
// caption ("CHEST PROGRESS s/6", "CHEST READY!").
//
// OnChestClaim (the ready chest): only from 6 steps on, the row starts again (CM_State = 0), the
// closed chest shows again and "Canvas-Chest" opens on the scene; its grant saves the profile
// with the reset and syncs it like every other grant. Main thread only.
#include <functional>

#include "engine/Behaviour.h"
#include "engine/Node.h"
#include "engine/UiComponents.h"

class StateManager : public bv::Behaviour {
  public:
    static constexpr int ChestSteps = 6;

    bv::Ref<bv::Node> track;
    bv::Ref<bv::Node> ChestIcon, ReadyChest;
    bv::Ref<bv::Text> Caption;
    std::function<void(bv::Node& track, int state)> showSteps;

    void Refresh();
    void OnChestClaim();

    void OnEnable() override { Refresh(); }
};

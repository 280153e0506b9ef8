#pragma once
// Spins its node at constant speeds, in degrees per second of game time about the x, y and z
// axes. The canvas is flat: z turns the node (positive: counter-clockwise on screen, as in the
// editor the screens came from), x and y turn it out of the screen, which shows as the node
// narrowing along y and x (an orthographic view).
#include "engine/Behaviour.h"
#include "engine/Math.h"

class RotateBy : public bv::Behaviour {
  public:
    float x = 0, y = 0, z = 0;

    void Awake() override;
    void Update() override;

  private:
    float angleX_ = 0, angleY_ = 0;
    bv::Vec2 baseScale_{1, 1};
};

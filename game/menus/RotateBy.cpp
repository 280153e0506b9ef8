/*
 * Turns a node a little each frame by speed times frame time, and imitates turns out of the screen
 * by scaling it from the size captured in Awake.
 */
#include "game/menus/RotateBy.h"

#include <cmath>

#include "engine/Engine.h"
#include "engine/Node.h"

void RotateBy::Awake() {
    baseScale_ = GetNode()->transform.scale;
}

void RotateBy::Update() {
    float dt = static_cast<float>(bv::Engine::Current().GetScheduler().DeltaTime());
    auto& t = GetNode()->transform;
    // The engine's rotation turns clockwise.
    t.rotation = std::fmod(t.rotation - z * dt, 360.f);
    // Without such a turn the scale is left alone, so other code may animate it.
    if (x == 0 && y == 0)
        return;
    angleX_ = std::fmod(angleX_ + x * dt, 360.f);
    angleY_ = std::fmod(angleY_ + y * dt, 360.f);
    constexpr float toRadians = 3.14159265f / 180;
    // At 60 degrees the cosine is 0.5 and the side is halved; beyond 90 it is negative, which
    // mirrors the node.
    t.scale = {baseScale_.x * std::cos(angleY_ * toRadians), baseScale_.y * std::cos(angleX_ * toRadians)};
}

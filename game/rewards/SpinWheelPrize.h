#pragma once
// The prize wheel's eight sectors and the angle test that stands in for the pointer touching the
// wheel (the engine has no physics).
//
// Angles: a sector spans [from, to) degrees of the wheel's picture, measured clockwise from
// 12 o'clock of the unrotated picture; slot 0 wraps through 0 (335..360 and 0..18). The angle
// under the pointer is the picture's angle that the pointer points at:
//     PointerAngle = pointer's direction from the wheel's centre (clockwise from 12 o'clock)
//                    - the wheel node's rotation (clockwise on screen),
// read in [0, 360). With the pointer at 12 o'clock it is the wheel's rotation taken
// counter-clockwise, so a wheel turned clockwise by r shows the sector containing 360 - r.
// Which sector lies where is shared with the artwork (assets/ui/wheel.png, drawn by
// tools/art/make-art.mjs from the same table).
//
// When the wheel stops, it snaps to the sector's snap angle: from the upper part of slot 0
// (335..360) to 360, from its lower part (0..18) to 0, to the snap of the table elsewhere.
#include <array>
#include <string>

struct Player;

struct SpinWheelPrize {
    enum class Kind { Coin, Life, Power2X, PowerReveal, PowerEliminate };

    int slot = 0;
    float from = 0, to = 0;  // degrees; slot 0 has from = -25
    float snap = 0;
    std::string label;  // shown on the collect panel
    Kind kind = Kind::Coin;
    int amount = 0;

    static const std::array<SpinWheelPrize, 8>& Table();
    // Any angle brought into [0, 360).
    static float NormalizeAngle(float degrees);
    // The sector containing `angle` (any value; it is normalised first).
    static const SpinWheelPrize& At(float angle);
    // The snap angle for a resting angle in this sector (360 or 0 for the two parts of slot 0).
    float SnapAngle(float angle) const;
    // Pays the prize: coins and power-ups to `player` in memory, lives past the cap through
    // LifeManager::AddPurchasedLife (stored at once). Saving the profile is the caller's.
    void Pay(Player& player) const;
};

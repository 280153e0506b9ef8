/*
 * Maps an angle on the wheel to a prize and pays it out. At normalises the angle and scans the
 * table for the sector holding it; SnapAngle and Pay then work on the sector found.
 */
#include "game/rewards/SpinWheelPrize.h"

#include <cmath>

#include "game/core/Player.h"
#include "game/rewards/LifeManager.h"

const std::array<SpinWheelPrize, 8>& SpinWheelPrize::Table() {
    using K = Kind;
    // Columns: slot, from, to, snap, label, kind, amount. Each sector's end is the next one's
    // start, and -25 is 335 a turn earlier, so no angle falls between two sectors.
    static const std::array<SpinWheelPrize, 8> table{{
        {0, -25, 18, 0, "x1", K::Power2X, 1},
        {1, 18, 64, 43, "1", K::Life, 1},
        {2, 64, 108, 88, "10", K::Coin, 10},
        {3, 108, 154, 132, "3", K::PowerReveal, 3},
        {4, 154, 199, 177, "x1", K::PowerEliminate, 1},
        {5, 199, 244, 222, "35", K::Coin, 35},
        {6, 244, 288, 267, "1", K::Life, 1},
        {7, 288, 335, 311, "25", K::Coin, 25},
    }};
    return table;
}

float SpinWheelPrize::NormalizeAngle(float degrees) {
    // An infinite or NaN angle would give NaN below, which fails every comparison with a sector.
    if (!std::isfinite(degrees))
        return 0;
    float angle = std::fmod(degrees, 360.f);
    // fmod keeps the sign: -390 becomes -30, then 330.
    if (angle < 0)
        angle += 360.f;
    // fmod of a tiny negative value plus 360 rounds to 360 itself.
    return angle >= 360.f ? 0.f : angle;
}

const SpinWheelPrize& SpinWheelPrize::At(float angle) {
    float z = NormalizeAngle(angle);
    for (const SpinWheelPrize& prize : Table()) {
        // 340 passes the first test of slot 0 (340 >= 335); exactly 18 belongs to slot 1.
        if (prize.from < 0 ? (z >= prize.from + 360.f || z < prize.to) : (z >= prize.from && z < prize.to))
            return prize;
    }
    return Table()[0];  // unreachable: the sectors cover the circle
}

float SpinWheelPrize::SnapAngle(float angle) const {
    if (from < 0)
        return NormalizeAngle(angle) >= from + 360.f ? 360.f : 0.f;
    return snap;
}

void SpinWheelPrize::Pay(Player& player) const {
    switch (kind) {
        case Kind::Coin:
            player.Coin += amount;
            break;
        case Kind::Life:
            LifeManager::AddPurchasedLife(amount);
            break;
        case Kind::Power2X:
            player.Power_2X += amount;
            break;
        case Kind::PowerReveal:
            player.Power_Reveal += amount;
            break;
        case Kind::PowerEliminate:
            player.Power_Eliminate += amount;
            break;
    }
}

#pragma once
// One card of the mini-game: a prize type and its amount. A card of type None is a deport card.
#include "game/core/Enums.h"

struct MiniGamePrize {
    PrizeType prizeType = PrizeType::None;
    int qty = 0;

    bool IsDeport() const { return prizeType == PrizeType::None; }
};

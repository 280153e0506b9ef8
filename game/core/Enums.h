#pragma once
// The game's enumerations. Stored and compared as their integer values (profile JSON, the
// preference store, the game database), so the numbers never change.

enum class Auth : int { Facebook = 0, Google = 1, Guest = 2, None = 3 };

enum class GameType : int { ClassicMode = 0, RaceAgainstTime = 1, ChallangeMode = 2 };

enum class PowerUpType : int {
    Power_2X = 0,
    Power_Swap = 1,
    Power_Reveal = 2,
    Power_Eliminate = 3,
    Power_None = 4
};

enum class PrizeType : int {
    Diamond = 0,
    Coin = 1,
    Power_2X = 2,
    Power_Swap = 3,
    Power_Reveal = 4,
    Power_Eliminate = 5,
    None = 6
};

enum class MissionState : int { Available = 0, Completed = 1, Claim = 2 };

#pragma once
// The game's scenes, registered in this order ("00_Splash" is index 0; the start-up screen
// is known by that index).
#include <array>
#include <string_view>

namespace bv {
class Engine;
}

namespace Scenes {

inline constexpr std::array<std::string_view, 9> kNames{"00_Splash",   "01_MainMenu",  "02_MatchMaking",
                                                        "03_MiniGame", "05_Category",  "06_Loading",
                                                        "07_Game",     "08_MultiGame", "09_MultiGameOver"};

// Registers every scene with the engine. Each scene carries its own copies of the persistent
// managers it needs, so it also runs when opened first; the first copy met wins.
void Register(bv::Engine& engine);

}  // namespace Scenes

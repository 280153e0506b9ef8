#pragma once
// Sets the game up on an engine: scenes, screens and named resources. The caller then loads
// scene 0 ("00_Splash").
namespace bv {
class Engine;
}

namespace Game {
void Register(bv::Engine& engine);
}

#pragma once
// The loading screen of "06_Loading": the background; one map panel per mode ("CM_MapPanel"
// with the continent map "Map" and the passport card holding "PassportImg", "RAT_MapPanel" with
// the six continents around the clock, "MP_MapPanel" with the two players); "CategoryTxt"; the
// bar "LoadingSlider" with "LoadingTxt" above it; a tip of the day ("TipPanel", "TipTxt"); and
// the message panel "InfoDialog" (hidden; its text "InfoTxt", its buttons calling QuitGame).
// The controller "LoadingManager" is wired to these parts and gets every category of the
// rotation (GameManager::QuizContinent) as its Continents.
namespace bv {
class Node;
}

namespace LoadingScreenUi {

// Registers the builder of "06_Loading" with SceneScreens and the map figure "LoadingMap".
void Register();
// Builds the screen under the scene's canvas.
void Build(bv::Node& canvas);

}  // namespace LoadingScreenUi

#pragma once
// The screen of "05_Category": the background; the lives counter "LifeCounter" (its number
// "LifeAmount"); the close button "CloseBtn" (OnBackButton); the header ribbon "Header"; the
// ClassicMode progress row "ProgressPanel" with the track "Track" (ProgressTrackUi, run by a
// StateManager) and its caption "ProgressTxt", whose ready chest "ReadyChest" is claimed with
// OnChestClaim; and one passport button per entry of GameManager::QuizContinent, named
// after it with "Btn" ("EuropeBtn", ...), each calling OnCategoryButtonClick with its map picture
// "Map" (assets/maps/<skin>) and pressing in through OnButtonPointerDown / Up. The passport of the
// continent the rotation plays next wears the badge "NextBadge". The controller
// "CategoryManager" gets the canvas and every popping part.
#include <string>

namespace bv {
class Node;
}

namespace CategoryScreenUi {

// Registers the builder of "05_Category" with SceneScreens.
void Register();
// Builds the screen under the scene's canvas.
void Build(bv::Node& canvas);
// The map skin of a category ("NorthAmerica" -> "north-america", "Australia" -> "oceania"); empty
// for a name outside the rotation.
std::string MapSkin(const std::string& category);
// The continent the rotation plays next (the one after Player.QuizPlayed, wrapping to the first);
// empty without a game.
std::string NextContinent();

}  // namespace CategoryScreenUi

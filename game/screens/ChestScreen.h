#pragma once
// The screen designer's part of the chest prize, resource "Canvas-Chest": a node filling its
// parent (drawn over the whole screen, its own canvas) with the ChestManager, a dim backdrop
// "Backdrop" that swallows input, the title "ChestTitleTxt", the chest "Chest" (a Figure of the
// design "Chest", tapped with OpenChest), the hint "TapTxt", and three prize pictures "Reward1" ..
// "Reward3" with their amounts "Reward1Txt" .. "Reward3Txt". Screens open it with
// bv::Engine::Current().Instantiate("Canvas-Chest", sceneRoot).
namespace bv {
class Engine;
class Node;
}  // namespace bv

namespace ChestScreenUi {

// Registers the resource "Canvas-Chest" and the chest figure's design (skins "chest", "chest2"
// and their "_open" looks; clips "fall", "wait", "opening").
void Register(bv::Engine& engine);
void Build(bv::Node& node);

}  // namespace ChestScreenUi

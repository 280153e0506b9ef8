#pragma once
// The screen designer's part of the out-of-lives dialog, resource "Dialogs/OutOfLife": a node
// "OutOfLife" filling its parent with the OutOfLife controller and a LifeCountdown, holding the
// themed dialog (backdrop "Backdrop", panel "Panel", ribbon "Title", close button "CloseBtn"
// calling OnClose), the lives counter "LifeCounter" (its number is "LifeAmount"), the caption
// "NextLifeTxt" over the countdown "timer", and three offers: "Coin100Btn"
// (BuyLifeWithCoin(100), 5 lives), "Coin200Btn" (BuyLifeWithCoin(200), 10 lives) and
// "VideoBtn" (BuyLifeWithAd, 1 life). Screens open it with
// bv::Engine::Current().Instantiate("Dialogs/OutOfLife", canvas).
namespace bv {
class Engine;
class Node;
}  // namespace bv

namespace OutOfLifeDialog {

// Registers the resource "Dialogs/OutOfLife" with the engine.
void Register(bv::Engine& engine);
// Builds the dialog into `node` (the resource's builder).
void Build(bv::Node& node);

}  // namespace OutOfLifeDialog

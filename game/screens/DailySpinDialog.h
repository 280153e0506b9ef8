#pragma once
// The screen designer's part of the prize wheel dialog, resource "Dialogs/DailySpinDialog": a
// node "DailySpinDialog" filling its parent with the DailySpinWheel controller, holding the
// themed dialog (backdrop "Backdrop", panel "Panel", ribbon "Title" between two turning tickets,
// close button "CloseBtn" calling OnSpinClose and then ShowInterstitial) and:
//   "WheelStand"  the stand that slides in, carrying
//     "Wheel"     the wheel picture (ui/wheel), turned by the spin; its children are the eight
//                 prize images "Item0".."Item7" with their labels "ItemLabel0".."ItemLabel7",
//                 laid out on the sectors of SpinWheelPrize, and the pegs "Node0".."Node7" on
//                 the sector borders;
//     "Stopper"   the pointer at 12 o'clock (SpinWheelStoper);
//   "StartBtn"    StartRotation(false), the free spin;
//   "VideoBtn"    StartRotation(true), a spin for a rewarded video;
//   "DiamondBtn"  StartRotation(false), a spin for 3 diamonds;
//   "CollectPanel" the won prize ("ItemImage", "ItemTxt") and "CollectBtn" (OnCollectBtnClick).
// The spin follows an ease-out curve (fast start, long slow-down).
namespace bv {
class Engine;
class Node;
}  // namespace bv

namespace DailySpinDialog {

// Registers the resource "Dialogs/DailySpinDialog" with the engine and connects the hub's spin
// button to the free-spin counter.
void Register(bv::Engine& engine);
// Builds the dialog into `node` (the resource's builder).
void Build(bv::Node& node);

}  // namespace DailySpinDialog

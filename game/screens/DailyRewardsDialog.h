#pragma once
// The screen designer's part of the daily rewards dialog, resource "Dialogs/DailyRewardsDialog":
// a node "DailyRewardsDialog" filling its parent with the DailyRewardPopUp controller and the
// sprite table (DailyRewardInterface), holding the themed dialog (backdrop "Backdrop", panel
// "Panel", ribbon "Title" reading "DAILY REWARDS", no close button), seven day panels "Day1" to
// "Day7" (three in a row, day 7 alone in the last row; each with "DayTxt" reading "Day N", the
// picture "RewardIcon", the text "RewardTxt" and the claimed mark "Tick") and the collect button
// "CollectBtn" (OnClaimBtnClick). DailyRewardCheck opens it on the scene root.
namespace bv {
class Engine;
class Node;
}  // namespace bv

namespace DailyRewardsDialog {

// Registers the resource "Dialogs/DailyRewardsDialog" with the engine.
void Register(bv::Engine& engine);
// Builds the dialog into `node` (the resource's builder).
void Build(bv::Node& node);

}  // namespace DailyRewardsDialog

#pragma once
// The screen designer's part of the missions page: built into the page's content panel, a
// MissionManager with the list "MissionList" of four panels "DailyMission1" .. "DailyMission4"
// (each a DailyMission: its text "MissionLabel" (MissionTxt; the bottom bar's badge number owns the
// node name "MissionTxt"), the bar "Bar" with "BarTxt", and the looks "Mission" (under
// way), "MissionReady" (the claim button, OnClaimed) and "MissionCompleted" (done)), the big
// reward "BigRewardMission" ("BigRewardTxt", its bar "Bar" with "BarTxt", the closed chest
// "ClosedChest" (Chest) and the ready chest "ReadyChest", a button calling ClaimReward) and the star figure
// "StarAnimation" (skins "4", "5", "6", clip "animation").
namespace bv {
class Node;
}

namespace MissionScreenUi {

// Registers the figure designs of the page (the star and the ready chest).
void Register();
// Builds the page's content under `content` (the page's "Content" panel).
void Build(bv::Node& content);

}  // namespace MissionScreenUi

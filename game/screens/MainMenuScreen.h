#pragma once
// The screen of "01_MainMenu", the hub between games.
//
// Over everything: the top bar "TopBar" (TopMenuManager) with the player's portrait
// "PlayerPicture" (or the drawn "PlayerInitialTxt"), "PlayerNameTxt", the sign-out button
// "SignOutBtn" (SignOut), the settings button "SettingsBtn" (OpenSettings: the panel
// "Dialogs/Settings") and the counters "LifeCounter" (LifeTxt, NextLifeTimerTxt), "CoinCounter"
// (CoinTxt) and "DiamondCounter" (DiamondTxt); and the bottom bar "BottomBar"
// (BottomMenuManager) with "LeaderboardBtn" (OnLeaderboardBtnClick(0)), "ShopBtn"
// (OnShopBtnClick(1)), "HomeBtn" (OnHomeBtnClick(2)) and "MissionBtn" (OnMissionBtnClick(3)),
// each with its looks "<Page>Active" / "<Page>Inactive"; the mission looks carry the badges
// "MissionBadge" (MissionTxt) and "MissionActiveBadge" (MissionActiveTxt).
//
// Under "Pages", one page each, with a MainMenuTransition: "LeaderboardScreen", "ShopScreen",
// "HomeScreen" and "MissionScreen". The home page carries MainMenuManager and the entrance
// HomeScreenAnimation: the chest "ChestBtn" (ClaimChestReward) with "ChestIcon", the ready
// figure "ChestFigure" and "ChestTxt"; the star counter "StarIcon" (StarTxt) and the flying
// stars "ChestStar"; "SpinWheelBtn" (OpenSpinWheel: SpinWheelIcon, SpinWheelFigure,
// SpinWheelTimerTxt); "MiniGameBtn" (OpenMiniGame: MiniGameIcon, MiniGameFigure,
// MiniGameTimerTxt); the emblem "Passport" and "PlayBtn" (OpenModeSelectPanel). The leaderboard,
// shop and missions pages hold their title and a "Content" panel for their feature (the shop's
// offers: ShopScreen.h).
//
// The mode chooser "ModeSelectPanel" (inactive; ModeSelectAnimation) lies over it all:
// "Overlay", "Panel", "Header", "CloseBtn" (OnClose) and the options "ClassicModeBtn"
// (SelectMode(0)), "RaceAgainstTimeBtn" (SelectMode(1)) and "ChallangeModeBtn" (SelectMode(2)),
// whose labels turn white while pressed.
namespace bv {
class Node;
}

namespace MainMenuScreenUi {

// Registers the builder of "01_MainMenu" with SceneScreens, the figures it plays and the script
// command `swipe left|right|up|down` (a drag across the middle of the screen, fed to the menu's
// BottomMenuManager).
void Register();
// Builds the screen under the scene's canvas.
void Build(bv::Node& canvas);

}  // namespace MainMenuScreenUi

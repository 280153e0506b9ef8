#pragma once
// The matchmaking screen of "02_MatchMaking" and the challenge dialogs.
//
// Screen (under the scene's canvas): "Background", the search backdrop "BackgroundColor" (clear
// until a search), the close button "CloseBtn" (OnClose), the ribbon "Title", the cards "Player1"
// ("P1_Pic", "P1_Flag", "P1_Name") and "Player2" ("P2_Pic", "P2_Flag", "P2_Name") with "VS"
// between them (its countdown "VSTimer", its letters "VSLabel") over the "Line", the search bar
// "LoadingBar" with the caption "LoadingTxt", the challenge button "ChallangeBtn"
// (OnChallangeBtnClick), and the friends tab "FBTab": its header "FBConnectPanel" (bar
// "FBConnectPanelBG", marks "FBConnectLeftBtn", "FBConnectRightBtn"), the invitation
// "FBLoginPanel" (button "FacebookBtn", FacebookSignIn) and the list "FriendPanel" whose rows
// "FriendRow" ("Pic", "Name", button "ChallengeFriendBtn", SendRequest) go under "FriendParent".
//
// Dialogs: "Dialogs/ChallangePopUp" (a received challenge: "AcceptBtn" OnAccept, "DeclineBtn" and
// "CloseBtn" OnDecline) and "Dialogs/ChallangeUnAnsweredPopUp" ("AgainBtn" OnAccept challenges
// the friend again, "NewSearchBtn" OnButtonClick a fresh search, "CloseBtn" OnDecline); each shows
// the picture "image" and the message "content".
namespace bv {
class Engine;
class Node;
}  // namespace bv

namespace MatchMakingScreen {

void Register(bv::Engine& engine);
void Build(bv::Node& canvas);

}  // namespace MatchMakingScreen

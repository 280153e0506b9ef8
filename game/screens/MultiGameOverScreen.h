#pragma once
// The result screen of "09_MultiGameOver".
//
// Screen (under the scene's canvas): "Background", the backdrop "BackgroundColor" (clear until a
// rematch is asked for), and "ResultScreen" holding the close button "CloseBtn" (OnClose(true)),
// the title "Title" (the win, loss or tie picture) with the title views "WinView", "LoseView",
// "TieView" (clips "win", "lose", "tie"), the stars "Star1".."Star3", the cards "Player1" and
// "Player2" ("P1_Pic", "P1_Flag", "P1_Name", score panel "P1_ScorePanel" with "P1_Score" and the
// correct answers "P1_XP", the loss mark "P1_Lose"; the same with "P2_"), the "VSTag" with
// "VSTagTxt" and the "Line" between them, the waiting bar "LoadingBar" with the countdown
// "TimerTxt", and "ButtonPanel" with "RevengeBtn" (OnRevengeBtnClick), "ChallangeBtn"
// (OnChallangeBtnClick) and "MenuBtn" (OnClose(true)). Dialogs: the rematch request "ChallangePopUp" (text
// "ChallangedPopUpTxt", "AcceptBtn" OnRevengeBtnClick, "ChallangeBtn" OnChallangeBtnClick,
// "CloseBtn" OnClose(true)) and the refusal "ChallangeDeclinedPopUp" (text
// "ChallangeDeclinedPopUpTxt", "NewOpponentBtn" OnChallangeBtnClick, "HomeBtn" and "CloseBtn"
// OnClose(true)). The controller "MultiplayerGameOver" and the sound source "ResultSound".
namespace bv {
class Engine;
class Node;
}  // namespace bv

namespace MultiGameOverScreen {

// Registers the screen and the title views' designs ("ResultWin", "ResultLose", "ResultTie").
void Register(bv::Engine& engine);
void Build(bv::Node& canvas);

}  // namespace MultiGameOverScreen

#pragma once
// The screen designer's part of the dialogs that end or leave a single-player game. Each is a
// named resource whose node fills its parent, carries the controller and holds a themed dialog
// (backdrop "Backdrop", panel "Panel", ribbon "Title" with "TitleTxt"):
//   "Dialogs/CM_GameWonDialog"  CM_GameEnd: rating stars "Stars" ("Star0".."Star2"), "ScoreTxt"
//                               (correct answers of the game), "XPTxt", the progress track
//                               "Track" that moves on by the step this win earns, and
//                               "ConfirmBtn" (OnConfirmClick(1)).
//   "Dialogs/CM_GameOverDialog" CM_GameEnd: "ScoreTxt", "XPTxt", "Track", "ConfirmBtn"
//                               (OnConfirmClick(0)).
//   "Dialogs/AreYouSureDialog"  CM_GameEnd: "MessageTxt", "StayBtn" and "CloseBtn"
//                               (OnCloseBtnClick), "QuitBtn" (OnConfirmClick(0)).
//   "Dialogs/GameOverDialog"    GameEndPopUp: "ScoreTxt", "HighScoreTxt", "StarsTxt", the hidden
//                               "Confetti" with "NewBestTxt", "VideoBtn" (OnVideoAdClick),
//                               "PlayAgainBtn" (OnPlayAgainBtnClick), "HomeBtn" and "CloseBtn"
//                               (OnClose(true)).
// The game's figures (correct answers, XP, question count) are read from QuizManager::Instance
// when a dialog is built; without a game they read 0. Screens open them with
// bv::Engine::Current().Instantiate(name, canvas).
namespace bv {
class Engine;
class Node;
}  // namespace bv

namespace GameEndDialogs {

// Registers the four resources with the engine and the title figure "DialogTitle" (its clip
// "animation": a short bounce).
void Register(bv::Engine& engine);

void BuildWon(bv::Node& node);
void BuildLost(bv::Node& node);
void BuildAreYouSure(bv::Node& node);
void BuildRaceOver(bv::Node& node);

}  // namespace GameEndDialogs

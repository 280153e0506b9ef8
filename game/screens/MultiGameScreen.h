#pragma once
// The one-against-one game screen of "08_MultiGame" and its question panel "MP_QuizPanel".
//
// Screen (under the scene's canvas): "Background"; both players at the top, "Player1" at the left
// and "Player2" at the right, each with its portrait ("Player1Pic", "Player2Pic"), the flag of
// its country on it ("Player1Flag", "Player2Flag"), name ("Player1Name", "Player2Name"), score
// ("Player1ScoreTxt", "Player2ScoreTxt") and the anchor of its score pop-ups ("Player1ScoreEffect",
// "Player2ScoreEffect"); the 10-second clock "Clock" between them (seconds in "TimerTxt"); the question
// markers "QuestionCnt" (one "Marker<i>" per question); "QuizArea", where the panels are created; the
// power-up bar "PowerUpBar" (double chance, reveal, eliminate: a swap would not be shared with the opponent,
// so it is not offered); and the controller "QuizManager". The back key asks to quit as the panel's close
// button does.
//
// Panel "MP_QuizPanel": the single-player panel (close button "CloseBtn" calling CloseGame, the
// question card, "Option1".."Option4" calling SelectAnswer(0)..(3)) whose options each hold the
// opponent's mark "OpponentMark" (their second child, hidden until the opponent's pick shows).
namespace bv {
class Engine;
class Node;
}  // namespace bv

namespace MultiGameScreen {

void Register(bv::Engine& engine);
void Build(bv::Node& canvas);

}  // namespace MultiGameScreen

#pragma once
// The single-player game screen of "07_Game", and the question panel templates.
//
// Screen (under the scene's canvas): "Background"; the top bar "TopBar" with the question
// counter "QuestionCounter" (text "QuestionTxt"), the XP counter (text "XPText") and the star
// counter (text "StarTxt"); the screen clock "Clock" (its radial fill "Fill", seconds in
// "TimerTxt"), shared by the panels; "EffectZone" beside the clock for the clock change effects;
// the star animation "StarAnimation"; "QuizArea", where the panels are created; the power-up
// bar "PowerUpBar" with the buttons "Power_2X_GO", "Power_Swap_GO", "Power_Reveal_GO",
// "Power_Eliminate_GO" (handlers SelectPower(1)..SelectPower(4); counts in "Power_2X_Txt",
// "Power_Swap_Txt", "Power_Reveal_Txt", "Power_Eliminate_Txt"; each with a hidden selection
// outline "Outline"); the hidden continue offer "AdPopUp"; and the controller "QuizManager".
// The power-up buttons show the profile's counts and do nothing until the bar has its
// controller.
//
// Panel (a full-screen node "CM_QuizPanel" or "RAT_QuizPanel"): the close button "CloseBtn"
// (handler CloseGame), the card "QuestionCard" with the layouts "QuestionWithOutImageGO" (text
// "QuestionNoImage") and "QuestionWithImageGO" (picture "QuestionImage", text
// "QuestionWithImage"), the options "Option1".."Option4" (handlers SelectAnswer(0)..(3), text
// "Label"), and in RaceAgainstTime the goal pill with "RAT_GoalTxt".
//
// Named resources registered here: "Effect/Effect+5", "Effect/Effect-10" (the clock change
// texts) and "Effect/Effect" (a score pop-up; its text child "Text" is set by the caller), and
// the star animation design "StarGain" (skin "1", clip "animation").
namespace bv {
class Engine;
class Node;
}  // namespace bv

class QuizContent;
class QuizManager;

namespace GameScreen {

// Registers the screen of "07_Game", its effects and the star animation design.
void Register(bv::Engine& engine);
// Builds the screen under the scene's canvas.
void Build(bv::Node& canvas);
// Builds a question panel on `node` for the controller's screen; `race` adds the goal pill.
QuizContent* BuildPanel(bv::Node& node, QuizManager& controller, bool race);
// The screen clock "Clock" at `y` (with "EffectZone" and "StarAnimation" beside it) and the
// power-up bar "PowerUpBar", wired to the controller.
void BuildClock(bv::Node& canvas, QuizManager& controller, float y);
void BuildPowerUpBar(bv::Node& canvas, QuizManager& controller);

}  // namespace GameScreen

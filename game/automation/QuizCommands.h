#pragma once
// Script commands that play the question on screen ("07_Game"):
//   answer correct|wrong|none|N   correct / wrong tap an option whose text is / is not the
//                                 question's answer; N (1-4) taps option N; none lets the clock
//                                 run out (game time advances until the question is judged, or
//                                 in RaceAgainstTime until the shared clock has stopped)
// Each first waits, up to a few seconds of game time, for a question that takes answers (a new
// panel shows for 1 s before its clock starts), and fails with "no question on screen" when
// none comes. The state dump gets a counter "quiz" with the running game's numbers.
namespace QuizCommands {

// Adds the command and the counter to ScriptRunner (again replaces them).
void Register();

}  // namespace QuizCommands

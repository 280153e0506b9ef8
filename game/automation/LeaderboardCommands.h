#pragma once
// A script command that stands in for another player's device publishing its leaderboard entry:
//   leaderboard-entry USER_ID XP COUNTRY NAME   writes {"Name", "XP", "Country"} to "/USER_ID" of
//                                               the leaderboard database (NAME runs to the end of
//                                               the line and may hold any script or emoji)
// The write goes through the game's own database client and its answer arrives like any other
// (use `settle`). A user ID holding "/" or an XP that is not a whole number is refused.
namespace LeaderboardCommands {

// Adds the command to ScriptRunner (once per process is enough; again replaces it).
void Register();

}  // namespace LeaderboardCommands

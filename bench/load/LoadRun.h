#pragma once
// One run of simulated players against servers on loopback. Each player is a thread that plays as
// the game does, over HTTP and event streams, on the server its number gives (player i on server
// i mod n):
//   sign in as a guest; write matchmaking/{uid} and stream it until the service answers with a
//   game ID; withdraw the entry; read games/{id}/gameInfo (it must name this player and one other);
//   state 1 and its card under PlayerInfo/, streamed until both cards are there; the player the turn
//   names pushes the seven questions under quiz1, which both stream until they are there; state 2,
//   streamed until both are 2; the "-1" record under Play/, then seven answers in step with the
//   opponent (answer N is written once the opponent's answer N-1 arrived), each timed from its
//   write to the moment the opponent's stream of Play/ brings it to this process (the stream is
//   read on a thread of its own, as a game reads its streams while it waits for its own write to
//   be stored); state 4 (no rematch) at the end.
// Every player signs in before any enters the queue, so all enter matchmaking at once.
//
// One match each, or (seconds > 0) match after match until the time is up: a player whose match
// ends after that stops, and one still waiting leaves the queue once it is the last one waiting
// and no match is under way (so nobody is left paired with a player who left).
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "LoopbackConnection.h"

namespace bv::load {

struct LoadOptions {
    std::vector<Address> servers;
    int players = 1000;
    double seconds = 0;        // 0: one match each
    double waitSeconds = 30;   // the longest wait for any one answer or event
    std::string questionBank;  // a content/Category/*.json file the host draws its quiz from
};

struct Latencies {
    std::vector<double> ms;  // sorted
    double Percentile(double p) const;
};

struct LoadResult {
    int players = 0;
    int servers = 0;
    double seconds = 0;  // from the moment all enter the queue to the end of the last match
    uint64_t matches = 0;
    uint64_t matchesAcross = 0;  // those whose two players were on different servers
    Latencies answers;           // every answer, write to the opponent's event
    Latencies crossServer;       // those whose writer and reader were on different servers
    uint64_t errors = 0;
    std::vector<std::string> firstErrors;  // the first few, for the report
    uint64_t withdrawn = 0;                // left the queue unpaired at the end of a timed run
    // Pairing, one match each: game ID -> the players who were given it.
    std::map<std::string, std::vector<std::string>> games;
    std::map<std::string, std::string> opponents;  // uid -> the opponent its descriptor named

    double MatchesPerSecond() const { return seconds > 0 ? matches / seconds : 0; }
};

LoadResult RunLoad(const LoadOptions& options);

// One match each: every player was given exactly one game, every game went to exactly the two
// players its descriptor names, and there are players / 2 of them. "" when so, else what is wrong.
std::string CheckPairing(const LoadResult& result);

}  // namespace bv::load

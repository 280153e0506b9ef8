#pragma once
// The matchmaking service of the game database: it pairs the players waiting in the queue
// "matchmaking/{playerId}" and starts a game for each pair. It knows nothing of the game beyond
// these nodes, so an embedded game and a server host the same component.
//
// The queue, written by the game clients:
//   matchmaking/{playerId} = {"friendId": "", "timestamp": 0}   waiting for anyone
//   matchmaking/{playerId} = {"friendId": "{id}", ...}           waiting for that friend only
//   matchmaking/{playerId} = "{gameId}"                           this service's answer
// A waiting entry for anyone is paired with the entry for anyone that has waited longest (ties by
// key); one that names a friend only with that friend's entry, and only when it names this player
// in turn. For each pair the service makes a game ID (a fresh push key, usable as a path segment)
// and writes, in this order:
//   games/{gameId} = {"gameInfo": {"gameId": "{gameId}", "playersIds": ["{older}", "{newer}"],
//                                  "localPlayerId": ""},
//                     "turn": "{one of the two, drawn at random}"}
//   matchmaking/{older} = "{gameId}", matchmaking/{newer} = "{gameId}"
// The clients remove their entries themselves once they have read the answer.
//
// Age: clients write 0 as timestamp, so an entry's age counts from the moment this service first
// saw it in its present form (by `clock`). An entry older than `entryLimitSeconds` is removed and
// never paired, so a client that went away without leaving the queue is never handed to a live
// player; an answer nobody took is removed the same way. An entry that is neither a waiting
// object with a text friendId nor an answer string is removed at once.
//
// An entry is paired once: until it changes, an entry this service answered is not paired again,
// even while its answer is still on the way back from a store that applies writes later.
//
// Games: a game node that nothing has changed for `gameIdleSeconds` is over (a match writes an
// answer every few seconds and a rematch is agreed within seconds), so Sweep() removes it. The
// service watches the games it made and those already in the database when it started (a
// restarted server, a new leader), by a hash of each node as it last read it.
//
// Running: the service follows the children of "matchmaking" (added, changed, removed: one entry's
// change costs the same however long the queue) and serves every change of the queue on the thread
// that made it, with the database locked, so pairing is atomic with respect to other writers and
// answers are in the database before that write returns. Entries only grow old while
// nothing changes, so a host calls Sweep() now and then (a server on a timer); without it a stale
// entry is removed at the next change of the queue, before any pairing. Thread-safe.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "backend/database/Database.h"

namespace bv::backend {

struct MatchmakerOptions {
    double entryLimitSeconds = 30;
    double gameIdleSeconds = 900;
    // Seconds on a steady clock; empty: std::chrono::steady_clock.
    std::function<double()> clock;
    // Whether the older of a pair builds the first quiz; empty: a fair random draw.
    std::function<bool()> olderTakesTurn;
};

struct MatchmakerStats {
    size_t waiting = 0;  // entries waiting for an opponent after the last pass
    uint64_t gamesCreated = 0;
    uint64_t entriesRemoved = 0;  // stale or malformed
    uint64_t gamesRemoved = 0;    // left unchanged for the limit
};

class Matchmaker {
  public:
    static constexpr const char* kQueuePath = "matchmaking";
    static constexpr const char* kGamesPath = "games";

    // Serves the queue of `database` from now on (entries already there are served at once).
    static std::unique_ptr<Matchmaker> Start(std::shared_ptr<Database> database,
                                             MatchmakerOptions options = {});
    // Stops listening; no pass runs after it returns.
    ~Matchmaker();

    Matchmaker(const Matchmaker&) = delete;
    Matchmaker& operator=(const Matchmaker&) = delete;

    // One pass now: stale entries removed, then waiting pairs served, then idle games removed.
    void Sweep();
    MatchmakerStats Stats() const;

  private:
    // One queue entry as the service last saw it.
    struct Entry {
        std::string json;
        double since = 0;       // when it took this form
        bool waits = false;     // an object with a text friendId
        bool answered = false;  // a game ID
        bool removing = false;  // this service removed it (since: then); its removal may still be on its way
        std::string friendId;
    };
    struct GameSeen {
        double since = 0;
        size_t hash = 0;
        // Read at least once: on a store that applies writes later, a game just made may not be
        // there yet.
        bool present = false;
    };
    Matchmaker(std::shared_ptr<Database> database, MatchmakerOptions options);
    void OnEntry(const DatabaseEvent& event);
    // Under the database lock. A pass that writes serves the queue again (its own writes come
    // back as changes); a nested call only asks for that.
    void Serve();
    void ServeOnce();
    void CreateGame(const std::string& older, const std::string& newer);
    // Under the database lock.
    void WatchGame(const std::string& gameId, double now);
    void RemoveIdleGames();
    double Now() const;

    std::shared_ptr<Database> database_;
    MatchmakerOptions options_;
    std::vector<ListenerId> listeners_;
    bool started_ = false;  // every entry there at the start is known
    // Guarded by the database lock (every event and pass runs under it).
    std::map<std::string, Entry> queue_;
    // Entries this service answered, as they stood: on a store that applies writes once they come
    // back (a shared one), the entry still reads as waiting until its answer arrives, and must not
    // be paired a second time meanwhile.
    std::map<std::string, std::string> answered_;
    std::map<std::string, GameSeen> games_;
    bool serving_ = false;
    bool again_ = false;
    std::atomic<size_t> waiting_{0};
    std::atomic<uint64_t> gamesCreated_{0};
    std::atomic<uint64_t> entriesRemoved_{0};
    std::atomic<uint64_t> gamesRemoved_{0};
};

}  // namespace bv::backend

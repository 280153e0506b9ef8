/*
 * Pairs players waiting in a database queue and writes a game for each pair. Queue events reach
 * OnEntry, which mirrors the entries in queue_ and calls Serve; ServeOnce then drops stale or
 * unusable entries, and CreateGame answers both players by replacing their entries with the game's
 * ID. Those writes come back as events themselves, which serving_, again_ and answered_ are there
 * to handle. No timer runs here: entries and games expire without new events only if Sweep is
 * called regularly.
 */
#include "backend/matchmaking/Matchmaker.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

#include <nlohmann/json.hpp>

#include "backend/common/SecureRandom.h"
#include "backend/database/PushIdGenerator.h"

namespace bv::backend {
namespace {

// A copy of what pairing needs, because writes made while pairing can change queue_.
struct Waiting {
    std::string key;
    std::string friendId;
    double since = 0;
};

// An answer must be a JSON string, quotes included, for OnEntry to recognise it as answered.
std::string Quoted(const std::string& text) {
    return nlohmann::json(text).dump();
}

bool FairCoin() {
    std::string draw = SecureRandomString(1, "01");
    return draw == "1";
}

}  // namespace

std::unique_ptr<Matchmaker> Matchmaker::Start(std::shared_ptr<Database> database, MatchmakerOptions options) {
    std::unique_ptr<Matchmaker> matchmaker(new Matchmaker(std::move(database), std::move(options)));
    Matchmaker* self = matchmaker.get();
    // Games already there are watched from now on, so each gets a full idle period after a
    // restart.
    self->database_->Atomically([self] {
        ReadResult games = self->database_->Get(kGamesPath);
        nlohmann::json all = games.snapshot.exists
                                 ? nlohmann::json::parse(games.snapshot.json, nullptr, false)
                                 : nlohmann::json();
        if (all.is_object())
            for (auto& [gameId, unused] : all.items())
                self->WatchGame(gameId, self->Now());
    });
    // Child-added fires at once for each entry already there, so earlier entries are served too;
    // the first pass runs once they are all known.
    self->database_->Atomically([self] {
        for (EventKind kind : {EventKind::ChildAdded, EventKind::ChildChanged, EventKind::ChildRemoved})
            self->listeners_.push_back(
                self->database_
                    ->Listen(kQueuePath, kind, [self](const DatabaseEvent& e) { self->OnEntry(e); })
                    .id);
        self->started_ = true;
        self->Serve();
    });
    return matchmaker;
}

Matchmaker::Matchmaker(std::shared_ptr<Database> database, MatchmakerOptions options)
    : database_(std::move(database)), options_(std::move(options)) {}

// The callbacks hold a plain pointer to this object, so they have to be removed before it goes.
Matchmaker::~Matchmaker() {
    for (ListenerId id : listeners_)
        database_->RemoveListener(id);
}

void Matchmaker::OnEntry(const DatabaseEvent& e) {
    if (!e.error.empty())
        return;
    const std::string& key = e.snapshot.key;
    if (e.kind == EventKind::ChildRemoved) {
        queue_.erase(key);
        answered_.erase(key);
    } else {
        Entry& entry = queue_[key];
        entry.json = e.snapshot.json;
        entry.since = Now();
        // {"friendId": ""} waits for anybody, {"friendId": "bob"} for bob alone, and a plain
        // string is an answer. Anything else, unparsable text included, is neither, and ServeOnce
        // removes it.
        nlohmann::json value = nlohmann::json::parse(entry.json, nullptr, false);
        entry.waits = value.is_object() && value.contains("friendId") && value["friendId"].is_string();
        entry.answered = value.is_string();
        entry.friendId = entry.waits ? value["friendId"].get<std::string>() : std::string();
        // A changed value means the answer has arrived or the player has asked anew, so the mark
        // that kept the old request from being paired again is lifted.
        auto answered = answered_.find(key);
        if (answered != answered_.end() && answered->second != entry.json)
            answered_.erase(answered);
    }
    if (started_)
        Serve();
}

double Matchmaker::Now() const {
    if (options_.clock)
        return options_.clock();
    // Only differences between times are used, so a steady clock fits: changes to the system time
    // expire nothing.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void Matchmaker::Sweep() {
    database_->Atomically([this] {
        Serve();
        RemoveIdleGames();
    });
}

MatchmakerStats Matchmaker::Stats() const {
    // Each counter is read on its own, so the four may stem from slightly different moments.
    return {waiting_.load(), gamesCreated_.load(), entriesRemoved_.load(), gamesRemoved_.load()};
}

void Matchmaker::WatchGame(const std::string& gameId, double now) {
    ReadResult read = database_->Get(std::string(kGamesPath) + "/" + gameId);
    const bool present = read.snapshot.exists;
    games_[gameId] = {now, present ? std::hash<std::string>{}(read.snapshot.json) : 0, present};
}

void Matchmaker::RemoveIdleGames() {
    const double now = Now();
    for (auto it = games_.begin(); it != games_.end();) {
        const std::string path = std::string(kGamesPath) + "/" + it->first;
        ReadResult read = database_->Get(path);
        GameSeen& seen = it->second;
        // A game seen before is forgotten at once; one whose write hasn't shown up yet gets the
        // idle limit to arrive.
        if (!read.snapshot.exists) {
            // Removed by someone else, or never arrived.
            const bool gone = seen.present || now - seen.since > options_.gameIdleSeconds;
            it = gone ? games_.erase(it) : std::next(it);
            continue;
        }
        const size_t hash = std::hash<std::string>{}(read.snapshot.json);
        // Any change restarts the idle time. With a limit of 600, a game last seen changing at 100
        // is kept at 700 and removed at 701.
        if (!seen.present || hash != seen.hash) {
            seen = {now, hash, true};
        } else if (now - seen.since > options_.gameIdleSeconds) {
            database_->Set(path, "null");
            ++gamesRemoved_;
            it = games_.erase(it);
            continue;
        }
        ++it;
    }
}

void Matchmaker::Serve() {
    // A write in ServeOnce can lead back here through OnEntry before it returns. The inner call
    // only asks for another pass, so no pass starts inside another.
    if (serving_) {
        again_ = true;
        return;
    }
    serving_ = true;
    do {
        again_ = false;
        ServeOnce();
    } while (again_);
    serving_ = false;
}

void Matchmaker::ServeOnce() {
    const double now = Now();
    std::vector<Waiting> waiting;
    std::vector<std::string> remove;
    for (auto& [key, entry] : queue_) {
        const bool stale = now - entry.since > options_.entryLimitSeconds;
        // An entry being removed is neither paired nor counted again; its since now times the
        // retry. An answered entry stays until stale, which leaves the player time to read it.
        if (entry.removing) {
            if (stale)  // the removal did not come back: once more
                remove.push_back(key);
        } else if (stale || (!entry.waits && !entry.answered)) {
            ++entriesRemoved_;
            remove.push_back(key);
        } else if (entry.waits && !answered_.count(key)) {
            waiting.push_back({key, entry.friendId, entry.since});
        }
    }
    // Removed in a loop of its own, since erasing from queue_ would upset the loop above.
    for (const auto& key : remove) {
        // Marked first: on a store that applies it at once, the removal erases the entry.
        Entry& entry = queue_[key];
        entry.removing = true;
        entry.since = now;
        database_->Set(std::string(kQueuePath) + "/" + key, "null");
    }

    // Longest wait first; the key settles ties, so the order is definite.
    std::sort(waiting.begin(), waiting.end(), [](const Waiting& a, const Waiting& b) {
        return a.since != b.since ? a.since < b.since : a.key < b.key;
    });
    std::vector<bool> paired(waiting.size(), false);
    size_t games = 0;
    for (size_t i = 0; i < waiting.size(); ++i) {
        if (paired[i])
            continue;
        const Waiting& a = waiting[i];
        for (size_t j = i + 1; j < waiting.size(); ++j) {
            const Waiting& b = waiting[j];
            if (paired[j])
                continue;
            // Friends must name each other: if ann names bob but bob's friendId is empty, neither
            // matches the other.
            const bool match =
                a.friendId.empty() ? b.friendId.empty() : a.friendId == b.key && b.friendId == a.key;
            if (!match)
                continue;
            paired[i] = paired[j] = true;
            // Marked before CreateGame writes: until the answers come back, queue_ still shows
            // both as waiting, and another pass would pair them again.
            answered_[a.key] = queue_[a.key].json;
            answered_[b.key] = queue_[b.key].json;
            CreateGame(a.key, b.key);
            ++games;
            break;
        }
    }
    // With 5 waiting and 2 games made, 1 is left.
    waiting_ = waiting.size() - 2 * games;
}

void Matchmaker::CreateGame(const std::string& older, const std::string& newer) {
    const std::string gameId = PushIdGenerator::Shared().Next();
    const bool olderTurn = options_.olderTakesTurn ? options_.olderTakesTurn() : FairCoin();
    nlohmann::ordered_json game;
    game["gameInfo"] = {{"gameId", gameId}, {"playersIds", {older, newer}}, {"localPlayerId", ""}};
    game["turn"] = olderTurn ? older : newer;
    // The game is written before the answers, so a player who reads the ID from the queue isn't
    // sent to a game not yet written.
    database_->Set(std::string(kGamesPath) + "/" + gameId, game.dump());
    WatchGame(gameId, Now());
    ++gamesCreated_;
    database_->Set(std::string(kQueuePath) + "/" + older, Quoted(gameId));
    database_->Set(std::string(kQueuePath) + "/" + newer, Quoted(gameId));
}

}  // namespace bv::backend

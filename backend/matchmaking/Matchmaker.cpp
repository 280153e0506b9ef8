#include "backend/matchmaking/Matchmaker.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include <nlohmann/json.hpp>

#include "backend/common/SecureRandom.h"
#include "backend/database/PushIdGenerator.h"

namespace bv::backend {
namespace {

struct Waiting {
    std::string key;
    std::string friendId;
    double since = 0;
};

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
    // The value listener fires once at once with the queue as it stands, so earlier entries are
    // served too.
    ListenResult listened =
        self->database_->Listen(kQueuePath, EventKind::Value, [self](const DatabaseEvent& e) {
            if (e.error.empty())
                self->Serve();
        });
    self->listener_ = listened.id;
    return matchmaker;
}

Matchmaker::Matchmaker(std::shared_ptr<Database> database, MatchmakerOptions options)
    : database_(std::move(database)), options_(std::move(options)) {}

Matchmaker::~Matchmaker() {
    database_->RemoveListener(listener_);
}

double Matchmaker::Now() const {
    if (options_.clock)
        return options_.clock();
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void Matchmaker::Sweep() {
    database_->Atomically([this] { Serve(); });
}

MatchmakerStats Matchmaker::Stats() const {
    return {waiting_.load(), gamesCreated_.load(), entriesRemoved_.load()};
}

void Matchmaker::Serve() {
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
    ReadResult read = database_->Get(kQueuePath);
    nlohmann::json queue = read.snapshot.exists ? nlohmann::json::parse(read.snapshot.json, nullptr, false)
                                                : nlohmann::json::object();
    if (!queue.is_object())
        queue = nlohmann::json::object();

    for (auto it = seen_.begin(); it != seen_.end();)
        it = queue.contains(it->first) ? std::next(it) : seen_.erase(it);
    for (auto it = answered_.begin(); it != answered_.end();)
        it = queue.contains(it->first) && queue[it->first].dump() == it->second ? std::next(it)
                                                                                : answered_.erase(it);

    std::vector<Waiting> waiting;
    std::vector<std::string> remove;
    for (auto& [key, value] : queue.items()) {
        std::string json = value.dump();
        auto [seen, fresh] = seen_.try_emplace(key, Seen{now, json});
        if (!fresh && seen->second.json != json)
            seen->second = Seen{now, json};
        const bool stale = now - seen->second.since > options_.entryLimitSeconds;

        const bool waits = value.is_object() && value.contains("friendId") && value["friendId"].is_string();
        const bool answered = value.is_string();
        if (stale || (!waits && !answered))
            remove.push_back(key);
        else if (waits && !answered_.count(key))
            waiting.push_back({key, value["friendId"].get<std::string>(), seen->second.since});
    }
    for (const auto& key : remove) {
        seen_.erase(key);
        ++entriesRemoved_;
        database_->Set(std::string(kQueuePath) + "/" + key, "null");
    }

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
            const bool match =
                a.friendId.empty() ? b.friendId.empty() : a.friendId == b.key && b.friendId == a.key;
            if (!match)
                continue;
            paired[i] = paired[j] = true;
            answered_[a.key] = queue[a.key].dump();
            answered_[b.key] = queue[b.key].dump();
            CreateGame(a.key, b.key);
            ++games;
            break;
        }
    }
    waiting_ = waiting.size() - 2 * games;
}

void Matchmaker::CreateGame(const std::string& older, const std::string& newer) {
    const std::string gameId = PushIdGenerator::Shared().Next();
    const bool olderTurn = options_.olderTakesTurn ? options_.olderTakesTurn() : FairCoin();
    nlohmann::ordered_json game;
    game["gameInfo"] = {{"gameId", gameId}, {"playersIds", {older, newer}}, {"localPlayerId", ""}};
    game["turn"] = olderTurn ? older : newer;
    database_->Set(std::string(kGamesPath) + "/" + gameId, game.dump());
    ++gamesCreated_;
    database_->Set(std::string(kQueuePath) + "/" + older, Quoted(gameId));
    database_->Set(std::string(kQueuePath) + "/" + newer, Quoted(gameId));
}

}  // namespace bv::backend

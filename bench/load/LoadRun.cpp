/*
 * Plays many simulated players against the game servers and measures how long answers take to
 * reach the opponent. RunLoad starts a thread per player; they sign in, meet at a latch, and then
 * go through Enter, which queues until paired, and Play, which runs one match. Timed runs repeat
 * this until the end time, others stop after one match. The players share one Shared object, whose
 * mutex guards the results and the send times that one player writes and its opponent reads.
 * CheckPairing afterwards compares the recorded pairings.
 */
#include "LoadRun.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <fstream>
#include <functional>
#include <latch>
#include <mutex>
#include <random>
#include <thread>

#include <nlohmann/json.hpp>

#include "EventReader.h"

namespace bv::load {
namespace {

using json = nlohmann::json;
// Both the number of questions a quiz must hold and the number of answers a player sends, so it
// also sizes the table of send times.
constexpr int kAnswers = 7;
constexpr size_t kFirstErrors = 10;

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// When each player of a match wrote each answer, and on which server it plays.
struct MatchClock {
    std::array<std::string, 2> uids;
    std::array<int, 2> server{-1, -1};
    std::array<std::array<Clock::time_point, kAnswers>, 2> sent{};
};

// The options, the bank and `timed` are set before the threads start and stay unchanged while they
// run, so the players read them without the mutex.
struct Shared {
    const LoadOptions& options;
    std::vector<json> bank;
    std::latch signedIn;
    Clock::time_point start, end;
    bool timed = false;
    // A player counts as waiting from just before its queue entry is written until it is paired,
    // and as in a match from being paired until its match ended (and it is waiting again or done),
    // so a player that sees itself as the only one waiting with no match under way is truly alone.
    std::atomic<int> waiting{0}, inMatch{0};

    std::mutex mutex;  // guards what follows
    std::map<std::string, MatchClock> clocks;
    std::vector<Clock::time_point> matchEnds;
    std::vector<double> answers, crossServer;
    LoadResult result;

    // The latch expects one arrival per player, so a player whose sign-in fails has to arrive too.
    explicit Shared(const LoadOptions& o) : options(o), signedIn(o.players) {}

    // Counts the error but keeps the text of the first ten only. It takes the mutex itself, and
    // std::mutex is not recursive, so a caller must not hold it already.
    void Error(const std::string& what) {
        std::lock_guard lock(mutex);
        ++result.errors;
        if (result.firstErrors.size() < kFirstErrors)
            result.firstErrors.push_back(what);
    }
};

// Parsing without exceptions turns a missing or malformed file into a value that is not an array,
// hence an empty bank, which RunLoad reports. Entries without a "Question" are dropped.
std::vector<json> ReadBank(const std::string& file) {
    std::ifstream in(file);
    json bank = json::parse(in, nullptr, false);
    std::vector<json> questions;
    if (bank.is_array())
        for (auto& q : bank)
            if (q.is_object() && q.contains("Question"))
                questions.push_back(q);
    return questions;
}

class Player {
  public:
    // Players are dealt to the servers in turn: with two servers, players 0, 2 and 4 use the
    // first, 1 and 3 the second. The list of servers must not be empty, as its size is the
    // divisor. The seed depends on the index alone (player 1 gets 7936), so a player draws the
    // same random sequence in each run.
    Player(Shared& shared, int index)
        : s_(shared),
          index_(index),
          serverIndex_(index % static_cast<int>(shared.options.servers.size())),
          server_(shared.options.servers[serverIndex_]),
          api_(server_),
          random_(static_cast<unsigned>(index) * 7919u + 17u) {}

    // Runs the player's whole life on its own thread. Exceptions from sign-in and from a match are
    // caught and recorded here, because one leaving the thread function would end the process.
    void Run() {
        bool ok = false;
        try {
            ok = SignIn();
        } catch (const std::exception& e) {
            Fail(std::string("sign-in: ") + e.what());
        }
        // Reached after a failed sign-in as well; without this arrival the other players and
        // RunLoad would wait forever.
        s_.signedIn.arrive_and_wait();
        if (!ok)
            return;
        s_.waiting.fetch_add(1);
        for (;;) {
            std::string gameId;
            Queue entered = Enter(&gameId);
            if (entered != Queue::Paired) {
                s_.waiting.fetch_sub(1);
                return;
            }
            // The new count goes up before the old one goes down, so there is no moment at which
            // this player is in neither. The end of the match below keeps the same order the other
            // way round.
            s_.inMatch.fetch_add(1);
            s_.waiting.fetch_sub(1);
            bool played = false;
            try {
                played = Play(gameId);
            } catch (const std::exception& e) {
                Fail(std::string("a value of the wrong type: ") + e.what());
            }
            // A failed match ends the player, and so does a run without a duration, where one
            // match each is the aim.
            const bool again = played && s_.timed && Clock::now() < s_.end;
            if (again)
                s_.waiting.fetch_add(1);
            s_.inMatch.fetch_sub(1);
            if (!again)
                return;
        }
    }

  private:
    enum class Queue { Paired, Withdrawn, Failed };

    // Counts from the moment of the call, so each request or wait that asks for a deadline gets
    // the full waitSeconds.
    Clock::time_point Deadline() const {
        return Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                  std::chrono::duration<double>(s_.options.waitSeconds));
    }
    // Path("game", "matchmaking/u1") gives "/game/matchmaking/u1.json".
    std::string Path(const std::string& instance, const std::string& path) const {
        return "/" + instance + "/" + path + ".json";
    }
    // Returns false in all cases so that callers can record the error and give up in one
    // statement. The server is numbered from 1 in the text; the uid is empty until sign-in has
    // succeeded.
    bool Fail(const std::string& what) {
        s_.Error("player " + std::to_string(index_) + " (" + uid_ + ") on server " +
                 std::to_string(serverIndex_ + 1) + ": " + what);
        return false;
    }
    // Anything but 200 is a failure. A status of 0 is reported with the connection's error text,
    // other statuses with the body the server sent.
    bool Write(const char* method, const std::string& path, const std::string& body,
               std::string* answer = nullptr) {
        std::string text;
        int status = api_.Request(method, Path("game", path), body, token_, Deadline(), &text);
        if (status != 200)
            return Fail(std::string(method) + " " + path + ": " +
                        (status ? std::to_string(status) + " " + text : api_.Error()));
        if (answer)
            *answer = std::move(text);
        return true;
    }
    // Returns true for a 200 answer even if the body is not valid JSON; the value is then
    // discarded, so callers must check its type before using it.
    bool Read(const std::string& path, json* value) {
        std::string text;
        int status = api_.Request("GET", Path("game", path), "", token_, Deadline(), &text);
        if (status != 200)
            return Fail("GET " + path + ": " + (status ? std::to_string(status) + " " + text : api_.Error()));
        *value = json::parse(text, nullptr, false);
        return true;
    }
    // The "data" of a put event, or a discarded value for any other event.
    static json PutData(const StreamEvent& e) {
        if (e.name != "put")
            return json(json::value_t::discarded);
        json body = json::parse(e.data, nullptr, false);
        return body.is_object() && body.contains("data") ? body["data"] : json(json::value_t::discarded);
    }
    // Streams `path` until `done` holds for its value.
    bool Watch(const std::string& path, const std::function<bool(const json&)>& done,
               const std::string& what) {
        LoopbackConnection stream(server_);
        if (!stream.OpenStream(Path("game", path), token_, Deadline()))
            return Fail(what + ": " + stream.Error());
        // One deadline covers the whole watch, so a stream that keeps sending other values cannot
        // prolong it.
        const auto deadline = Deadline();
        StreamEvent event;
        std::string last = "nothing";
        while (stream.NextEvent(&event, deadline)) {
            if (event.name == "cancel" || event.name == "auth_revoked")
                return Fail(what + ": the stream ended with " + event.name + " " + event.data);
            json value = PutData(event);
            if (value.is_discarded())
                continue;
            if (done(value))
                return true;
            // Kept for the timeout message, cut to 300 characters so that a large value does not
            // flood the report.
            last = value.dump().substr(0, 300);
        }
        return Fail(what + ": " +
                    (stream.TimedOut() ? "not in time, the last value seen: " + last : stream.Error()));
    }

    bool SignIn() {
        std::string text;
        int status = api_.Request("POST", "/auth/v1/signInAnonymously", "", "", Deadline(), &text);
        json answer = json::parse(text, nullptr, false);
        // Checked before the fields are read. A token or uid that is not a string makes get throw,
        // which Run records as a sign-in error.
        if (status != 200 || !answer.is_object() || !answer.contains("token"))
            return Fail("sign-in: " + (status ? std::to_string(status) + " " + text : api_.Error()));
        token_ = answer["token"].get<std::string>();
        uid_ = answer["user"]["uid"].get<std::string>();
        return true;
    }

    // Writes the player's queue entry, then streams that same entry until its value becomes a
    // string, which is the id of the game. An object, such as the entry just written, is passed
    // over.
    Queue Enter(std::string* gameId) {
        if (!Write("PUT", "matchmaking/" + uid_, R"({"friendId":"","timestamp":0})"))
            return Queue::Failed;
        LoopbackConnection stream(server_);
        if (!stream.OpenStream(Path("game", "matchmaking/" + uid_), token_, Deadline())) {
            Fail("the queue stream: " + stream.Error());
            return Queue::Failed;
        }
        const auto limit = Deadline();
        StreamEvent event;
        for (;;) {
            const auto now = Clock::now();
            if (now > limit) {
                Fail("left waiting in the queue for " + std::to_string(int(s_.options.waitSeconds)) + " s");
                return Queue::Failed;
            }
            // Waits in slices of at most 100 ms, so that a lone player regularly gets to the
            // withdrawal check below; `limit` still bounds the whole wait.
            if (stream.NextEvent(&event, std::min(limit, now + std::chrono::milliseconds(100)))) {
                json value = PutData(event);
                if (value.is_string()) {
                    *gameId = value.get<std::string>();
                    std::lock_guard lock(s_.mutex);
                    // Both players of a game add themselves under its id, so a proper pairing
                    // leaves exactly two uids here for CheckPairing.
                    s_.result.games[*gameId].push_back(uid_);
                    return Queue::Paired;
                }
                if (value.is_null()) {
                    Fail("the queue entry was removed unanswered");
                    return Queue::Failed;
                }
                continue;
            }
            if (!stream.TimedOut()) {
                Fail("the queue stream: " + stream.Error());
                return Queue::Failed;
            }
            // The one still waiting is this player itself. With the time up and no match under
            // way, nobody is left to be paired with, so it leaves without an error.
            if (s_.timed && Clock::now() > s_.end && s_.inMatch.load() == 0 && s_.waiting.load() == 1) {
                std::lock_guard lock(s_.mutex);
                ++s_.result.withdrawn;
                break;
            }
        }
        // Writing null takes the entry out of the queue again.
        return Write("PUT", "matchmaking/" + uid_, "null") ? Queue::Withdrawn : Queue::Failed;
    }

    // Picks seven different questions by shuffling the indexes of the bank, not the bank itself,
    // which the players share.
    json Quiz() {
        json items = json::array();
        std::vector<size_t> order(s_.bank.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::shuffle(order.begin(), order.end(), random_);
        for (size_t i = 0; i < order.size() && items.size() < kAnswers; ++i) {
            const json& q = s_.bank[order[i]];
            std::array<std::string, 4> options = {q.value("Op1", ""), q.value("Op2", ""), q.value("Op3", ""),
                                                  q.value("Op4", "")};
            // The bank holds the right answer in Op1, so it is copied before the shuffle moves it
            // to another place.
            const std::string correct = options[0];
            std::shuffle(options.begin(), options.end(), random_);
            items.push_back({{"Id", q.value("Id", "")},
                             {"Question", q.value("Question", "")},
                             {"Link", q.value("Link", "")},
                             {"Op1", options[0]},
                             {"Op2", options[1]},
                             {"Op3", options[2]},
                             {"Op4", options[3]},
                             {"CorrectAnswer", correct},
                             {"Subject", q.value("Subject", "")}});
        }
        return {{"Items", items}};
    }

    // Plays one match from the descriptor to the final state. The steps wait for the opponent at
    // the cards, the quiz, the ready state and each answer, so a player that drops out makes the
    // other fail on its deadline.
    bool Play(const std::string& gameId) {
        // Clears the queue entry, which now holds the game id, before anything else.
        if (!Write("PUT", "matchmaking/" + uid_, "null"))
            return false;
        const std::string game = "games/" + gameId;
        json info;
        if (!Read(game + "/gameInfo", &info))
            return false;
        const json ids = info.is_object() ? info.value("playersIds", json()) : json();
        if (!info.is_object() || info.value("gameId", "") != gameId || !ids.is_array() || ids.size() != 2 ||
            !ids[0].is_string() || !ids[1].is_string() || ids[0] == ids[1] ||
            (ids[0] != uid_ && ids[1] != uid_))
            return Fail("the descriptor of " + gameId +
                        " does not describe this player's game: " + info.dump());
        // The position in playersIds is this player's index in MatchClock; 1 - me is the
        // opponent's.
        const int me = ids[0] == uid_ ? 0 : 1;
        const std::string opponent = ids[1 - me].get<std::string>();
        {
            // Whichever player comes first creates the clock. Both write the same uids, but each
            // fills in just its own server.
            std::lock_guard lock(s_.mutex);
            MatchClock& clock = s_.clocks[gameId];
            clock.uids = {ids[0].get<std::string>(), ids[1].get<std::string>()};
            clock.server[me] = serverIndex_;
            s_.result.opponents[uid_] = opponent;
        }

        // Cards.
        json card = {{"Name", "Load" + std::to_string(index_)},
                     {"Country", "FR"},
                     {"FBID", ""},
                     {"ProfilePicLink", ""}};
        if (!Write("PUT", game + "/state/" + uid_, "1") ||
            !Write("PUT", game + "/PlayerInfo/" + uid_, card.dump()))
            return false;
        // Exceptions from a "Name" that is not a string pass through Watch and are caught in Run.
        auto named = [&](const json& cards, const std::string& id) {
            return cards.is_object() && cards.contains(id) && cards[id].is_object() &&
                   !cards[id].value("Name", "").empty();
        };
        if (!Watch(
                game + "/PlayerInfo", [&](const json& v) { return named(v, uid_) && named(v, opponent); },
                "both cards"))
            return false;

        // The quiz, pushed by the player the turn names.
        json turn;
        if (!Read(game + "/turn", &turn))
            return false;
        if (!turn.is_string() || (turn != uid_ && turn != opponent))
            return Fail("the turn of " + gameId + " names neither player: " + turn.dump());
        // Both players read the turn, but one of them posts the quiz; the other goes straight to
        // watching for it.
        if (turn == uid_ && !Write("POST", game + "/quiz1", Quiz().dump()))
            return false;
        size_t questions = 0;
        if (!Watch(
                game + "/quiz1",
                [&](const json& v) {
                    if (!v.is_object() || v.empty())
                        return false;
                    // The POST stores the quiz under a key made by the server, so the first child
                    // is taken whatever its name.
                    const json& quiz = v.begin().value();
                    questions = quiz.is_object() && quiz.contains("Items") ? quiz["Items"].size() : 0;
                    return true;
                },
                "the quiz"))
            return false;
        // Checked after the watch, which ends at the first quiz seen, so a wrong size is reported
        // as such and not as a timeout.
        if (questions != kAnswers)
            return Fail("the quiz holds " + std::to_string(questions) + " questions");

        // Both ready.
        if (!Write("PUT", game + "/state/" + uid_, "2"))
            return false;
        if (!Watch(
                game + "/state",
                [&](const json& v) {
                    // Testing for exactly 2 works because the opponent moves on to 4 only after
                    // its seven answers, and those need this player's own.
                    return v.is_object() && v.value(uid_, 0) == 2 && v.value(opponent, 0) == 2;
                },
                "both ready"))
            return false;

        // The game: the opening record, then seven answers each in step.
        EventReader play(server_);
        if (!play.Open(Path("game", game + "/Play"), token_, Deadline()))
            return Fail("the answers' stream: " + play.Error());
        int seen = -2;  // the opponent's last answer seen: -2 none yet, -1 the opening record
        // Reads events until the opponent has reached answer `que`. Repeated or older records are
        // skipped, and a jump is an error: with 2 seen, a 4 means that 3 was lost. The first
        // record is exempt, as nothing has been seen before it.
        auto await = [&](int que) {
            const auto deadline = Deadline();
            StreamEvent event;
            Clock::time_point arrived;
            while (seen < que) {
                if (!play.Next(&event, &arrived, deadline))
                    return Fail("the opponent's answer " + std::to_string(que) + ": " +
                                (play.TimedOut() ? "not in time" : play.Error()));
                json v = PutData(event);
                if (!v.is_object() || !v.contains(opponent) || !v[opponent].is_object())
                    continue;
                const int q = v[opponent].value("que", -2);
                if (q <= seen)
                    continue;
                if (q > seen + 1 && seen >= -1)
                    return Fail("the opponent's answer " + std::to_string(seen + 1) + " never arrived");
                seen = q;
                // The opening record has the number -1 and no send time, so it moves `seen` on but
                // is not timed.
                if (q < 0 || q >= kAnswers)
                    continue;
                std::lock_guard lock(s_.mutex);
                const MatchClock& clock = s_.clocks[gameId];
                // The arrival time was taken on the reader's thread, so time this player spent in
                // its own request or waiting for the mutex is not counted.
                const double ms = Ms(arrived - clock.sent[1 - me][q]);
                s_.answers.push_back(ms);
                if (clock.server[1 - me] != serverIndex_)
                    s_.crossServer.push_back(ms);
            }
            return true;
        };
        const json opening = {{"que", -1}, {"op", 0}, {"time", 0}, {"score", 0}};
        // Waiting for the opponent's opening record ensures that both sides are in the game before
        // answer 0.
        if (!Write("PUT", game + "/Play/" + uid_, opening.dump()) || !await(-1))
            return false;
        int score = 0;
        for (int q = 0; q < kAnswers; ++q) {
            const int op = static_cast<int>(random_() % 4);
            const int time = 3 + static_cast<int>(random_() % 8);
            // Time runs from 3 to 10, and op 0 alone scores: with time 5 it adds 50, other choices
            // add nothing.
            score += op == 0 ? 10 * time : 0;
            {
                std::lock_guard lock(s_.mutex);
                // Set before the write, since the opponent may receive the answer before the
                // request returns and then reads this value. The measured time therefore includes
                // the request itself.
                s_.clocks[gameId].sent[me][q] = Clock::now();
            }
            const json answer = {{"que", q}, {"op", op}, {"time", time}, {"score", score}};
            // Keeps the two in step: answer 3 is sent after the opponent's answer 2 has been seen.
            if (!Write("PUT", game + "/Play/" + uid_, answer.dump()) || !await(q))
                return false;
        }

        // The result: no rematch.
        if (!Write("PUT", game + "/state/" + uid_, "4"))
            return false;
        // Just the first player named in the descriptor records the end, so a match is counted
        // once. The opponent's server is known by now, as it was stored before its first answer.
        if (me == 0) {
            std::lock_guard lock(s_.mutex);
            s_.matchEnds.push_back(Clock::now());
            const MatchClock& clock = s_.clocks[gameId];
            s_.result.matchesAcross += clock.server[0] != clock.server[1] ? 1 : 0;
        }
        return true;
    }

    // Members are initialised in the order declared here: serverIndex_ selects server_, and api_
    // is built from server_, so these three must keep their order.
    Shared& s_;
    const int index_;
    const int serverIndex_;
    const Address server_;
    LoopbackConnection api_;
    std::mt19937 random_;
    std::string uid_, token_;
};

}  // namespace

// Expects `ms` in ascending order, as RunLoad leaves it. With four values, 0.5 gives index 2, and
// 1.0 would give 4 but is held at 3. The empty case returns first, because size() - 1 would wrap
// around.
double Latencies::Percentile(double p) const {
    if (ms.empty())
        return 0;
    size_t at = std::min(ms.size() - 1, static_cast<size_t>(p * static_cast<double>(ms.size())));
    return ms[at];
}

LoadResult RunLoad(const LoadOptions& options) {
    Shared shared(options);
    shared.bank = ReadBank(options.questionBank);
    shared.result.players = options.players;
    shared.result.servers = static_cast<int>(options.servers.size());
    // Checked before a thread is started, since Quiz could not fill seven questions from a smaller
    // bank.
    if (shared.bank.size() < kAnswers) {
        shared.result.errors = 1;
        shared.result.firstErrors.push_back("no question bank of at least seven questions in " +
                                            options.questionBank);
        return shared.result;
    }
    // Without a duration each player plays a single match, which is the kind of run CheckPairing
    // is made for.
    shared.timed = options.seconds > 0;
    std::vector<std::thread> threads;
    threads.reserve(options.players);
    for (int i = 0; i < options.players; ++i)
        threads.emplace_back([&shared, i] { Player(shared, i).Run(); });
    // The clock starts once everyone signed in; the players enter the queue at that moment.
    shared.signedIn.wait();
    shared.start = Clock::now();
    shared.end = shared.start +
                 std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(options.seconds));
    for (auto& t : threads)
        t.join();

    // The threads have been joined, so the shared data can be moved and sorted without the mutex.
    LoadResult result = std::move(shared.result);
    std::sort(shared.matchEnds.begin(), shared.matchEnds.end());
    result.matches = shared.matchEnds.size();
    // Measured up to the last match that ended, which can lie after the requested time because a
    // match under way is played out.
    result.seconds = shared.matchEnds.empty() ? 0 : Ms(shared.matchEnds.back() - shared.start) / 1000;
    std::sort(shared.answers.begin(), shared.answers.end());
    std::sort(shared.crossServer.begin(), shared.crossServer.end());
    result.answers.ms = std::move(shared.answers);
    result.crossServer.ms = std::move(shared.crossServer);
    return result;
}

// Returns an empty string when every player was paired exactly once, otherwise the first problem
// found. It suits runs of one match per player and an even number of players: with 5, two games
// pass the first check, but one player is then reported as never paired.
std::string CheckPairing(const LoadResult& result) {
    if (result.games.size() != static_cast<size_t>(result.players / 2))
        return std::to_string(result.players) + " players were given " + std::to_string(result.games.size()) +
               " games, not " + std::to_string(result.players / 2);
    std::map<std::string, int> taken;
    for (const auto& [gameId, uids] : result.games) {
        if (uids.size() != 2)
            return "game " + gameId + " was given to " + std::to_string(uids.size()) + " players";
        for (const auto& uid : uids)
            ++taken[uid];
        // The pairing has to agree in both directions: each of the two must have read the other's
        // uid in the descriptor. A player that failed before reading it has no entry and fails
        // here.
        auto a = result.opponents.find(uids[0]), b = result.opponents.find(uids[1]);
        if (a == result.opponents.end() || b == result.opponents.end() || a->second != uids[1] ||
            b->second != uids[0])
            return "game " + gameId + " was given to players its descriptor does not name together";
    }
    for (const auto& [uid, times] : taken)
        if (times != 1)
            return "player " + uid + " was paired " + std::to_string(times) + " times";
    if (taken.size() != static_cast<size_t>(result.players))
        return std::to_string(result.players - static_cast<int>(taken.size())) + " players were never paired";
    return {};
}

}  // namespace bv::load

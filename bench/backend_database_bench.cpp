// Budgets of the database engine:
//   a set with 100 value listeners on its parent, until the last listener ran: under 50 us;
//   1,000,000 sets of small values to distinct paths in memory: under 2 s;
//   durable sets (acknowledged once committed to the SQLite file): at least 20,000 per second.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "backend/database/Database.h"
#include "engine/MainThreadQueue.h"
#include "services/database/DatabaseReference.h"
#include "services/database/InProcessDatabaseService.h"

namespace {

using bv::backend::Database;
using bv::backend::DatabaseEvent;
using bv::backend::EventKind;
using bv::backend::Status;

// The process ID in the folder name keeps two runs apart: process 4242 gets
// /tmp/bv-bench-4242/durable.sqlite. The folder is created on each call because the durable
// benchmarks delete it when they finish.
std::string TempFile(const char* name) {
    std::string dir = "/tmp/bv-bench-" + std::to_string(getpid());
    std::filesystem::create_directories(dir);
    return dir + "/" + name;
}

void SetWith100ValueListenersOnParent(benchmark::State& state) {
    auto db = Database::OpenInMemory();
    // Set before the listeners are added, so that they have a value to report at once; the final
    // count includes that first call.
    db->Set("games/g1", R"({"turn":0,"state":1,"PlayerInfo":{"a":{"ready":true},"b":{"ready":false}}})");
    int calls = 0;
    std::string last;
    for (int i = 0; i < 99; ++i)
        db->Listen("games/g1", EventKind::Value, [&](const DatabaseEvent&) { ++calls; });
    // The hundredth listener copies the snapshot's JSON, so the timing includes reading the value;
    // DoNotOptimize keeps that copy from being dropped.
    db->Listen("games/g1", EventKind::Value, [&](const DatabaseEvent& e) { last = e.snapshot.json; });
    int turn = 0;
    for (auto _ : state) {
        // The rising number makes every set a real change of the value.
        db->Set("games/g1/turn", std::to_string(++turn));
        benchmark::DoNotOptimize(last.data());
    }
    // Each of the 99 counting listeners runs once when added and once per set: after 3 sets that
    // is 99 * 4 = 396.
    if (calls != 99 * (turn + 1))
        state.SkipWithError("a listener was missed");
}
BENCHMARK(SetWith100ValueListenersOnParent)->Unit(benchmark::kMicrosecond);

// The same through the client, including the main-thread drain that runs the 100 handlers.
void ClientSetWith100ValueListenersOnParent(benchmark::State& state) {
    auto service = std::make_shared<bv::services::InProcessDatabaseService>(Database::OpenInMemory());
    auto game = service->Reference("games/g1");
    game.SetRawJsonValue(R"({"turn":0,"state":1,"PlayerInfo":{"a":{"ready":true},"b":{"ready":false}}})");
    int calls = 0;
    std::vector<bv::services::ListenerHandle> handles;
    for (int i = 0; i < 100; ++i)
        handles.push_back(game.ListenForValueChanged([&](const bv::services::DatabaseEvent&) { ++calls; }));
    // Delivers the 100 initial values before timing starts; otherwise the first measured set would
    // pay for them too.
    bv::MainThreadQueue::Instance().Drain();
    int turn = 0;
    for (auto _ : state) {
        game.Child("turn").SetRawJsonValue(std::to_string(++turn));
        bv::MainThreadQueue::Instance().Drain();
    }
    // All 100 handlers count here: after 2 sets, 100 * 3 = 300 calls, the initial ones included.
    if (calls != 100 * (turn + 1))
        state.SkipWithError("a listener was missed");
}
BENCHMARK(ClientSetWith100ValueListenersOnParent)->Unit(benchmark::kMicrosecond);

void MillionSetsInMemory(benchmark::State& state) {
    const int count = 1000000;
    std::vector<std::string> paths;
    std::vector<std::string> values;
    paths.reserve(count);
    values.reserve(count);
    // Paths and values are built ahead, so the loop below times the sets and not string building.
    // Index 7 gives items/k7 with {"n":7,"s":"v"}.
    for (int i = 0; i < count; ++i) {
        paths.push_back("items/k" + std::to_string(i));
        values.push_back(R"({"n":)" + std::to_string(i) + R"(,"s":"v"})");
    }
    for (auto _ : state) {
        // A new database for each iteration, so the sets add paths instead of overwriting those of
        // the round before.
        auto db = Database::OpenInMemory();
        for (int i = 0; i < count; ++i)
            db->Set(paths[static_cast<size_t>(i)], values[static_cast<size_t>(i)]);
        state.PauseTiming();
        db.reset();  // freeing the tree is not part of the sets
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(MillionSetsInMemory)->Unit(benchmark::kMillisecond)->Iterations(3);

// Many writers' sets in flight at once; each counts when its commit acknowledged it.
void DurableSets(benchmark::State& state) {
    const int count = 100000;
    std::string file = TempFile("durable.sqlite");
    std::filesystem::remove(file);
    std::string error;
    auto db = Database::OpenFile(file, &error);
    if (!db) {
        state.SkipWithError(error.c_str());
        return;
    }
    // Atomic because acknowledgements may come from another thread. Relaxed order is enough, as it
    // is only a counter and guards no other data.
    std::atomic<int> acknowledged{0};
    int round = 0;
    for (auto _ : state) {
        // The round is part of the path, so a later iteration writes new keys: items/r2/k0 after
        // items/r1/k0.
        ++round;
        for (int i = 0; i < count; ++i) {
            db->Set("items/r" + std::to_string(round) + "/k" + std::to_string(i), R"({"n":1,"s":"v"})",
                    [&](const Status& s) {
                        if (s.ok)
                            acknowledged.fetch_add(1, std::memory_order_relaxed);
                    });
        }
        // Inside the timed loop, so that the time covers the commits and not just the queueing.
        // The count below also expects every acknowledgement by the time the last Flush returns.
        db->Flush();
    }
    if (acknowledged != round * count)
        state.SkipWithError("a write was not acknowledged");
    state.SetItemsProcessed(state.iterations() * count);
    // Closes the database before its folder is deleted.
    db.reset();
    std::filesystem::remove_all(std::filesystem::path(file).parent_path());
}
// Wall time, since waiting for the disk uses little CPU and CPU time would make the rate look too
// high.
BENCHMARK(DurableSets)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// One writer waiting for each acknowledgement before the next set: the commit latency.
void DurableSetLatency(benchmark::State& state) {
    std::string file = TempFile("latency.sqlite");
    std::filesystem::remove(file);
    std::string error;
    auto db = Database::OpenFile(file, &error);
    std::mutex mutex;
    std::condition_variable cv;
    int i = 0;
    for (auto _ : state) {
        // The callback holds a reference to this local, so the iteration must not end before the
        // callback has set it.
        bool done = false;
        db->Set("items/k" + std::to_string(++i), "1", [&](const Status&) {
            std::lock_guard lock(mutex);
            done = true;
            cv.notify_one();
        });
        std::unique_lock lock(mutex);
        // The predicate covers an acknowledgement that arrives before the wait begins, as well as
        // spurious wake-ups.
        cv.wait(lock, [&] { return done; });
    }
    db.reset();
    std::filesystem::remove_all(std::filesystem::path(file).parent_path());
}
// The writer sleeps during the commit, which only wall time shows.
BENCHMARK(DurableSetLatency)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

// bv_match_load: simulated players playing whole matches against brainvoy-server on loopback (see
// LoadRun.h for what each player does). It starts the servers itself, all on one PostgreSQL database
// (a throw-away cluster of its own unless given one), or plays against running servers.
//
//   bv_match_load --server BINARY [--servers N] [--players P] [--seconds S]
//   bv_match_load --address HOST:PORT [--address HOST:PORT ...] [--players P] [--seconds S]
//   bv_match_load --server BINARY --compare [--players P] [--seconds S]
// PostgreSQL: --pg-cluster SCRIPT (default scripts/pg-test-cluster of this source tree),
// --postgresql URL or --postgresql-url-file FILE (a running cluster's "postgres" database URL).
//
// One match each (no --seconds) also checks the pairing: every player given exactly one game, each
// game to the two players it names, players / 2 games, and as many games on the store.
// --compare is the budget run: the same players for the same time on one server, then on two (each
// time a fresh database on the same PostgreSQL), then two players alone, one on each server, and
// prints the ratios against their budgets. Exit status 1 when any player met an error.
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "LoadRun.h"
#include "LocalServers.h"

namespace {

using namespace bv::load;

const char* const kUsage =
    "usage: bv_match_load (--server BINARY [--servers N] | --address HOST:PORT ...) [--players P]\n"
    "                     [--seconds S] [--compare] [--pg-cluster SCRIPT | --postgresql URL |\n"
    "                     --postgresql-url-file FILE] [--questions FILE] [--wait-seconds S]\n";

std::string LoadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

void Report(const LoadResult& r) {
    std::printf(
        "%d players on %d server%s: %llu matches (%llu across servers) in %.1f s, %.1f matches a second; an "
        "answer "
        "to the opponent's event: p50 %.2f ms, p99 %.2f ms (%zu answers), across servers p50 %.2f ms, p99 "
        "%.2f ms "
        "(%zu); errors %llu",
        r.players, r.servers, r.servers == 1 ? "" : "s", static_cast<unsigned long long>(r.matches),
        static_cast<unsigned long long>(r.matchesAcross), r.seconds, r.MatchesPerSecond(),
        r.answers.Percentile(0.5), r.answers.Percentile(0.99), r.answers.ms.size(),
        r.crossServer.Percentile(0.5), r.crossServer.Percentile(0.99), r.crossServer.ms.size(),
        static_cast<unsigned long long>(r.errors));
    if (r.withdrawn)
        std::printf(", %llu left the queue unpaired at the end",
                    static_cast<unsigned long long>(r.withdrawn));
    std::printf(" (load average %s)\n", LoadAverage().c_str());
    for (const auto& e : r.firstErrors)
        std::printf("  error: %s\n", e.c_str());
    std::fflush(stdout);
}

struct Setup {
    std::string server;
    int servers = 1;
    std::vector<Address> addresses;
    std::string pgScript = BRAINVOY_SOURCE_DIR "/scripts/pg-test-cluster";
    std::string pgUrl;
    LoadOptions load;
};

// Starts `count` servers on a fresh database of the cluster and runs the load against them.
bool RunOnServers(const Setup& setup, PostgresCluster& cluster, int count, int players, double seconds,
                  const std::string& work, const std::string& tag, LoadResult* result) {
    std::string error;
    const std::string database = "bv_load_" + std::to_string(getpid()) + "_" + tag;
    std::string url = cluster.FreshDatabase(database, &error);
    if (url.empty()) {
        std::fprintf(stderr, "bv_match_load: %s\n", error.c_str());
        return false;
    }
    const std::string dir = work + "/" + tag;
    std::filesystem::create_directories(dir);
    auto servers = LocalServers::Start(setup.server, count, url, dir, &error);
    if (!servers) {
        std::fprintf(stderr, "bv_match_load: %s\n", error.c_str());
        return false;
    }
    LoadOptions options = setup.load;
    options.servers = servers->Addresses();
    options.players = players;
    options.seconds = seconds;
    *result = RunLoad(options);
    Report(*result);
    if (seconds <= 0) {
        std::string wrong = CheckPairing(*result);
        long stored = PostgresCluster::GamesCreated(url, &error);
        if (wrong.empty() && stored != players / 2)
            wrong = "the store holds " + std::to_string(stored) + " games, not " +
                    std::to_string(players / 2) + (stored < 0 ? ": " + error : "");
        if (!wrong.empty()) {
            std::printf("pairing: %s\n", wrong.c_str());
            return false;
        }
        std::printf("pairing: %d matches, every player paired exactly once, nobody left waiting\n",
                    players / 2);
    }
    return result->errors == 0;
}

int Compare(const Setup& setup, PostgresCluster& cluster, const std::string& work) {
    const int players = setup.load.players;
    const double seconds = setup.load.seconds > 0 ? setup.load.seconds : 10;
    LoadResult one, two, probe;
    bool ok = RunOnServers(setup, cluster, 1, players, seconds, work, "one", &one);
    ok = RunOnServers(setup, cluster, 2, players, seconds, work, "two", &two) && ok;
    // Two players alone, one on each server: every answer crosses from one server to the other.
    ok = RunOnServers(setup, cluster, 2, 2, 3, work, "probe", &probe) && ok;
    auto verdict = [](bool met) { return met ? "met" : "MISSED"; };
    const double throughput =
        one.MatchesPerSecond() > 0 ? two.MatchesPerSecond() / one.MatchesPerSecond() : 0;
    const double p99One = one.answers.Percentile(0.99), p99Two = two.answers.Percentile(0.99);
    const double p99 = p99One > 0 ? p99Two / p99One : 0;
    std::printf(
        "two servers / one server: %.2fx the matches a second (budget: at least 1.5x) %s; p99 %.2fx "
        "(budget: the same, at most 1.0x) %s\n",
        throughput, verdict(throughput >= 1.5), p99, verdict(p99 <= 1.0));
    const double p50Cross = probe.crossServer.Percentile(0.5), p99Cross = probe.crossServer.Percentile(0.99);
    std::printf(
        "a write on server 1 to the event on server 2: p50 %.2f ms (budget: under 2 ms) %s, p99 %.2f ms "
        "(budget: under 10 ms) %s, %zu answers; under the load of %d players: p50 %.2f ms, p99 %.2f ms\n",
        p50Cross, verdict(p50Cross < 2), p99Cross, verdict(p99Cross < 10), probe.crossServer.ms.size(),
        players, two.crossServer.Percentile(0.5), two.crossServer.Percentile(0.99));
    std::printf(
        "%d players finishing their matches: %llu errors on one server, %llu on two (budget: none) %s\n",
        players, static_cast<unsigned long long>(one.errors), static_cast<unsigned long long>(two.errors),
        verdict(one.errors == 0 && two.errors == 0));
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    Setup setup;
    setup.load.questionBank = BRAINVOY_SOURCE_DIR "/content/Category/Europe.json";
    bool compare = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "bv_match_load: %s needs a value\n%s", a.c_str(), kUsage);
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--server") {
            setup.server = value();
        } else if (a == "--servers") {
            setup.servers = std::atoi(value().c_str());
        } else if (a == "--address") {
            Address address;
            std::string text = value();
            if (!ParseAddress(text, &address)) {
                std::fprintf(stderr, "bv_match_load: --address needs HOST:PORT, not %s\n", text.c_str());
                return 2;
            }
            setup.addresses.push_back(address);
        } else if (a == "--players") {
            setup.load.players = std::atoi(value().c_str());
        } else if (a == "--seconds") {
            setup.load.seconds = std::atof(value().c_str());
        } else if (a == "--wait-seconds") {
            setup.load.waitSeconds = std::atof(value().c_str());
        } else if (a == "--questions") {
            setup.load.questionBank = value();
        } else if (a == "--pg-cluster") {
            setup.pgScript = value();
        } else if (a == "--postgresql") {
            setup.pgUrl = value();
        } else if (a == "--postgresql-url-file") {
            std::ifstream in(value());
            std::getline(in, setup.pgUrl);
        } else if (a == "--compare") {
            compare = true;
        } else {
            std::fprintf(stderr, "bv_match_load: unknown option %s\n%s", a.c_str(), kUsage);
            return 2;
        }
    }
    if (setup.load.players < 2 || setup.load.players % 2 || setup.servers < 1 ||
        (setup.server.empty() == setup.addresses.empty()) || (compare && setup.server.empty())) {
        std::fprintf(stderr,
                     "bv_match_load: an even number of players (at least 2) and either --server or "
                     "--address (--compare starts its own servers)\n%s",
                     kUsage);
        return 2;
    }
    // A thread per player, a few connections each, on both ends of loopback.
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
    std::signal(SIGPIPE, SIG_IGN);

    if (!setup.addresses.empty()) {
        setup.load.servers = setup.addresses;
        LoadResult result = RunLoad(setup.load);
        Report(result);
        if (setup.load.seconds <= 0) {
            std::string wrong = CheckPairing(result);
            std::printf("pairing: %s\n", wrong.empty() ? "every player paired exactly once" : wrong.c_str());
            if (!wrong.empty())
                return 1;
        }
        return result.errors == 0 ? 0 : 1;
    }

    char dir[] = "/tmp/bv-match-load-XXXXXX";
    if (!mkdtemp(dir)) {
        std::perror("bv_match_load: mkdtemp");
        return 1;
    }
    const std::string work = dir;
    int status = 1;
    {
        std::string error;
        auto cluster = setup.pgUrl.empty() ? PostgresCluster::Start(setup.pgScript, work, &error)
                                           : PostgresCluster::Running(setup.pgUrl);
        if (!cluster) {
            std::fprintf(stderr, "bv_match_load: %s\n", error.c_str());
        } else if (compare) {
            status = Compare(setup, *cluster, work);
        } else {
            LoadResult result;
            status = RunOnServers(setup, *cluster, setup.servers, setup.load.players, setup.load.seconds,
                                  work, "run", &result)
                         ? 0
                         : 1;
        }
    }
    if (status == 0)
        std::filesystem::remove_all(work);
    else
        std::printf("the servers' logs are kept in %s\n", work.c_str());
    return status;
}

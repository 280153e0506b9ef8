/*
 * Runs the processes a load run plays against, through fork and execv with no shell between. A
 * cluster object holds the URL of its main database, FreshDatabase derives from it the URL of a
 * new one, and LocalServers::Start passes that URL to the servers it forks, then reads each
 * server's banner from a pipe to learn its port. Child processes are tied to object lifetime: the
 * destructors stop what the factories started, including the servers already up when a later one
 * fails.
 */
#include "LocalServers.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "backend/common/Postgres.h"

namespace bv::load {
namespace {

// In a forked child: becomes the program argv[0] with its arguments (exit 127 when it cannot).
[[noreturn]] void Exec(const std::vector<std::string>& argv) {
    // The pointers refer to the caller's strings, which stay alive until execv replaces the
    // process. The null entry at the end is how execv finds the end of the list.
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    // _exit skips the exit handlers and the flush of stdio buffers copied from the parent, which
    // could otherwise print the parent's pending output twice.
    _exit(127);
}

// Runs a program with its arguments and waits; its output goes to `log`. True when it exited 0.
bool RunProgram(const std::vector<std::string>& argv, const std::string& log) {
    pid_t pid = fork();
    if (pid == 0) {
        // Appending lets the output of several runs, such as start and then stop, collect in one
        // log.
        int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (out >= 0) {
            dup2(out, 1);
            dup2(out, 2);
        }
        Exec(argv);
    }
    int status = 0;
    // The test of pid comes first because waitpid with -1, the result of a failed fork, would wait
    // for some other child. A program ended by a signal counts as failed.
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string ReadAll(const std::string& file) {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

std::unique_ptr<PostgresCluster> PostgresCluster::Start(const std::string& script, const std::string& work,
                                                        std::string* error) {
    std::unique_ptr<PostgresCluster> cluster(new PostgresCluster());
    cluster->state_ = work + "/postgresql";
    const std::string log = work + "/postgresql.log";
    // The message is built before the stop below, so it holds the log only up to the failed start.
    // The stop has to be explicit here: script_ is still empty, and the destructor takes that to
    // mean there is nothing to stop.
    if (!RunProgram({script, "start", cluster->state_}, log)) {
        *error = "the PostgreSQL cluster did not start: " + ReadAll(log);
        RunProgram({script, "stop", cluster->state_}, log);
        return nullptr;
    }
    cluster->script_ = script;
    std::ifstream in(cluster->state_ + "/url");
    std::getline(in, cluster->url_);
    return cluster;
}

std::unique_ptr<PostgresCluster> PostgresCluster::Running(const std::string& url) {
    // script_ stays empty, so the destructor leaves this cluster running.
    std::unique_ptr<PostgresCluster> cluster(new PostgresCluster());
    cluster->url_ = url;
    return cluster;
}

PostgresCluster::~PostgresCluster() {
    if (!script_.empty())
        RunProgram({script_, "stop", state_}, "/dev/null");
}

std::string PostgresCluster::FreshDatabase(const std::string& name, std::string* error) {
    const size_t at = url_.find("/postgres?");
    if (at == std::string::npos) {
        *error =
            "the cluster URL does not name its \"postgres\" database: expected postgresql:///postgres?...";
        return {};
    }
    backend::PgConnection admin;
    if (!admin.Open(url_, error))
        return {};
    // The result of the drop is not needed: if the old database is still there, the CREATE fails
    // and reports why.
    admin.Exec("DROP DATABASE IF EXISTS " + name + " WITH (FORCE)", nullptr);
    if (!admin.Exec("CREATE DATABASE " + name, error))
        return {};
    std::string url = url_;
    url.replace(at, 10, "/" + name + "?");
    return url;
}

long PostgresCluster::GamesCreated(const std::string& url, std::string* error) {
    backend::PgConnection db;
    if (!db.Open(url, error))
        return -1;
    // The % stands for the game ID, so each game counts once, by its gameId leaf.
    backend::PgRows rows = db.Run("SELECT count(*) FROM bv_leaves WHERE instance = $1 AND path LIKE $2",
                                  {"game", "games/%/gameInfo/gameId"});
    if (!rows.ok || rows.rows.empty() || !rows.rows[0][0]) {
        *error = rows.error;
        return -1;
    }
    return std::stol(*rows.rows[0][0]);
}

std::unique_ptr<LocalServers> LocalServers::Start(const std::string& binary, int count,
                                                  const std::string& store, const std::string& work,
                                                  std::string* error) {
    std::unique_ptr<LocalServers> servers(new LocalServers());
    const std::string settings = work + "/settings.json";
    // No access log: the load generator measures the servers, not the writing of their logs.
    std::ofstream(settings) << R"({"access_log": "", "limits": {"max_streams_per_client": 100000}})";
    // Servers of one store share the key their credentials are signed with.
    const std::string key = work + "/signing.key";
    {
        std::ifstream random("/dev/urandom", std::ios::binary);
        unsigned char bytes[32];
        random.read(reinterpret_cast<char*>(bytes), sizeof bytes);
        // Written as hex: the key file's reader drops a trailing line break, which raw random bytes
        // end with now and then, leaving a key too short to be taken.
        std::string hex;
        // Two digits per byte, high half first: 0xA7 gives "a7", and 32 bytes give 64 characters.
        for (unsigned char b : bytes) {
            hex += "0123456789abcdef"[b >> 4];
            hex += "0123456789abcdef"[b & 15];
        }
        int fd = ::open(key.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // The state of `random` also covers a short read, so a key is never written from bytes
        // that were not filled.
        if (fd < 0 || !random || ::write(fd, hex.data(), hex.size()) != static_cast<ssize_t>(hex.size())) {
            *error = "cannot write the signing key " + key;
            if (fd >= 0)
                ::close(fd);
            return nullptr;
        }
        ::close(fd);
    }
    for (int i = 0; i < count; ++i) {
        const std::string data = work + "/server" + std::to_string(i + 1);
        std::filesystem::create_directories(data);
        int out[2];
        if (pipe(out) != 0) {
            *error = "pipe failed";
            return nullptr;
        }
        pid_t pid = fork();
        if (pid == 0) {
            // Only standard output goes into the pipe, for the banner. Standard error goes to the
            // log, which is what the message for a failed start quotes.
            dup2(out[1], 1);
            int log = ::open((data + ".log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            if (log >= 0)
                dup2(log, 2);
            std::vector<std::string> argv = {binary, "--listen",   "127.0.0.1:0", "--data-dir",
                                             data,   "--settings", settings};
            if (!store.empty()) {
                argv.insert(argv.end(), {"--store", store, "--signing-key-file", key});
            }
            Exec(argv);
        }
        // The parent must give up its copy of the write end, or the read below would not see the
        // end of the pipe when a server exits without a banner, and would wait forever.
        close(out[1]);
        // Recorded before the banner is checked, so that an early return still has the destructor
        // stop and reap this server.
        servers->pids_.push_back(pid);
        // The banner, after whatever the server says first.
        std::string banner, line;
        char ch;
        while (banner.empty() && read(out[0], &ch, 1) == 1) {
            if (ch != '\n')
                line.push_back(ch);
            else if (line.find("listening on") != std::string::npos)
                banner = line;
            else
                line.clear();
        }
        close(out[0]);
        // "brainvoy-server listening on http://127.0.0.1:PORT"
        const std::string prefix = "listening on http://";
        size_t at = banner.find(prefix);
        Address address;
        // An empty banner ends up here too, as the prefix is not found in it. ParseAddress accepts
        // no text after the port, so the address must end the line.
        if (at == std::string::npos || !ParseAddress(banner.substr(at + prefix.size()), &address)) {
            *error = "server " + std::to_string(i + 1) + " did not start: " + ReadAll(data + ".log");
            return nullptr;
        }
        servers->addresses_.push_back(address);
    }
    return servers;
}

LocalServers::~LocalServers() {
    // All are signalled before any is waited for, so they shut down side by side. Once the second
    // loop ends they have exited, and their database can go.
    for (pid_t pid : pids_)
        kill(pid, SIGTERM);
    for (pid_t pid : pids_) {
        int status = 0;
        waitpid(pid, &status, 0);
    }
}

}  // namespace bv::load

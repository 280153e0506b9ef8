// brainvoy-server's budgets, measured against a server process this program starts on loopback:
//   durable small writes a second with 16 clients (budget: at least 50,000),
//   a set by client A to the event at client B (budget: p50 under 150 us, p99 under 1 ms),
//   resident memory per streaming listener with 10,000 of them (budget: under 20 KB each).
// With --acebase DIR (bench/acebase, installed by scripts/install-deps --bench) the AceBase server
// runs beside it in the same run, under the same workloads, and each figure is printed with
// AceBase's and the ratio. Every figure carries the machine's load average when it was taken.
// Usage: bv_server_bench SERVER_BINARY [--acebase DIR] [--listeners N] [--seconds S] [--depth D] [--threads
// T]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

using Clock = std::chrono::steady_clock;

// One keep-alive HTTP/1.1 connection to 127.0.0.1:port.
class Connection {
  public:
    // When socket() fails, fd_ is -1 and connect() fails as well, so ok_ alone tells the caller
    // whether the connection can be used.
    explicit Connection(int port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        // TCP_NODELAY sends each small request at once. Otherwise the kernel could hold it back
        // until earlier data is acknowledged, and that wait would show in the latency figures.
        int one = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ok_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    }
    ~Connection() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool Ok() const { return ok_; }
    int Fd() const { return fd_; }

    // send() may take only part of the text, so the loop goes on from `sent`. A failure drops the
    // rest and is reported only through ok_.
    void Send(const std::string& text) {
        size_t sent = 0;
        while (sent < text.size()) {
            // MSG_NOSIGNAL turns a write to a closed peer into an error return, not a SIGPIPE.
            ssize_t n = ::send(fd_, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) {
                ok_ = false;
                return;
            }
            sent += static_cast<size_t>(n);
        }
    }
    // One whole response (Content-Length framed): its status and body; 0 when the connection
    // ended, -1 when none is buffered and `wait` is false.
    int Response(std::string* body = nullptr, bool wait = true) {
        // What is already buffered is tried first and the socket is read only when no whole
        // response is there, so with `wait` false this never calls recv().
        for (;;) {
            size_t end = buffer_.find("\r\n\r\n", start_);
            if (end != std::string::npos) {
                // With several responses buffered, the header found may belong to a later one. It
                // counts only when it lies before this response's blank line; otherwise the length
                // is 0.
                size_t at = buffer_.find("Content-Length: ", start_);
                size_t length =
                    at != std::string::npos && at < end ? std::stoul(buffer_.substr(at + 16, 20)) : 0;
                // The 4 is the blank line's "\r\n\r\n". With `end` at 80 and a length of 20, the
                // response is whole once the buffer holds 104 bytes, and the next one starts at
                // 104.
                if (buffer_.size() >= end + 4 + length) {
                    // The status follows "HTTP/1.1 ", which is 9 characters long; atoi stops at
                    // the space after the number.
                    int status = std::atoi(buffer_.c_str() + start_ + 9);
                    if (body)
                        *body = buffer_.substr(end + 4, length);
                    // Moving start_ avoids shifting the buffer for each of many pipelined
                    // responses. The storage is reset only when everything in it has been
                    // consumed.
                    start_ = end + 4 + length;
                    if (start_ == buffer_.size()) {
                        buffer_.clear();
                        start_ = 0;
                    }
                    return status;
                }
            }
            if (!wait)
                return -1;
            if (!Read())
                return 0;
        }
    }
    // Reads until `text` has arrived after what was consumed; drops what came before it.
    bool Until(const std::string& text) {
        // Unlike Response, this ignores framing, which suits event streams that go on without a
        // Content-Length. Consumed bytes go first so that old text can't match.
        buffer_.erase(0, start_);
        start_ = 0;
        for (;;) {
            // The search starts from the front after every read, because the text may arrive split
            // across two of them.
            size_t at = buffer_.find(text);
            if (at != std::string::npos) {
                // Bytes after the match stay buffered, so an event that came in the same read is
                // found by the next call.
                buffer_.erase(0, at + text.size());
                return true;
            }
            if (!Read())
                return false;
        }
    }
    // Only builds the text and touches no member; the caller passes it to Send, alone or joined
    // with others. An empty token leaves out the Authorization header.
    std::string Request(const std::string& method, const std::string& path, const std::string& body,
                        const std::string& token) {
        std::string r = method + " " + path + " HTTP/1.1\r\nHost: bench\r\n";
        if (!token.empty())
            r += "Authorization: Bearer " + token + "\r\n";
        r += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
        return r;
    }

  private:
    // Blocks for one recv() and appends what came. End of stream and errors are treated alike: ok_
    // becomes false and the callers stop waiting.
    bool Read() {
        char chunk[16384];
        ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n <= 0)
            return ok_ = false;
        buffer_.append(chunk, static_cast<size_t>(n));
        return true;
    }
    int fd_ = -1;
    bool ok_ = false;
    std::string buffer_;
    size_t start_ = 0;  // where the unread part of buffer_ begins
};

struct Guest {
    std::string token, uid;
};

// Each call asks for a new anonymous user over a connection of its own, which closes on return;
// the token and uid are then used on other connections.
Guest SignIn(int port) {
    Connection c(port);
    c.Send(c.Request("POST", "/auth/v1/signInAnonymously", "", ""));
    std::string body;
    c.Response(&body);
    auto j = nlohmann::json::parse(body);
    return {j["token"], j["user"]["uid"]};
}

// For a line such as "VmRSS:   5120 kB", substr(6) drops the label and stol skips the blanks and
// stops at the unit, giving 5120. The result is -1 when the process has no such line.
long RssKb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

// Takes the first figure of /proc/loadavg, the one-minute average, so it also reflects what ran
// shortly before the call.
std::string Load() {
    std::ifstream in("/proc/loadavg");
    double one = 0;
    in >> one;
    char text[32];
    std::snprintf(text, sizeof text, "load %.1f", one);
    return text;
}

// A child process whose standard output is read line by line.
struct Child {
    pid_t pid = -1;
    int out = -1;
    int in = -1;  // its standard input (closing it ends a listener driver)
    // A running drain thread must be joined through Stop before the Child is destroyed, since
    // destroying a joinable std::thread ends the program.
    std::thread drain;

    static Child Start(const std::vector<std::string>& argv) {
        Child c;
        int out[2], in[2];
        if (pipe(out) != 0 || pipe(in) != 0)
            return c;
        c.pid = fork();
        if (c.pid == 0) {
            // The child's standard output and input become the pipe ends before execvp, so the new
            // program inherits them as descriptors 1 and 0.
            dup2(out[1], 1);
            dup2(in[0], 0);
            close(out[0]);
            close(in[1]);
            std::vector<char*> args;
            for (const auto& a : argv)
                args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            execvp(args[0], args.data());
            // Reached only when execvp fails. _exit skips the exit handlers and stdio buffers
            // copied from the parent, which would otherwise run or be written twice.
            _exit(127);
        }
        // The parent gives up its copy of the write end; while it held one, read() on `out` would
        // not report the end of output when the child exits.
        close(out[1]);
        close(in[0]);
        c.out = out[0];
        c.in = in[1];
        return c;
    }
    // The first line that starts with `prefix` or contains it ("" when the child ends first).
    std::string LineWith(const std::string& text) {
        std::string line;
        char ch;
        // Reading one byte at a time takes nothing beyond the line's newline, so a later LineWith
        // or Drain carries on exactly there. A last line without a newline is not returned.
        while (read(out, &ch, 1) == 1) {
            if (ch != '\n') {
                line.push_back(ch);
                continue;
            }
            if (line.find(text) != std::string::npos)
                return line;
            line.clear();
        }
        return {};
    }
    // What it prints from now on is read and dropped, so it never blocks on a full pipe.
    void Drain() {
        // The descriptor is captured by value, so the thread does not depend on this object's
        // address. LineWith must not be called afterwards, as both would compete for the same
        // output.
        drain = std::thread([fd = out] {
            char chunk[4096];
            while (read(fd, chunk, sizeof chunk) > 0) {
            }
        });
    }
    int Stop(int signal = SIGTERM) {
        // This guard matters: kill() with -1 would signal every process the user may signal, and
        // with 0 the whole process group. It also makes a second Stop harmless.
        if (pid <= 0)
            return -1;
        if (in >= 0)
            close(in);
        kill(pid, signal);
        int status = 0;
        // The order counts. Once the child is gone its end of the pipe closes, the drain thread's
        // read returns 0 and the join can finish; `out` is closed last, so the thread never reads
        // a closed or reused descriptor.
        waitpid(pid, &status, 0);
        if (drain.joinable())
            drain.join();
        close(out);
        pid = -1;
        return status;
    }
};

// sin_port stays 0, which makes the kernel pick a port at bind(); getsockname() then reads back
// which one it was.
int FreePort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t size = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &size);
    ::close(fd);
    return ntohs(addr.sin_port);
}

// Durable small writes a second: `clients` keep-alive connections, each keeping `depth` writes in
// flight (it sends the next as soon as one is answered). request(client, slot, n) is the write.
double WriteRate(int port, int clients, int depth, double seconds,
                 const std::function<std::string(int, int, long)>& request) {
    std::atomic<long> writes{0};
    std::atomic<long> failures{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < clients; ++i) {
        // `i` is copied because the loop goes on changing it. The rest is taken by reference,
        // which holds because all threads are joined before the function returns.
        threads.emplace_back([&, i] {
            Connection c(port);
            long n = 0;
            for (int k = 0; k < depth; ++k, ++n)
                c.Send(request(i, k, n));
            while (!stop) {
                // Every answer that has come, then as many new writes, sent together.
                int answered = 0;
                // The first Response blocks, so each round has at least one answer; the later ones
                // take only what is already buffered. A closed connection gives 0, which counts as
                // a failure like any other status but 200.
                for (int status = c.Response(); status != -1; status = c.Response(nullptr, false)) {
                    if (status != 200) {
                        ++failures;
                        return;
                    }
                    ++answered;
                }
                writes += answered;
                std::string next;
                // One new write replaces each answer, so `depth` stay in flight. Slots go round
                // with n: at depth 64, write 64 reuses slot 0 once write 0 has been answered, so
                // writes in flight from one client go to different slots.
                for (int j = 0; j < answered; ++j, ++n)
                    next += request(i, static_cast<int>(n % depth), n);
                c.Send(next);
            }
        });
    }
    auto started = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    // The count is taken before `stop` is set, so answers that arrive while the threads wind down
    // are left out. The measured time is the divisor because a sleep can last longer than asked.
    long done = writes;
    double elapsed = std::chrono::duration<double>(Clock::now() - started).count();
    stop = true;
    // A client blocked in Response sees `stop` only after its next answer, so the join waits for
    // that.
    for (auto& t : threads)
        t.join();
    // A thread returns at its first failure, so this counts clients, not writes. The rate then
    // comes from the remaining clients plus what the stopped ones had done.
    if (failures > 0)
        std::fprintf(stderr, "%ld clients stopped on a failed write\n", failures.load());
    return done / elapsed;
}

struct Percentiles {
    double p50 = 0, p99 = 0;
    bool ok = false;
};

// An empty line, from a driver that ended early, leaves both figures at 0, which Ratio prints as
// "-".
Percentiles FromLine(const std::string& line) {
    Percentiles p;
    p.ok = std::sscanf(line.c_str(), "p50 %lf p99 %lf", &p.p50, &p.p99) == 2;
    return p;
}

// A node driver of bench/acebase/events.js; its one result line.
std::string Driver(const std::string& dir, const std::vector<std::string>& args) {
    // args[0] picks the driver's mode and also which line to wait for. The driver is stopped as
    // soon as that line has come.
    std::vector<std::string> argv = {"node", dir + "/events.js"};
    argv.insert(argv.end(), args.begin(), args.end());
    Child c = Child::Start(argv);
    std::string line = c.LineWith(args[0] == "listeners" ? "held " : "p50 ");
    c.Stop();
    return line;
}

// Callers order the arguments so that more than 1 favours brainvoy: ours over theirs for rates,
// theirs over ours for latency and memory. 300 us against 100 us gives "3.0x".
std::string Ratio(double ours, double theirs) {
    if (ours <= 0 || theirs <= 0)
        return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.1fx", ours / theirs);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr,
                     "usage: bv_server_bench SERVER_BINARY [--acebase DIR] [--listeners N] [--seconds S] "
                     "[--depth D] [--threads T]\n");
        return 2;
    }
    int listeners = 10000;
    double seconds = 3;
    int depth = 64;   // as many as the server answers in order on one connection
    int threads = 0;  // the server's I/O threads; 0: one per core
    std::string acebase;
    // Options are read in pairs, so a last option without a value is ignored, and an unknown one
    // is skipped together with its value.
    for (int i = 2; i + 1 < argc; i += 2) {
        std::string a = argv[i];
        if (a == "--listeners")
            listeners = std::atoi(argv[i + 1]);
        else if (a == "--seconds")
            seconds = std::atof(argv[i + 1]);
        else if (a == "--depth")
            depth = std::atoi(argv[i + 1]);
        else if (a == "--acebase")
            acebase = argv[i + 1];
        else if (a == "--threads")
            threads = std::atoi(argv[i + 1]);
    }
    // Each listener needs a descriptor here and another in the server. The soft limit is raised to
    // the hard one before any child starts, because children inherit it.
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
    signal(SIGPIPE, SIG_IGN);

    // mkdtemp writes the chosen name into this array, so it must be writable and not a string
    // literal.
    char dir[] = "/tmp/bv-server-bench-XXXXXX";
    if (!mkdtemp(dir))
        return 1;
    std::string settings = std::string(dir) + "/settings.json";
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // server starts. The stream limit is raised because all listeners of part 3 sign in as the
    // same guest.
    std::ofstream(settings) << R"({"access_log": "", "threads": )" << threads
                            << R"(, "limits": {"max_streams_per_client": 100000}})";
    Child server = Child::Start({argv[1], "--listen", "127.0.0.1:0", "--data-dir", std::string(dir) + "/data",
                                 "--settings", settings});
    std::string banner = server.LineWith("listening on");
    // Port 0 lets the system choose, so the real port is taken after the banner's last colon. An
    // empty banner, from a server that ended first, has no colon and takes the same error path.
    size_t colon = banner.rfind(':');
    if (colon == std::string::npos) {
        std::fprintf(stderr, "the server did not start\n");
        return 1;
    }
    server.Drain();
    const int port = std::atoi(banner.c_str() + colon + 1);

    Child ace;
    // Also serves as the flag for whether AceBase takes part: it goes back to 0 when that server
    // fails to start, and the run continues with brainvoy alone.
    int acePort = 0;
    if (!acebase.empty()) {
        acePort = FreePort();
        std::filesystem::create_directories(std::string(dir) + "/acebase");
        ace = Child::Start(
            {"node", acebase + "/server.js", std::string(dir) + "/acebase", std::to_string(acePort)});
        if (ace.LineWith("acebase listening on").empty()) {
            std::fprintf(stderr, "the AceBase server did not start\n");
            ace.Stop();
            acePort = 0;
        } else {
            ace.Drain();
        }
    }
    auto both = [&](const char* what, double ours, const std::string& oursLoad, double theirs,
                    const std::string& theirsLoad, const char* unit, const char* budget) {
        std::printf("%s: brainvoy %.0f %s (%s)", what, ours, unit, oursLoad.c_str());
        if (acePort)
            std::printf(", acebase %.0f %s (%s), ratio %s", theirs, unit, theirsLoad.c_str(),
                        Ratio(ours, theirs).c_str());
        std::printf("  [budget: %s]\n", budget);
    };

    // 1. Durable small writes with 16 clients, each on its own keep-alive connection.
    {
        const int clients = 16;
        std::vector<Guest> guests;
        for (int i = 0; i < clients; ++i)
            guests.push_back(SignIn(port));
        // Used only for Request, which reads no member, so the client threads can share it without
        // a lock.
        Connection warm(port);
        double ours = WriteRate(port, clients, depth, seconds, [&](int i, int k, long n) {
            return warm.Request("PUT", "/profile/" + guests[i].uid + "/n" + std::to_string(k) + ".json",
                                std::to_string(n), guests[i].token);
        });
        std::string oursLoad = Load();
        double theirs = 0;
        std::string theirsLoad;
        if (acePort) {
            theirs = WriteRate(acePort, clients, depth, seconds, [&](int i, int k, long n) {
                std::string body = "{\"val\":" + std::to_string(n) + "}";
                return "PUT /data/bench/profile/c" + std::to_string(i) + "/n" + std::to_string(k) +
                       " HTTP/1.1\r\nHost: bench\r\nContent-Type: application/json\r\nContent-Length: " +
                       std::to_string(body.size()) + "\r\n\r\n" + body;
            });
            theirsLoad = Load();
        }
        std::string what = "durable writes, 16 clients x " + std::to_string(depth) + " in flight";
        both(what.c_str(), ours, oursLoad, theirs, theirsLoad, "a second", "at least 50000 a second");
    }

    // 2. A set by A to the event at B.
    {
        Guest a = SignIn(port);
        Connection writer(port), reader(port);
        const std::string path = "/profile/" + a.uid + "/ping.json";
        reader.Send("GET " + path +
                    " HTTP/1.1\r\nHost: bench\r\nAccept: text/event-stream\r\nAuthorization: Bearer " +
                    a.token + "\r\n\r\n");
        // The new guest's path has no value yet, so the first event carries null. Waiting for it
        // makes sure the stream is open before the first timed write.
        reader.Until("\"data\":null}\n\n");
        std::vector<double> micros;
        for (int i = 0; i < 3000; ++i) {
            std::string value = std::to_string(i);
            auto sent = Clock::now();
            writer.Send(writer.Request("PUT", path, value, a.token));
            // The closing brace is part of the match, so the value 1 is not mistaken for the start
            // of 12.
            if (!reader.Until("\"data\":" + value + "}\n\n"))
                break;
            // The time is taken before the writer's own reply is read, so that reply is not in the
            // figure. Reading it afterwards keeps a single write in flight.
            micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - sent).count());
            writer.Response();
        }
        // The percentiles are picked by index from the sorted times: with 3000 samples, p50 is
        // element 1500 and p99 is element 2970.
        std::sort(micros.begin(), micros.end());
        if (!micros.empty())
            std::printf(
                "set at A to event at B, C++ clients: brainvoy p50 %.0f us, p99 %.0f us (%s)  [budget: p50 "
                "under 150 us, p99 under 1000 us]\n",
                micros[micros.size() / 2], micros[micros.size() * 99 / 100], Load().c_str());
        if (acePort) {
            // The same through each server's own client protocol, from one node process for both.
            Guest b = SignIn(port);
            Percentiles ours = FromLine(
                Driver(acebase, {"latency", "brainvoy", std::to_string(port), b.token, b.uid, "1000"}));
            std::string oursLoad = Load();
            Percentiles theirs =
                FromLine(Driver(acebase, {"latency", "acebase", std::to_string(acePort), "1000"}));
            std::string theirsLoad = Load();
            std::printf(
                "set at A to event at B, node clients: brainvoy p50 %.0f us, p99 %.0f us (%s); acebase p50 "
                "%.0f us, p99 %.0f us (%s); acebase/brainvoy p50 %s, p99 %s\n",
                ours.p50, ours.p99, oursLoad.c_str(), theirs.p50, theirs.p99, theirsLoad.c_str(),
                Ratio(theirs.p50, ours.p50).c_str(), Ratio(theirs.p99, ours.p99).c_str());
        }
    }

    // 3. Streaming listeners held at once, each on its own connection.
    {
        Guest g = SignIn(port);
        long before = RssKb(server.pid);
        // Held by pointer because Connection closes its descriptor when destroyed and has no move;
        // a growing vector of plain objects would copy them and close descriptors still in use.
        std::vector<std::unique_ptr<Connection>> streams;
        for (int i = 0; i < listeners; ++i) {
            auto c = std::make_unique<Connection>(port);
            if (!c->Ok())
                break;
            // The listeners are spread over 100 paths, so 10,000 of them make 100 on each.
            c->Send("GET /profile/" + g.uid + "/s" + std::to_string(i % 100) +
                    ".json HTTP/1.1\r\nHost: bench\r\nAccept: text/event-stream\r\nAuthorization: Bearer " +
                    g.token + "\r\n\r\n");
            streams.push_back(std::move(c));
        }
        // A stream counts as held only when its first event has come. This also makes the memory
        // reading below wait until the server has answered them all.
        long open = 0;
        for (auto& c : streams)
            open += c->Until("event: put") ? 1 : 0;
        long after = RssKb(server.pid);
        std::string oursLoad = Load();
        // The streams close only after memory and load have been read, and before the AceBase part
        // starts.
        streams.clear();
        // Growth is shared out over the streams really held: 150,000 KB more for 10,000 streams is
        // 15.0 KB each. With none held the figure is 0, which avoids a division by zero.
        double ours = open ? static_cast<double>(after - before) / open : 0.0;
        std::printf("streaming listeners: brainvoy %ld held, %.1f KB of server memory each (%s)", open, ours,
                    oursLoad.c_str());
        if (acePort) {
            long aceBefore = RssKb(ace.pid);
            Child driver = Child::Start({"node", acebase + "/events.js", "listeners", "acebase",
                                         std::to_string(acePort), std::to_string(listeners)});
            std::string held = driver.LineWith("held ");
            // The driver must keep running, and so keep its listeners open, until the server's
            // memory has been read on the next line.
            driver.Drain();
            long aceAfter = RssKb(ace.pid);
            // The offset 5 skips "held ", so the driver's line has to begin with that word: "held
            // 10000" gives 10000.
            long aceOpen = held.empty() ? 0 : std::atol(held.c_str() + 5);
            double theirs = aceOpen ? static_cast<double>(aceAfter - aceBefore) / aceOpen : 0.0;
            std::printf("; acebase %ld held, %.1f KB each (%s), acebase/brainvoy %s", aceOpen, theirs,
                        Load().c_str(), Ratio(theirs, ours).c_str());
            driver.Stop();
        }
        std::printf("  [budget: 10000 under 20 KB each]\n");
    }

    if (acePort)
        ace.Stop();
    // The servers are stopped and waited for before the folder is removed, as their data files are
    // inside it.
    server.Stop();
    std::filesystem::remove_all(dir);
    return 0;
}

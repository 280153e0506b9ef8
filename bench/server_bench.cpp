// brainvoy-server's budgets, measured against a server process this program starts on loopback:
//   durable small writes a second with 16 clients (budget: at least 50,000),
//   a set by client A to the event at client B (budget: p50 under 150 us, p99 under 1 ms),
//   resident memory per streaming listener with 10,000 of them (budget: under 20 KB each).
// Usage: bv_server_bench SERVER_BINARY [--listeners N] [--seconds S]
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
#include <fstream>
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
    explicit Connection(int port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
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

    void Send(const std::string& text) {
        size_t sent = 0;
        while (sent < text.size()) {
            ssize_t n = ::send(fd_, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) {
                ok_ = false;
                return;
            }
            sent += static_cast<size_t>(n);
        }
    }
    // One whole response (Content-Length framed): its status and body.
    int Response(std::string* body = nullptr) {
        for (;;) {
            size_t end = buffer_.find("\r\n\r\n");
            if (end != std::string::npos) {
                size_t at = buffer_.find("Content-Length: ");
                size_t length = at != std::string::npos && at < end ? std::stoul(buffer_.substr(at + 16)) : 0;
                if (buffer_.size() >= end + 4 + length) {
                    int status = std::atoi(buffer_.c_str() + 9);
                    if (body)
                        *body = buffer_.substr(end + 4, length);
                    buffer_.erase(0, end + 4 + length);
                    return status;
                }
            }
            if (!Read())
                return 0;
        }
    }
    // Reads until `text` has arrived after what was consumed; drops what came before it.
    bool Until(const std::string& text) {
        for (;;) {
            size_t at = buffer_.find(text);
            if (at != std::string::npos) {
                buffer_.erase(0, at + text.size());
                return true;
            }
            if (!Read())
                return false;
        }
    }
    std::string Request(const std::string& method, const std::string& path, const std::string& body,
                        const std::string& token) {
        std::string r = method + " " + path + " HTTP/1.1\r\nHost: bench\r\n";
        if (!token.empty())
            r += "Authorization: Bearer " + token + "\r\n";
        r += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
        return r;
    }

  private:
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
};

struct Guest {
    std::string token, uid;
};

Guest SignIn(int port) {
    Connection c(port);
    c.Send(c.Request("POST", "/auth/v1/signInAnonymously", "", ""));
    std::string body;
    c.Response(&body);
    auto j = nlohmann::json::parse(body);
    return {j["token"], j["user"]["uid"]};
}

long RssKb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bv_server_bench SERVER_BINARY [--listeners N] [--seconds S]\n");
        return 2;
    }
    int listeners = 10000;
    double seconds = 3;
    for (int i = 2; i + 1 < argc; i += 2) {
        std::string a = argv[i];
        if (a == "--listeners")
            listeners = std::atoi(argv[i + 1]);
        else if (a == "--seconds")
            seconds = std::atof(argv[i + 1]);
    }
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
    signal(SIGPIPE, SIG_IGN);

    char dir[] = "/tmp/bv-server-bench-XXXXXX";
    if (!mkdtemp(dir))
        return 1;
    std::string settings = std::string(dir) + "/settings.json";
    std::ofstream(settings) << R"({"access_log": "", "limits": {"max_streams_per_client": 100000}})";
    int out[2];
    if (pipe(out) != 0)
        return 1;
    pid_t server = fork();
    if (server == 0) {
        dup2(out[1], 1);
        execl(argv[1], argv[1], "--listen", "127.0.0.1:0", "--data-dir", (std::string(dir) + "/data").c_str(),
              "--settings", settings.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    std::string banner;
    char ch;
    while (read(out[0], &ch, 1) == 1 && ch != '\n')
        banner.push_back(ch);
    size_t colon = banner.rfind(':');
    if (banner.find("listening on") == std::string::npos || colon == std::string::npos) {
        std::fprintf(stderr, "the server did not start: %s\n", banner.c_str());
        return 1;
    }
    const int port = std::atoi(banner.c_str() + colon + 1);

    // 1. Durable small writes with 16 clients, each on its own keep-alive connection.
    {
        const int clients = 16;
        std::vector<Guest> guests;
        for (int i = 0; i < clients; ++i)
            guests.push_back(SignIn(port));
        std::atomic<long> writes{0};
        std::atomic<bool> stop{false};
        std::vector<std::thread> threads;
        for (int i = 0; i < clients; ++i) {
            threads.emplace_back([&, i] {
                Connection c(port);
                long n = 0;
                // A few requests in flight per connection, as a client that does not wait for each answer.
                const int depth = 8;
                for (int k = 0; k < depth; ++k)
                    c.Send(c.Request("PUT", "/profile/" + guests[i].uid + "/n" + std::to_string(k) + ".json",
                                     std::to_string(n++), guests[i].token));
                while (!stop) {
                    if (c.Response() != 200)
                        return;
                    ++writes;
                    c.Send(c.Request("PUT",
                                     "/profile/" + guests[i].uid + "/n" + std::to_string(n % depth) + ".json",
                                     std::to_string(n), guests[i].token));
                    ++n;
                }
            });
        }
        auto started = Clock::now();
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        long done = writes;
        double elapsed = std::chrono::duration<double>(Clock::now() - started).count();
        stop = true;
        for (auto& t : threads)
            t.join();
        std::printf("durable writes, 16 clients: %.0f a second (budget: at least 50000)\n", done / elapsed);
    }

    // 2. A set by A to the event at B.
    {
        Guest a = SignIn(port);
        Connection writer(port), reader(port);
        const std::string path = "/profile/" + a.uid + "/ping.json";
        reader.Send("GET " + path +
                    " HTTP/1.1\r\nHost: bench\r\nAccept: text/event-stream\r\nAuthorization: Bearer " +
                    a.token + "\r\n\r\n");
        reader.Until("\"data\":null}\n\n");
        std::vector<double> micros;
        for (int i = 0; i < 3000; ++i) {
            std::string value = std::to_string(i);
            auto sent = Clock::now();
            writer.Send(writer.Request("PUT", path, value, a.token));
            if (!reader.Until("\"data\":" + value + "}\n\n"))
                break;
            micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - sent).count());
            writer.Response();
        }
        std::sort(micros.begin(), micros.end());
        if (!micros.empty())
            std::printf(
                "set at A to event at B: p50 %.0f us, p99 %.0f us (budget: p50 under 150 us, p99 under 1000 "
                "us)\n",
                micros[micros.size() / 2], micros[micros.size() * 99 / 100]);
    }

    // 3. Streaming listeners held at once.
    {
        Guest g = SignIn(port);
        long before = RssKb(server);
        std::vector<std::unique_ptr<Connection>> streams;
        for (int i = 0; i < listeners; ++i) {
            auto c = std::make_unique<Connection>(port);
            if (!c->Ok())
                break;
            c->Send("GET /profile/" + g.uid + "/s" + std::to_string(i % 100) +
                    ".json HTTP/1.1\r\nHost: bench\r\nAccept: text/event-stream\r\nAuthorization: Bearer " +
                    g.token + "\r\n\r\n");
            streams.push_back(std::move(c));
        }
        long open = 0;
        for (auto& c : streams)
            open += c->Until("event: put") ? 1 : 0;
        long after = RssKb(server);
        std::printf(
            "streaming listeners: %ld held, %.1f KB of server memory each (budget: 10000 under 20 KB each)\n",
            open, open ? static_cast<double>(after - before) / open : 0.0);
    }

    kill(server, SIGTERM);
    int status = 0;
    waitpid(server, &status, 0);
    std::string rm = std::string("rm -rf ") + dir;
    return std::system(rm.c_str()) == 0 ? 0 : 1;
}

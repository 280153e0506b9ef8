#pragma once
// The game's link to brainvoy-server: HTTP requests and text/event-stream transfers, all run by
// libcurl on one worker thread of this object, so the main thread never waits on the network.
// The network adapters of the services share one connection.
//
// Requests go one at a time in the order they were asked, so the server applies a game's writes in
// its order and a read sees the writes asked before it; streams run beside them.
// Callbacks (done, stream events, timers) run on the worker thread, in the order things happen;
// adapters post what the game must see to MainThreadQueue. Every request carries the session
// token, when one is set, as "Authorization: Bearer" (never in the address, never logged).
//
// Streams: `event` gets each event's name and data; `ended` runs once when the transfer ends for
// any reason other than CloseStream (a refusal gives its status and body; a dropped connection
// status 0 and the transport's error). A stream that receives nothing for 75 s (the server sends
// a keep-alive every 30 s) counts as dropped.
//
// Several addresses: servers that serve one data set (on one PostgreSQL). The connection talks to
// one at a time, starting with the first; a transfer that gets no answer (connection refused or
// dropped, a stream cut) moves it on to the next, round the list, so streams opened again and the
// requests after it go there. A request that got no answer is sent again when sending it twice
// does what sending it once does (GET, PUT, PATCH, DELETE), or that could not even connect: at
// once on the next address, then after a pause growing from 0.25 s to 4 s, for up to kRetrySeconds;
// later requests wait behind it, so the order of writes holds. A POST sent that got no answer fails
// with its error (it may have been applied).
//
// A 503 answer is a server whose store cannot take the request now (PostgreSQL restarting, say).
// A request that may be sent twice (GET, PUT, PATCH, DELETE) is sent again to that server after the
// same growing pause, within the same kRetrySeconds, and its caller learns only the last answer:
// a write made during a short outage lands and is acknowledged then, one that keeps being refused
// fails with the server's message. A POST answered 503 fails at once: a store that lost its
// connection while committing answers 503 for a write it may have kept. Any other HTTP answer is
// the server's answer and is never sent again.
//
// Thread-safe. The destructor aborts every transfer without calling its callbacks and joins.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace bv::services {

struct ServerReply {
    long status = 0;    // 0 when no answer came
    std::string body;   // the answer's body
    std::string error;  // why no answer came, or the answer's {"error"} message
    bool Ok() const { return status >= 200 && status < 300; }
};

class ServerConnection {
  public:
    // How long a request that gets no answer is tried again before it fails.
    static constexpr int kRetrySeconds = 20;

    // Each address like "http://127.0.0.1:8080" (a trailing "/" is dropped); at least one.
    explicit ServerConnection(std::vector<std::string> addresses);
    explicit ServerConnection(std::string address)
        : ServerConnection(std::vector<std::string>{std::move(address)}) {}
    ~ServerConnection();
    ServerConnection(const ServerConnection&) = delete;
    ServerConnection& operator=(const ServerConnection&) = delete;

    // The address in use now.
    std::string Address() const;
    // Holds a secret: registered with Log::Redact. Listeners run on the worker after a change.
    void SetToken(const std::string& token);
    std::string Token() const;
    void OnTokenChanged(std::function<void()> listener);

    using Done = std::function<void(const ServerReply&)>;
    // `path` is the request target after the base URL ("/game/a/b.json?orderBy=..."). `token`, when
    // given, is sent instead of the current one ("" sends none).
    void Request(const std::string& method, const std::string& path, std::string body, Done done,
                 std::optional<std::string> token = std::nullopt);

    struct StreamCallbacks {
        std::function<void(const std::string& event, const std::string& data)> event;
        std::function<void(const ServerReply& why)> ended;
    };
    uint64_t OpenStream(const std::string& path, StreamCallbacks callbacks);
    // No callback of the stream runs after this (when called on the worker thread; from another
    // thread, none after the worker takes the close).
    void CloseStream(uint64_t id);

    // Runs work on the worker thread, after `delay`.
    void Post(std::function<void()> work, std::chrono::milliseconds delay = std::chrono::milliseconds(0));
    bool OnWorker() const { return std::this_thread::get_id() == worker_.get_id(); }

    // Transfers under way (tests).
    size_t OpenTransfers() const;
    // Blocks (at most `limit`) until no request is under way and no posted work waits; streams and
    // delayed work (a reconnection's pause) do not count.
    // For the automation's `settle`, which makes answers land at repeatable frames.
    bool WaitIdle(std::chrono::milliseconds limit = std::chrono::milliseconds(10000));

    struct Transfer;

  private:
    void Loop();
    void Start(std::unique_ptr<Transfer> transfer);
    void StartNext();
    void Finish(Transfer* transfer, int curlCode);
    // A transfer started on `address` got no answer: the next address is used from now on (once
    // for all the transfers that address lost).
    void LostAddress(size_t address);
    // Sends a request that got no answer, or a 503, again; false when it may not be sent again.
    bool Retry(std::unique_ptr<Transfer>& transfer, const ServerReply& reply);

    std::vector<std::string> addresses_;
    size_t current_ = 0;  // index into addresses_, under mutex_
    mutable std::mutex mutex_;
    std::string token_;
    std::vector<std::function<void()>> tokenListeners_;
    std::multimap<std::chrono::steady_clock::time_point, std::function<void()>> timers_;
    std::deque<std::function<void()>> inbox_;
    bool stop_ = false;
    uint64_t nextStreamId_ = 1;
    void* multi_ = nullptr;                                 // CURLM*
    std::map<void*, std::unique_ptr<Transfer>> transfers_;  // by CURL*, worker only
    std::map<uint64_t, Transfer*> streams_;                 // worker only
    std::vector<void*> closing_;                            // closed streams' CURL*, worker only
    std::deque<std::unique_ptr<Transfer>> waiting_;         // requests in order, worker only
    bool requestInFlight_ = false;                          // worker only
    std::atomic<size_t> openTransfers_{0};
    std::atomic<size_t> requests_{0};  // requests not yet answered and posted work not yet run
    std::thread worker_;
};

}  // namespace bv::services

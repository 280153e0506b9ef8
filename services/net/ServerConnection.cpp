#include "services/net/ServerConnection.h"

#include <curl/curl.h>

#include <nlohmann/json.hpp>

#include "engine/Log.h"

namespace bv::services {

using Clock = std::chrono::steady_clock;

struct ServerConnection::Transfer {
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    std::string method;  // a request's
    std::string path;    // the target after the address
    std::string body;    // request body (kept alive for libcurl)
    std::string received;
    bool tooLong = false;  // the answer outgrew what this client takes: cut off here
    bool unsent = false;   // the last try could not connect: the server never saw it
    size_t address = 0;    // index of the address it was started on
    int retries = 0;       // times a request was sent again
    int pauses = 0;        // of those, the ones sent after a pause
    std::optional<Clock::time_point> retryUntil;
    bool stream = false;
    uint64_t streamId = 0;
    bool streaming = false;            // a stream answered 200: what comes is events
    bool closed = false;               // CloseStream: no callback runs any more
    std::optional<std::string> token;  // a request's own token, when given
    std::string pending;               // a stream's text not yet ending in a blank line
    Done done;
    StreamCallbacks callbacks;

    ~Transfer() { Reset(); }

    // Ready to be started (again): a fresh handle, nothing received.
    void Reset() {
        if (headers)
            curl_slist_free_all(headers);
        if (easy)
            curl_easy_cleanup(easy);
        headers = nullptr;
        easy = nullptr;
        received.clear();
        pending.clear();
        streaming = false;
    }

    // Splits a stream's text into events: "event: NAME\ndata: DATA\n\n".
    void Parse() {
        size_t end;
        while ((end = pending.find("\n\n")) != std::string::npos) {
            std::string block = pending.substr(0, end);
            pending.erase(0, end + 2);
            std::string event, data;
            size_t start = 0;
            while (start <= block.size()) {
                size_t nl = block.find('\n', start);
                std::string line =
                    block.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                if (line.rfind("event:", 0) == 0)
                    event = line.substr(line.size() > 6 && line[6] == ' ' ? 7 : 6);
                else if (line.rfind("data:", 0) == 0)
                    data += line.substr(line.size() > 5 && line[5] == ' ' ? 6 : 5);
                if (nl == std::string::npos)
                    break;
                start = nl + 1;
            }
            if (!event.empty() && callbacks.event && !closed)
                callbacks.event(event, data);
            // The callback may have closed this stream.
            if (closed)
                return;
        }
    }
};

namespace {

size_t OnData(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<ServerConnection::Transfer*>(user);
    size_t n = size * count;
    if (t->stream && !t->streaming) {
        long status = 0;
        curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
        t->streaming = status == 200;
    }
    if (t->closed)
        return 0;
    if (t->streaming) {
        t->pending.append(data, n);
        // A peer that never ends an event must not grow this buffer for ever.
        if (t->pending.size() > (64u << 20)) {
            t->tooLong = true;
            return 0;
        }
        t->Parse();
    } else {
        if (t->received.size() + n > (32u << 20)) {
            t->tooLong = true;
            return 0;
        }
        t->received.append(data, n);
    }
    return n;
}

// A refusal's message: its {"error"}, else the start of its body, else its status, so a refusal
// never reaches the game as an empty message.
std::string ErrorOf(long status, const std::string& body) {
    auto j = nlohmann::json::parse(body, nullptr, false);
    if (j.is_object() && j.contains("error") && j["error"].is_string())
        return j["error"].get<std::string>();
    if (body.find_first_not_of(" \t\r\n") == std::string::npos)
        return "The server answered HTTP " + std::to_string(status);
    return body.substr(0, 200);
}

// Sending it twice does what sending it once does.
bool Repeatable(const std::string& method) {
    return method == "GET" || method == "PUT" || method == "PATCH" || method == "DELETE";
}

}  // namespace

ServerConnection::ServerConnection(std::vector<std::string> addresses) : addresses_(std::move(addresses)) {
    if (addresses_.empty())
        addresses_.emplace_back();
    for (auto& a : addresses_)
        while (!a.empty() && a.back() == '/')
            a.pop_back();
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    (void)initialised;
    multi_ = curl_multi_init();
    worker_ = std::thread([this] { Loop(); });
}

ServerConnection::~ServerConnection() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    curl_multi_wakeup(static_cast<CURLM*>(multi_));
    worker_.join();
    for (auto& [easy, t] : transfers_)
        curl_multi_remove_handle(static_cast<CURLM*>(multi_), t->easy);
    transfers_.clear();
    curl_multi_cleanup(static_cast<CURLM*>(multi_));
}

void ServerConnection::SetToken(const std::string& token) {
    if (!token.empty())
        Log::Redact(token);
    std::vector<std::function<void()>> listeners;
    {
        std::lock_guard lock(mutex_);
        if (token_ == token)
            return;
        token_ = token;
        listeners = tokenListeners_;
    }
    for (auto& l : listeners)
        Post(l);
}

std::string ServerConnection::Address() const {
    std::lock_guard lock(mutex_);
    return addresses_[current_];
}

std::string ServerConnection::Token() const {
    std::lock_guard lock(mutex_);
    return token_;
}

void ServerConnection::OnTokenChanged(std::function<void()> listener) {
    std::lock_guard lock(mutex_);
    tokenListeners_.push_back(std::move(listener));
}

void ServerConnection::Post(std::function<void()> work, std::chrono::milliseconds delay) {
    {
        std::lock_guard lock(mutex_);
        if (delay.count() > 0) {
            timers_.emplace(Clock::now() + delay, std::move(work));
        } else {
            ++requests_;
            inbox_.push_back([this, work = std::move(work)] {
                work();
                --requests_;
            });
        }
    }
    curl_multi_wakeup(static_cast<CURLM*>(multi_));
}

size_t ServerConnection::OpenTransfers() const {
    return openTransfers_;
}

bool ServerConnection::WaitIdle(std::chrono::milliseconds limit) {
    auto deadline = Clock::now() + limit;
    while (requests_ > 0) {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

void ServerConnection::Request(const std::string& method, const std::string& path, std::string body,
                               Done done, std::optional<std::string> token) {
    auto t = std::make_shared<std::unique_ptr<Transfer>>(std::make_unique<Transfer>());
    (*t)->method = method;
    (*t)->path = path;
    (*t)->body = std::move(body);
    (*t)->done = std::move(done);
    (*t)->token = std::move(token);
    ++requests_;
    Post([this, t] {
        // One request at a time, in the order asked: the server applies writes in the order the
        // game made them, as the embedded database does, and a read sees the writes before it.
        waiting_.push_back(std::move(*t));
        StartNext();
    });
}

uint64_t ServerConnection::OpenStream(const std::string& path, StreamCallbacks callbacks) {
    uint64_t id;
    {
        std::lock_guard lock(mutex_);
        id = nextStreamId_++;
    }
    auto t = std::make_shared<std::unique_ptr<Transfer>>(std::make_unique<Transfer>());
    (*t)->stream = true;
    (*t)->streamId = id;
    (*t)->path = path;
    (*t)->callbacks = std::move(callbacks);
    Post([this, id, t] {
        streams_[id] = t->get();
        Start(std::move(*t));
    });
    return id;
}

void ServerConnection::CloseStream(uint64_t id) {
    auto close = [this, id] {
        auto it = streams_.find(id);
        if (it == streams_.end())
            return;
        // Taken out of libcurl by the loop, outside any of its callbacks.
        it->second->closed = true;
        closing_.push_back(it->second->easy);
        streams_.erase(it);
    };
    if (OnWorker())
        close();
    else
        Post(close);
}

void ServerConnection::StartNext() {
    if (requestInFlight_ || waiting_.empty())
        return;
    std::unique_ptr<Transfer> next = std::move(waiting_.front());
    waiting_.pop_front();
    requestInFlight_ = true;
    Start(std::move(next));
}

void ServerConnection::Start(std::unique_ptr<Transfer> t) {
    t->Reset();
    std::string url, token;
    {
        std::lock_guard lock(mutex_);
        t->address = current_;
        url = addresses_[current_] + t->path;
        token = t->token ? *t->token : token_;
    }
    t->easy = curl_easy_init();
    curl_easy_setopt(t->easy, CURLOPT_URL, url.c_str());
    if (t->stream) {
        curl_easy_setopt(t->easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(t->easy, CURLOPT_LOW_SPEED_TIME, 75L);
        t->headers = curl_slist_append(t->headers, "Accept: text/event-stream");
    } else {
        curl_easy_setopt(t->easy, CURLOPT_CUSTOMREQUEST, t->method.c_str());
        if (t->method != "GET") {
            curl_easy_setopt(t->easy, CURLOPT_POSTFIELDS, t->body.c_str());
            curl_easy_setopt(t->easy, CURLOPT_POSTFIELDSIZE, static_cast<long>(t->body.size()));
        }
        curl_easy_setopt(t->easy, CURLOPT_TIMEOUT, 30L);
    }
    std::string auth = "Authorization: Bearer " + token;
    if (!token.empty())
        t->headers = curl_slist_append(t->headers, auth.c_str());
    t->headers = curl_slist_append(t->headers, "Content-Type: application/json");
    curl_easy_setopt(t->easy, CURLOPT_HTTPHEADER, t->headers);
    curl_easy_setopt(t->easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(t->easy, CURLOPT_CONNECTTIMEOUT, 10L);
    curl_easy_setopt(t->easy, CURLOPT_TCP_NODELAY, 1L);
    curl_easy_setopt(t->easy, CURLOPT_WRITEFUNCTION, OnData);
    curl_easy_setopt(t->easy, CURLOPT_WRITEDATA, t.get());
    curl_easy_setopt(t->easy, CURLOPT_PRIVATE, t.get());
    curl_easy_setopt(t->easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_multi_add_handle(static_cast<CURLM*>(multi_), t->easy);
    ++openTransfers_;
    transfers_[t->easy] = std::move(t);
}

void ServerConnection::LostAddress(size_t address) {
    std::lock_guard lock(mutex_);
    if (addresses_.size() < 2 || current_ != address)
        return;
    current_ = (current_ + 1) % addresses_.size();
    Log::Error("brainvoy-server at " + addresses_[address] + " does not answer; trying " +
               addresses_[current_]);
}

bool ServerConnection::Retry(std::unique_ptr<Transfer>& t, const ServerReply& reply) {
    // A 503 comes from a server whose store could not take the request: the server is there, so
    // the request waits for the store on it; its body says why.
    const bool unavailable = reply.status == 503;
    if (!(t->unsent || Repeatable(t->method)) || t->tooLong)
        return false;
    auto now = Clock::now();
    if (!t->retryUntil)
        t->retryUntil = now + std::chrono::seconds(kRetrySeconds);
    if (now >= *t->retryUntil)
        return false;
    ++t->retries;
    if (unavailable && t->pauses == 0)
        Log::Error("brainvoy-server at " + addresses_[t->address] + " cannot take a " + t->method + " now (" +
                   reply.error + "); sending it again");
    // After no answer each other address once at once; after that, and after a 503, a pause
    // growing from 0.25 s to 4 s.
    int others = static_cast<int>(addresses_.size()) - 1;
    std::chrono::milliseconds pause(0);
    if (unavailable || t->retries > others)
        pause = std::min(std::chrono::milliseconds(250 << std::min(t->pauses++, 4)),
                         std::chrono::milliseconds(4000));
    auto held = std::make_shared<std::unique_ptr<Transfer>>(std::move(t));
    Post([this, held] { Start(std::move(*held)); }, pause);
    return true;
}

void ServerConnection::Finish(Transfer* t, int code) {
    ServerReply reply;
    curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &reply.status);
    reply.body = std::move(t->received);
    t->unsent = code == CURLE_COULDNT_CONNECT;
    if (code != CURLE_OK) {
        reply.error =
            std::string("No answer from the server: ") + curl_easy_strerror(static_cast<CURLcode>(code));
        if (!t->streaming)
            reply.status = 0;
    } else if (!reply.Ok()) {
        reply.error = ErrorOf(reply.status, reply.body);
    }
    if (t->stream && reply.error.empty())
        reply.error = "The server closed the stream";
    std::unique_ptr<Transfer> owned = std::move(transfers_[t->easy]);
    transfers_.erase(t->easy);
    curl_multi_remove_handle(static_cast<CURLM*>(multi_), t->easy);
    --openTransfers_;
    if (t->closed)
        return;
    // No answer, or a stream cut after it began: this address is lost for now.
    bool lost = !t->tooLong && (reply.status == 0 || (t->stream && t->streaming));
    if (lost)
        LostAddress(t->address);
    if (t->stream) {
        if (!streams_.erase(t->streamId))
            return;
        if (t->callbacks.ended)
            t->callbacks.ended(reply);
    } else {
        if ((reply.status == 0 || reply.status == 503) && Retry(owned, reply))
            return;
        requestInFlight_ = false;
        // A request made by the callback counts before this one stops counting.
        if (t->done)
            t->done(reply);
        --requests_;
        StartNext();
    }
}

void ServerConnection::Loop() {
    auto* multi = static_cast<CURLM*>(multi_);
    for (;;) {
        std::deque<std::function<void()>> work;
        int waitMs = 1000;
        {
            std::lock_guard lock(mutex_);
            if (stop_)
                return;
            work.swap(inbox_);
            auto now = Clock::now();
            while (!timers_.empty() && timers_.begin()->first <= now) {
                work.push_back(std::move(timers_.begin()->second));
                timers_.erase(timers_.begin());
            }
            if (!timers_.empty())
                waitMs = static_cast<int>(std::min<int64_t>(
                    1000, std::chrono::duration_cast<std::chrono::milliseconds>(timers_.begin()->first - now)
                                  .count() +
                              1));
        }
        for (auto& w : work)
            w();
        if (!work.empty())
            waitMs = 0;
        int running = 0;
        curl_multi_perform(multi, &running);
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
            if (msg->msg != CURLMSG_DONE)
                continue;
            Transfer* t = nullptr;
            curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &t);
            if (t)
                Finish(t, msg->data.result);
        }
        for (CURL* easy : closing_) {
            auto it = transfers_.find(easy);
            if (it == transfers_.end())
                continue;
            curl_multi_remove_handle(multi, easy);
            transfers_.erase(it);
            --openTransfers_;
        }
        closing_.clear();
        curl_multi_poll(multi, nullptr, 0, waitMs, nullptr);
    }
}

}  // namespace bv::services

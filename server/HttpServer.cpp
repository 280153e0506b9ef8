#include "server/HttpServer.h"

#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

namespace bv::server {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = boost::asio::ssl;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

// What Stop needs of every connection, whatever its stream type.
class SessionBase {
  public:
    virtual ~SessionBase() = default;
    virtual void Shutdown() = 0;
    // Ends the connection at once; only once no thread runs the server's handlers.
    virtual void Abandon() = 0;
};

void ParseTarget(std::string_view target, HttpRequest& out) {
    size_t q = target.find('?');
    out.path = std::string(target.substr(0, q));
    if (q == std::string_view::npos)
        return;
    std::string_view rest = target.substr(q + 1);
    while (!rest.empty()) {
        size_t amp = rest.find('&');
        std::string_view pair = rest.substr(0, amp);
        size_t eq = pair.find('=');
        std::string name, value;
        if (PercentDecode(std::string(pair.substr(0, eq)), name, true) &&
            PercentDecode(eq == std::string_view::npos ? std::string() : std::string(pair.substr(eq + 1)),
                          value, true) &&
            !name.empty())
            out.query[name] = value;
        if (amp == std::string_view::npos)
            break;
        rest = rest.substr(amp + 1);
    }
}

}  // namespace

// The handlers still queued when the server stops hold their sessions, and a session holds the
// server: destroying them at the stop ends that cycle, so nothing outlives the server. The
// services themselves stay until the context goes, for objects that are destroyed later.
// Each I/O thread runs a context of its own (no handler of one context waits for another
// context's lock or wakes another thread), and each connection lives on one of them.
struct StoppableIoContext : net::io_context {
    StoppableIoContext() : net::io_context(1) {}
    void DestroyPendingHandlers() { shutdown(); }
};

struct HttpServer::Impl : std::enable_shared_from_this<HttpServer::Impl> {
    HttpServerOptions options;
    HttpHandler handler;
    Metrics& metrics;
    AccessLog& log;
    std::vector<std::unique_ptr<StoppableIoContext>> contexts;
    size_t nextContext = 0;  // where the next connection goes (the acceptor's thread only)
    std::optional<ssl::context> tls;
    std::optional<tcp::acceptor> acceptor;
    std::vector<std::thread> threads;
    uint16_t port = 0;
    std::atomic<bool> stopping{false};
    std::atomic<int> busy{0};  // requests being answered
    std::mutex mutex;
    std::set<std::weak_ptr<SessionBase>, std::owner_less<std::weak_ptr<SessionBase>>> sessions;

    Impl(HttpServerOptions o, HttpHandler h, Metrics& m, AccessLog& l)
        : options(std::move(o)), handler(std::move(h)), metrics(m), log(l) {}

    void Accept();
    void Track(const std::shared_ptr<SessionBase>& s) {
        std::lock_guard lock(mutex);
        sessions.insert(s);
    }
    void Untrack(const std::weak_ptr<SessionBase>& s) {
        std::lock_guard lock(mutex);
        sessions.erase(s);
    }
};

namespace {

// The answers a connection owes, at most this many at once: a client may send its next requests
// before the first is answered (pipelining), and they are answered in the order they came. No more
// is read while the answers made and not yet taken by the peer pass the stream backlog limit, so
// a peer that asks and never reads holds at most that much of the server's memory.
constexpr size_t kMaxPipelined = 64;

// One response as it goes on the wire.
void AppendResponse(const HttpResponse& response, bool close, std::string& out) {
    auto status = static_cast<http::status>(response.status);
    out += "HTTP/1.1 ";
    out += std::to_string(response.status);
    out += ' ';
    auto reason = http::obsolete_reason(status);
    out.append(reason.data(), reason.size());
    out += "\r\nServer: brainvoy-server\r\nContent-Type: ";
    out += response.contentType;
    for (const auto& [name, value] : response.headers) {
        out += "\r\n";
        out += name;
        out += ": ";
        out += value;
    }
    out += "\r\nContent-Length: ";
    out += std::to_string(response.body.size());
    if (close)
        out += "\r\nConnection: close";
    out += "\r\n\r\n";
    out += response.body;
}

template <class Stream>
class Session : public SessionBase, public std::enable_shared_from_this<Session<Stream>> {
  public:
    Session(std::shared_ptr<HttpServer::Impl> server, Stream stream)
        : server_(std::move(server)), stream_(std::move(stream)), timer_(stream_.get_executor()) {
        beast::error_code ec;
        auto endpoint = beast::get_lowest_layer(stream_).socket().remote_endpoint(ec);
        remote_ = ec ? std::string("-") : endpoint.address().to_string();
    }

    void Begin() {
        server_->Track(this->shared_from_this());
        lastActivity_ = Clock::now();
        WatchIdle();
        if constexpr (kTls) {
            stream_.async_handshake(ssl::stream_base::server,
                                    [self = this->shared_from_this()](beast::error_code ec) {
                                        if (ec)
                                            return self->Finish();
                                        self->lastActivity_ = Clock::now();
                                        self->ReadRequest();
                                    });
        } else {
            ReadRequest();
        }
    }

    void Shutdown() override {
        net::post(stream_.get_executor(), [self = this->shared_from_this()] {
            self->shuttingDown_ = true;
            // Answers owed still go out; idle and streaming connections go now.
            if (self->pending_.empty() || self->streaming_)
                self->Finish();
        });
    }

    void Abandon() override { Finish(); }

    // --- Exchange, through the Answer wrapper below ---
    void Respond(uint64_t seq, HttpResponse response) {
        net::post(stream_.get_executor(),
                  [self = this->shared_from_this(), seq, response = std::move(response)]() mutable {
                      if (Slot* slot = self->Find(seq)) {
                          slot->response = std::move(response);
                          slot->ready = true;
                          self->owedBytes_ += slot->response.body.size();
                          self->WriteReady();
                      }
                  });
    }

    // The stream starts once the answers before it have gone out.
    void StartStream(uint64_t seq) {
        net::post(stream_.get_executor(), [self = this->shared_from_this(), seq] {
            if (Slot* slot = self->Find(seq)) {
                slot->stream = true;
                slot->ready = true;
                self->WriteReady();
            }
        });
    }

    bool Send(const std::string& event, const std::string& data) {
        if (closed_)
            return false;
        std::string text = "event: " + event + "\ndata: " + data + "\n\n";
        std::lock_guard lock(outMutex_);
        if (direct_ && outbox_.empty()) {
            // An idle plain stream takes the event from the sending thread at once, without a
            // wake-up of its own thread; what the socket does not take now is queued as usual.
            ssize_t n = ::send(fd_, text.data(), text.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n == static_cast<ssize_t>(text.size()))
                return true;
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
                direct_ = false;
                net::post(stream_.get_executor(), [self = this->shared_from_this()] { self->Finish(); });
                return false;
            }
            if (n > 0)
                text.erase(0, static_cast<size_t>(n));
        }
        if (backlog_ + text.size() > server_->options.maxStreamBacklogBytes) {
            // The peer is not reading: its stream goes rather than the server's memory.
            direct_ = false;
            net::post(stream_.get_executor(), [self = this->shared_from_this()] { self->Finish(); });
            return false;
        }
        backlog_ += text.size();
        outbox_.push_back(std::move(text));
        if (!pumpPosted_) {
            pumpPosted_ = true;
            net::post(stream_.get_executor(), [self = this->shared_from_this()] { self->Pump(); });
        }
        return true;
    }

    // What was sent before goes out first.
    void CloseStream() {
        net::post(stream_.get_executor(), [self = this->shared_from_this()] {
            {
                std::lock_guard lock(self->outMutex_);
                self->closeWhenFlushed_ = true;
                self->direct_ = false;
            }
            self->Pump();
        });
    }
    bool Closed() const { return closed_; }
    void OnClosed(std::function<void()> callback) {
        std::unique_lock lock(closeMutex_);
        if (closed_) {
            lock.unlock();
            if (callback)
                callback();
            return;
        }
        onClosed_ = std::move(callback);
    }

  private:
    static constexpr bool kTls = !std::is_same_v<Stream, beast::tcp_stream>;

    // A request read and not yet answered on the wire.
    struct Slot {
        uint64_t seq = 0;
        std::string method;
        std::string path;
        Clock::time_point started;
        bool asksStream = false;
        bool close = false;  // the connection ends after this answer
        bool ready = false;
        bool stream = false;  // answered with an event stream
        HttpResponse response;
    };

    Slot* Find(uint64_t seq) {
        if (finished_ || pending_.empty() || seq < pending_.front().seq)
            return nullptr;
        size_t at = seq - pending_.front().seq;
        return at < pending_.size() ? &pending_[at] : nullptr;
    }

    Slot& Owe(std::string method, std::string path) {
        Slot& slot = pending_.emplace_back();
        slot.seq = nextSeq_++;
        slot.method = std::move(method);
        slot.path = std::move(path);
        slot.started = Clock::now();
        ++server_->busy;
        return slot;
    }

    // More requests are read while fewer than the limit are owed, none of them may become a
    // stream, and the connection is to stay open.
    bool MayRead() const {
        return !reading_ && !finished_ && !shuttingDown_ && !peerDone_ && !streaming_ &&
               pending_.size() < kMaxPipelined && owedBytes_ < server_->options.maxStreamBacklogBytes &&
               (pending_.empty() || (!pending_.back().asksStream && !pending_.back().close));
    }

    void ReadRequest() {
        if (!MayRead())
            return;
        reading_ = true;
        parser_.emplace();
        parser_->body_limit(server_->options.maxBodyBytes);
        parser_->header_limit(16 * 1024);
        http::async_read(
            stream_, buffer_, *parser_,
            [self = this->shared_from_this()](beast::error_code ec, size_t) { self->OnRead(ec); });
    }

    void OnRead(beast::error_code ec) {
        reading_ = false;
        if (finished_)
            return;
        if (ec == http::error::end_of_stream || ec == net::error::eof) {
            // The peer sends no more; what it is owed still goes out.
            peerDone_ = true;
            if (pending_.empty())
                Finish();
            return;
        }
        if (ec == net::error::operation_aborted || ec == net::error::connection_reset)
            return Finish();
        lastActivity_ = Clock::now();
        if (ec) {
            // Bad framing: answered once, then the connection closes (its byte stream can't be trusted).
            Slot& slot = Owe("-", "-");
            slot.close = true;
            slot.ready = true;
            if (ec == http::error::body_limit)
                slot.response =
                    ErrorResponse(413, "Request body over the limit of " +
                                           std::to_string(server_->options.maxBodyBytes) + " bytes");
            else if (ec == http::error::header_limit)
                slot.response = ErrorResponse(431, "Request headers too large");
            else
                slot.response = ErrorResponse(400, "Malformed HTTP request");
            owedBytes_ += slot.response.body.size();
            return WriteReady();
        }
        auto& req = parser_->get();
        HttpRequest request;
        request.method = std::string(req.method_string());
        ParseTarget(std::string_view(req.target().data(), req.target().size()), request);
        request.accept = std::string(req[http::field::accept]);
        request.authorization = std::string(req[http::field::authorization]);
        request.body = std::move(req.body());
        request.remote = remote_;
        Slot& slot = Owe(request.method, request.path);
        slot.close = !req.keep_alive();
        slot.asksStream = request.accept.find("text/event-stream") != std::string::npos;
        const uint64_t seq = slot.seq;
        auto answer = std::make_shared<Answer>(this->shared_from_this(), seq);
        try {
            server_->handler(request, answer);
        } catch (const std::exception&) {
            answer->Respond(ErrorResponse(500, "Internal error"));
        }
        ReadRequest();
    }

    struct Answer;

    // Writes the answers that are ready, in order, as one write.
    void WriteReady() {
        if (writing_ || finished_ || streaming_)
            return;
        std::string out;
        bool close = false;
        while (!pending_.empty() && pending_.front().ready && !close) {
            Slot& slot = pending_.front();
            if (slot.stream) {
                if (!out.empty())
                    break;  // the answers before it go out first
                Log(slot, 200, 0);
                pending_.pop_front();
                return EnterStream();
            }
            close = slot.close || (shuttingDown_ && pending_.size() == 1);
            owedBytes_ -= slot.response.body.size();
            AppendResponse(slot.response, close, out);
            Log(slot, slot.response.status, slot.response.body.size());
            pending_.pop_front();
        }
        if (out.empty())
            return;
        writing_ = true;
        closeAfterWrite_ = close;
        writeBuffer_ = std::move(out);
        owedBytes_ += writeBuffer_.size();
        net::async_write(
            stream_, net::buffer(writeBuffer_),
            [self = this->shared_from_this()](beast::error_code ec, size_t) { self->OnWritten(ec); });
    }

    void OnWritten(beast::error_code ec) {
        writing_ = false;
        lastActivity_ = Clock::now();
        owedBytes_ -= writeBuffer_.size();
        writeBuffer_.clear();
        if (ec || closeAfterWrite_ || ((shuttingDown_ || peerDone_) && pending_.empty()))
            return Finish();
        WriteReady();
        ReadRequest();
    }

    void Log(const Slot& slot, int status, size_t bytes) {
        --server_->busy;
        server_->metrics.CountRequest(slot.method, status);
        server_->log.Write(
            remote_, slot.method, slot.path, status, bytes,
            std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - slot.started));
    }

    // A connection with nothing under way for the idle timeout is closed; one whose answer is
    // still being made is not idle, one whose write does not finish is.
    void WatchIdle() {
        auto due = lastActivity_ + server_->options.idleTimeout;
        timer_.expires_at(std::max(due, Clock::now() + std::chrono::milliseconds(1)));
        timer_.async_wait([self = this->shared_from_this()](beast::error_code ec) {
            if (ec || self->finished_ || self->streaming_)
                return;
            const bool answering = !self->pending_.empty() && !self->writing_;
            if (!answering && Clock::now() - self->lastActivity_ >= self->server_->options.idleTimeout)
                return self->Finish();
            if (answering)
                self->lastActivity_ = Clock::now();
            self->WatchIdle();
        });
    }

    void EnterStream() {
        streaming_ = true;
        server_->metrics.StreamOpened();
        {
            std::lock_guard lock(outMutex_);
            outbox_.push_front(
                "HTTP/1.1 200 OK\r\nServer: brainvoy-server\r\nContent-Type: text/event-stream\r\n"
                "Cache-Control: no-cache\r\nConnection: close\r\n\r\n");
            backlog_ += outbox_.front().size();
            fd_ = beast::get_lowest_layer(stream_).socket().native_handle();
        }
        Pump();
        if (!reading_) {
            // A read that only ends when the peer goes away.
            stream_.async_read_some(net::buffer(probe_),
                                    [self = this->shared_from_this()](beast::error_code ec, size_t) {
                                        if (ec)
                                            self->Finish();
                                        // Anything a peer sends on an event stream is ignored; the
                                        // next probe is not started, so the stream ends at the
                                        // peer's close.
                                    });
        }
        ScheduleKeepAlive();
    }

    void ScheduleKeepAlive() {
        timer_.expires_after(server_->options.keepAliveInterval);
        timer_.async_wait([self = this->shared_from_this()](beast::error_code ec) {
            if (ec || self->closed_)
                return;
            bool stalled = false;
            {
                // A write that has not finished for the idle timeout: the peer stopped reading.
                std::lock_guard lock(self->outMutex_);
                stalled = self->streamWriting_ &&
                          Clock::now() - self->writeStarted_ > self->server_->options.idleTimeout;
            }
            if (stalled)
                return self->Finish();
            self->Send("keep-alive", "null");
            self->ScheduleKeepAlive();
        });
    }

    // Writes the queued events, one after the other (on the connection's own thread).
    void Pump() {
        std::unique_lock lock(outMutex_);
        pumpPosted_ = false;
        if (!streaming_ || closed_ || streamWriting_)
            return;
        if (outbox_.empty()) {
            if (closeWhenFlushed_) {
                lock.unlock();
                return Finish();
            }
            direct_ = !kTls;
            return;
        }
        streamWriting_ = true;
        writeStarted_ = Clock::now();
        // Events queued meanwhile go behind it; the front stays where it is until written.
        const std::string& front = outbox_.front();
        lock.unlock();
        net::async_write(stream_, net::buffer(front),
                         [self = this->shared_from_this()](beast::error_code ec, size_t) {
                             {
                                 std::lock_guard lock(self->outMutex_);
                                 self->streamWriting_ = false;
                                 if (!ec) {
                                     self->backlog_ -= self->outbox_.front().size();
                                     self->outbox_.pop_front();
                                 }
                             }
                             if (ec)
                                 return self->Finish();
                             self->Pump();
                         });
    }

    void Finish() {
        if (finished_)
            return;
        // Answers still owed are counted as given up.
        for (const Slot& slot : pending_)
            Log(slot, 499, 0);
        pending_.clear();
        finished_ = true;
        std::function<void()> callback;
        {
            std::lock_guard lock(closeMutex_);
            closed_ = true;
            callback = std::move(onClosed_);
        }
        if (streaming_)
            server_->metrics.StreamClosed();
        {
            // No event is sent from another thread once the socket closes.
            std::lock_guard lock(outMutex_);
            direct_ = false;
        }
        timer_.cancel();
        beast::error_code ec;
        beast::get_lowest_layer(stream_).socket().shutdown(tcp::socket::shutdown_both, ec);
        beast::get_lowest_layer(stream_).close();
        server_->Untrack(this->weak_from_this());
        if (callback)
            callback();
    }

    std::shared_ptr<HttpServer::Impl> server_;
    Stream stream_;
    net::steady_timer timer_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    std::string remote_;
    std::deque<Slot> pending_;
    uint64_t nextSeq_ = 1;
    Clock::time_point lastActivity_;
    std::string writeBuffer_;
    size_t owedBytes_ = 0;  // answers made and not yet written out
    bool reading_ = false;
    bool writing_ = false;
    bool closeAfterWrite_ = false;
    bool peerDone_ = false;
    bool shuttingDown_ = false;
    bool finished_ = false;
    bool streaming_ = false;
    std::atomic<bool> closed_{false};
    // The event stream's queue, shared with the threads that send events.
    std::mutex outMutex_;
    size_t backlog_ = 0;  // bytes queued and not yet written
    std::deque<std::string> outbox_;
    bool streamWriting_ = false;
    bool pumpPosted_ = false;
    bool direct_ = false;  // idle and plain: an event may be written by the thread that sends it
    int fd_ = -1;
    bool closeWhenFlushed_ = false;
    Clock::time_point writeStarted_;
    char probe_[64];
    std::mutex closeMutex_;
    std::function<void()> onClosed_;
};

template <class Stream>
struct Session<Stream>::Answer : Exchange,
                                 EventStream,
                                 std::enable_shared_from_this<Session<Stream>::Answer> {
    Answer(std::shared_ptr<Session> s, uint64_t q) : session(std::move(s)), seq(q) {}
    ~Answer() override {
        // An exchange dropped unanswered would leave its peer waiting for ever.
        if (!answered.exchange(true))
            session->Respond(seq, ErrorResponse(500, "No answer"));
    }
    void Respond(HttpResponse response) override {
        if (!answered.exchange(true))
            session->Respond(seq, std::move(response));
    }
    std::shared_ptr<EventStream> OpenStream() override {
        if (answered.exchange(true))
            return nullptr;
        session->StartStream(seq);
        return std::static_pointer_cast<EventStream>(this->shared_from_this());
    }
    bool Send(const std::string& event, const std::string& data) override {
        return session->Send(event, data);
    }
    void Close() override { session->CloseStream(); }
    bool Closed() const override { return session->Closed(); }
    void OnClosed(std::function<void()> callback) override { session->OnClosed(std::move(callback)); }

    std::shared_ptr<Session> session;
    uint64_t seq;
    std::atomic<bool> answered{false};
};

}  // namespace

void HttpServer::Impl::Accept() {
    auto& context = *contexts[nextContext++ % contexts.size()];
    acceptor->async_accept(context, [self = shared_from_this()](beast::error_code ec, tcp::socket socket) {
        if (self->stopping)
            return;
        if (!ec) {
            socket.set_option(tcp::no_delay(true), ec);
            if (self->tls) {
                auto s = std::make_shared<Session<beast::ssl_stream<beast::tcp_stream>>>(
                    self,
                    beast::ssl_stream<beast::tcp_stream>(beast::tcp_stream(std::move(socket)), *self->tls));
                s->Begin();
            } else {
                auto s =
                    std::make_shared<Session<beast::tcp_stream>>(self, beast::tcp_stream(std::move(socket)));
                s->Begin();
            }
        }
        // Out of descriptors or a peer gone before accept: keep accepting the others.
        self->Accept();
    });
}

HttpServer::HttpServer(HttpServerOptions options, HttpHandler handler, Metrics& metrics, AccessLog& log)
    : impl_(std::make_shared<Impl>(std::move(options), std::move(handler), metrics, log)) {}

HttpServer::~HttpServer() {
    Stop();
}

bool HttpServer::Start(std::string* error) {
    auto& o = impl_->options;
    beast::error_code ec;
    if (!o.certificateFile.empty() || !o.privateKeyFile.empty()) {
        impl_->tls.emplace(ssl::context::tls_server);
        impl_->tls->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 |
                                ssl::context::no_sslv3 | ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1);
        impl_->tls->use_certificate_chain_file(o.certificateFile, ec);
        if (!ec)
            impl_->tls->use_private_key_file(o.privateKeyFile, ssl::context::pem, ec);
        if (ec) {
            if (error)
                *error = "Could not load the TLS certificate or key: " + ec.message();
            return false;
        }
    }
    auto address = net::ip::make_address(o.address, ec);
    if (ec) {
        if (error)
            *error = "Not an address to listen on: " + o.address;
        return false;
    }
    tcp::endpoint endpoint(address, o.port);
    int n = o.threads > 0 ? o.threads : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    for (int i = 0; i < n; ++i)
        impl_->contexts.push_back(std::make_unique<StoppableIoContext>());
    impl_->acceptor.emplace(*impl_->contexts[0]);
    impl_->acceptor->open(endpoint.protocol(), ec);
    if (!ec)
        impl_->acceptor->set_option(net::socket_base::reuse_address(true), ec);
    if (!ec)
        impl_->acceptor->bind(endpoint, ec);
    if (!ec)
        impl_->acceptor->listen(net::socket_base::max_listen_connections, ec);
    if (ec) {
        if (error)
            *error = "Could not listen on " + o.address + ":" + std::to_string(o.port) + ": " + ec.message();
        impl_->acceptor.reset();
        return false;
    }
    impl_->port = impl_->acceptor->local_endpoint().port();
    impl_->Accept();
    for (auto& context : impl_->contexts)
        impl_->threads.emplace_back([impl = impl_, c = context.get()] {
            // Runs until the stop, also while it has no connection.
            auto guard = net::make_work_guard(*c);
            c->run();
        });
    return true;
}

uint16_t HttpServer::Port() const {
    return impl_->port;
}

bool HttpServer::Tls() const {
    return impl_->tls.has_value();
}

void HttpServer::Stop() {
    if (impl_->threads.empty() || impl_->stopping.exchange(true))
        return;
    net::post(impl_->acceptor->get_executor(), [impl = impl_] {
        beast::error_code ec;
        impl->acceptor->close(ec);
    });
    std::vector<std::shared_ptr<SessionBase>> live;
    {
        std::lock_guard lock(impl_->mutex);
        for (auto& weak : impl_->sessions)
            if (auto s = weak.lock())
                live.push_back(s);
    }
    for (auto& s : live)
        s->Shutdown();
    live.clear();
    // Answers under way (a write waiting for its commit) get a moment to go out, and every
    // connection closes before the threads stop (a connection left to the destructor would keep
    // its peer waiting).
    auto deadline = Clock::now() + std::chrono::seconds(3);
    auto open = [this] {
        std::lock_guard lock(impl_->mutex);
        return !impl_->sessions.empty();
    };
    while ((impl_->busy > 0 || open()) && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    for (auto& context : impl_->contexts)
        context->stop();
    for (auto& t : impl_->threads)
        t.join();
    impl_->threads.clear();
    // A session the shutdown met half-way (a stream that opened after it) ends here, so its close
    // callbacks run and the database listener holding it lets go.
    {
        std::lock_guard lock(impl_->mutex);
        for (auto& weak : impl_->sessions)
            if (auto s = weak.lock())
                live.push_back(s);
    }
    for (auto& s : live)
        s->Abandon();
    live.clear();
    impl_->acceptor.reset();
    for (auto& context : impl_->contexts)
        context->DestroyPendingHandlers();
}

}  // namespace bv::server

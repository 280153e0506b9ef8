#include "server/HttpServer.h"

#include <atomic>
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
struct StoppableIoContext : net::io_context {
    void DestroyPendingHandlers() { shutdown(); }
};

struct HttpServer::Impl : std::enable_shared_from_this<HttpServer::Impl> {
    HttpServerOptions options;
    HttpHandler handler;
    Metrics& metrics;
    AccessLog& log;
    StoppableIoContext ioc;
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
        if constexpr (kTls) {
            beast::get_lowest_layer(stream_).expires_after(server_->options.idleTimeout);
            stream_.async_handshake(ssl::stream_base::server,
                                    [self = this->shared_from_this()](beast::error_code ec) {
                                        if (ec)
                                            return self->Finish();
                                        self->ReadRequest();
                                    });
        } else {
            ReadRequest();
        }
    }

    void Shutdown() override {
        net::post(stream_.get_executor(), [self = this->shared_from_this()] {
            self->shuttingDown_ = true;
            // A connection that waits for its answer keeps it; idle and streaming ones go now.
            if (!self->answering_ || self->streaming_)
                self->Finish();
        });
    }

    void Abandon() override { Finish(); }

    // --- Exchange, through the Answer wrapper below ---
    void Respond(uint64_t seq, HttpResponse response) {
        net::post(stream_.get_executor(),
                  [self = this->shared_from_this(), seq, response = std::move(response)]() mutable {
                      self->WriteResponse(seq, std::move(response));
                  });
    }

    bool StartStream(uint64_t seq) {
        if (seq != seq_ || answered_.exchange(true))
            return false;
        streaming_ = true;
        server_->metrics.StreamOpened();
        net::post(stream_.get_executor(), [self = this->shared_from_this()] { self->WriteStreamHeader(); });
        return true;
    }

    bool Send(const std::string& event, const std::string& data) {
        if (closed_)
            return false;
        std::string text = "event: " + event + "\ndata: " + data + "\n\n";
        size_t backlog = backlog_.fetch_add(text.size()) + text.size();
        if (backlog > server_->options.maxStreamBacklogBytes) {
            // The peer is not reading: its stream goes rather than the server's memory.
            net::post(stream_.get_executor(), [self = this->shared_from_this()] { self->Finish(); });
            return false;
        }
        net::post(stream_.get_executor(),
                  [self = this->shared_from_this(), text = std::move(text)]() mutable {
                      self->outbox_.push_back(std::move(text));
                      self->Pump();
                  });
        return true;
    }

    // What was sent before goes out first.
    void CloseStream() {
        net::post(stream_.get_executor(), [self = this->shared_from_this()] {
            self->closeWhenFlushed_ = true;
            if (!self->writing_ && self->outbox_.empty())
                self->Finish();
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
    uint64_t Seq() const { return seq_; }
    bool MarkAnswered(uint64_t seq) { return seq == seq_ && !answered_.exchange(true); }

  private:
    static constexpr bool kTls = !std::is_same_v<Stream, beast::tcp_stream>;

    void ReadRequest() {
        if (shuttingDown_)
            return Finish();
        parser_.emplace();
        parser_->body_limit(server_->options.maxBodyBytes);
        parser_->header_limit(16 * 1024);
        beast::get_lowest_layer(stream_).expires_after(server_->options.idleTimeout);
        http::async_read(
            stream_, buffer_, *parser_,
            [self = this->shared_from_this()](beast::error_code ec, size_t) { self->OnRead(ec); });
    }

    void OnRead(beast::error_code ec) {
        if (ec == http::error::end_of_stream || ec == net::error::eof || ec == beast::error::timeout ||
            ec == net::error::operation_aborted || ec == net::error::connection_reset)
            return Finish();
        started_ = Clock::now();
        ++seq_;
        answered_ = false;
        if (ec) {
            // Bad framing: answered once, then the connection closes (its byte stream can't be trusted).
            method_ = "-";
            path_ = "-";
            keepAlive_ = false;
            answering_ = true;
            ++server_->busy;
            answered_ = true;
            if (ec == http::error::body_limit)
                return WriteResponse(
                    seq_,
                    ErrorResponse(413, "Request body over the limit of " +
                                           std::to_string(server_->options.maxBodyBytes) + " bytes"),
                    true);
            if (ec == http::error::header_limit)
                return WriteResponse(seq_, ErrorResponse(431, "Request headers too large"), true);
            return WriteResponse(seq_, ErrorResponse(400, "Malformed HTTP request"), true);
        }
        auto& req = parser_->get();
        HttpRequest request;
        request.method = std::string(req.method_string());
        ParseTarget(std::string_view(req.target().data(), req.target().size()), request);
        request.accept = std::string(req[http::field::accept]);
        request.authorization = std::string(req[http::field::authorization]);
        request.body = std::move(req.body());
        request.remote = remote_;
        method_ = request.method;
        path_ = request.path;
        keepAlive_ = req.keep_alive() && !shuttingDown_;
        answering_ = true;
        ++server_->busy;
        beast::get_lowest_layer(stream_).expires_never();
        try {
            server_->handler(request, std::make_shared<Answer>(this->shared_from_this(), seq_));
        } catch (const std::exception& e) {
            if (MarkAnswered(seq_))
                WriteResponse(seq_, ErrorResponse(500, "Internal error"), true);
        }
    }

    struct Answer;

    void WriteResponse(uint64_t seq, HttpResponse response, bool forced = false) {
        if (seq != seq_ || streaming_ || (!forced && !answering_))
            return;
        auto res = std::make_shared<http::response<http::string_body>>();
        res->version(11);
        res->result(static_cast<http::status>(response.status));
        res->set(http::field::server, "brainvoy-server");
        res->set(http::field::content_type, response.contentType);
        for (auto& [name, value] : response.headers)
            res->set(name, value);
        res->body() = std::move(response.body);
        res->keep_alive(keepAlive_);
        res->prepare_payload();
        status_ = response.status;
        bytes_ = res->body().size();
        beast::get_lowest_layer(stream_).expires_after(server_->options.idleTimeout);
        http::async_write(stream_, *res,
                          [self = this->shared_from_this(), res](beast::error_code ec, size_t) {
                              self->Answered();
                              if (ec || !self->keepAlive_ || self->shuttingDown_)
                                  return self->Finish();
                              self->ReadRequest();
                          });
    }

    void Answered() {
        if (!answering_)
            return;
        answering_ = false;
        --server_->busy;
        server_->metrics.CountRequest(method_, status_);
        server_->log.Write(remote_, method_, path_, status_, bytes_,
                           std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started_));
    }

    void WriteStreamHeader() {
        status_ = 200;
        bytes_ = 0;
        Answered();
        if (closed_)
            return;
        outbox_.push_front(
            "HTTP/1.1 200 OK\r\nServer: brainvoy-server\r\nContent-Type: text/event-stream\r\n"
            "Cache-Control: no-cache\r\nConnection: close\r\n\r\n");
        backlog_ += outbox_.front().size();
        Pump();
        // A read that only ends when the peer goes away.
        stream_.async_read_some(net::buffer(probe_),
                                [self = this->shared_from_this()](beast::error_code ec, size_t) {
                                    if (ec)
                                        self->Finish();
                                    // Anything a peer sends on an event stream is ignored; the next
                                    // probe is not started, so the stream ends at the peer's close.
                                });
        ScheduleKeepAlive();
    }

    void ScheduleKeepAlive() {
        timer_.expires_after(server_->options.keepAliveInterval);
        timer_.async_wait([self = this->shared_from_this()](beast::error_code ec) {
            if (ec || self->closed_)
                return;
            // A write that has not finished for the idle timeout: the peer stopped reading.
            if (self->writing_ && Clock::now() - self->writeStarted_ > self->server_->options.idleTimeout)
                return self->Finish();
            self->Send("keep-alive", "null");
            self->ScheduleKeepAlive();
        });
    }

    void Pump() {
        if (closeWhenFlushed_ && !writing_ && outbox_.empty())
            return Finish();
        if (writing_ || outbox_.empty() || closed_)
            return;
        writing_ = true;
        writeStarted_ = Clock::now();
        net::async_write(stream_, net::buffer(outbox_.front()),
                         [self = this->shared_from_this()](beast::error_code ec, size_t n) {
                             self->writing_ = false;
                             if (ec)
                                 return self->Finish();
                             self->backlog_ -= self->outbox_.front().size();
                             self->outbox_.pop_front();
                             self->Pump();
                         });
    }

    void Finish() {
        if (finished_)
            return;
        finished_ = true;
        if (answering_) {
            status_ = status_ ? status_ : 499;
            Answered();
        }
        std::function<void()> callback;
        {
            std::lock_guard lock(closeMutex_);
            closed_ = true;
            callback = std::move(onClosed_);
        }
        if (streaming_)
            server_->metrics.StreamClosed();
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
    std::string method_;
    std::string path_;
    int status_ = 0;
    size_t bytes_ = 0;
    Clock::time_point started_;
    std::atomic<uint64_t> seq_{0};
    std::atomic<bool> answered_{false};
    bool answering_ = false;
    bool keepAlive_ = false;
    bool shuttingDown_ = false;
    bool finished_ = false;
    std::atomic<bool> streaming_{false};
    std::atomic<bool> closed_{false};
    std::atomic<size_t> backlog_{0};
    std::deque<std::string> outbox_;
    bool writing_ = false;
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
        if (session->MarkAnswered(seq))
            session->Respond(seq, ErrorResponse(500, "No answer"));
    }
    void Respond(HttpResponse response) override {
        if (session->MarkAnswered(seq))
            session->Respond(seq, std::move(response));
    }
    std::shared_ptr<EventStream> OpenStream() override {
        if (!session->StartStream(seq))
            return nullptr;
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
};

}  // namespace

void HttpServer::Impl::Accept() {
    acceptor->async_accept(net::make_strand(ioc), [self = shared_from_this()](beast::error_code ec,
                                                                              tcp::socket socket) {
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
    impl_->acceptor.emplace(net::make_strand(impl_->ioc));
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
    int n = o.threads > 0 ? o.threads : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    for (int i = 0; i < n; ++i)
        impl_->threads.emplace_back([impl = impl_] { impl->ioc.run(); });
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
    impl_->ioc.stop();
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
    impl_->ioc.DestroyPendingHandlers();
}

}  // namespace bv::server

#pragma once
// The server's HTTP/1.1 front on Boost.Beast: keep-alive connections, bodies up to a limit,
// text/event-stream answers, plain TCP or TLS (a PEM certificate chain and key), one I/O thread per
// core. Each request goes to the handler, which answers it (now or later, from any thread) through
// its Exchange.
//
// Faults stay with their connection: a malformed request gets 400, a body over the limit 413, a
// peer that sends nothing for the idle timeout is dropped, and an event stream whose peer does not
// read is closed once its backlog passes the limit or a write stalls for the idle timeout.
// Stop closes the listener and every stream, lets answers under way finish (at most a few
// seconds) and joins the threads.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "server/AccessLog.h"
#include "server/HttpTypes.h"
#include "server/Metrics.h"

namespace bv::server {

struct HttpServerOptions {
    std::string address = "127.0.0.1";
    uint16_t port = 0;  // 0: any free port (see Port())
    int threads = 0;    // 0: one per core
    size_t maxBodyBytes = 1 << 20;
    size_t maxStreamBacklogBytes = 1 << 20;
    std::chrono::milliseconds keepAliveInterval{30000};
    std::chrono::milliseconds idleTimeout{60000};
    std::string certificateFile;  // both set: TLS only
    std::string privateKeyFile;
};

class HttpServer {
  public:
    HttpServer(HttpServerOptions options, HttpHandler handler, Metrics& metrics, AccessLog& log);
    ~HttpServer();  // stops
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Binds and starts serving; false with the reason (bad address, port taken, unreadable certificate).
    bool Start(std::string* error);
    uint16_t Port() const;
    bool Tls() const;
    void Stop();

    struct Impl;

  private:
    std::shared_ptr<Impl> impl_;
};

}  // namespace bv::server

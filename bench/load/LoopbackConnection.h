#pragma once
// One HTTP/1.1 connection to a server on this machine, blocking with deadlines: keep-alive requests
// answered with a Content-Length body, or one event stream (text/event-stream) read event by event.
// A connection that failed (refused, closed, timed out, malformed) stays failed; Error() says why.
#include <chrono>
#include <string>

namespace bv::load {

using Clock = std::chrono::steady_clock;

struct Address {
    std::string host = "127.0.0.1";  // a numeric IPv4 address
    int port = 0;
};

// "HOST:PORT"; false for anything else.
bool ParseAddress(const std::string& text, Address* out);

struct StreamEvent {
    std::string name;  // "put", "keep-alive", "cancel", ...
    std::string data;
};

class LoopbackConnection {
  public:
    explicit LoopbackConnection(const Address& address);
    ~LoopbackConnection();
    LoopbackConnection(const LoopbackConnection&) = delete;
    LoopbackConnection& operator=(const LoopbackConnection&) = delete;

    bool Ok() const { return error_.empty(); }
    const std::string& Error() const { return error_; }

    // One request and its answer: the status (0 when the connection failed) and the body.
    int Request(const std::string& method, const std::string& path, const std::string& body,
                const std::string& token, Clock::time_point deadline, std::string* answer = nullptr);
    // Asks for the event stream of `path`; true once the server answered 200 and streams.
    bool OpenStream(const std::string& path, const std::string& token, Clock::time_point deadline);
    // The next event of an open stream; false when none came by the deadline (TimedOut() then
    // holds and the stream stays usable) or the stream failed.
    bool NextEvent(StreamEvent* event, Clock::time_point deadline);
    bool TimedOut() const { return timedOut_; }
    // Ends the connection for a reader on another thread too: its wait ends with an error.
    void Shutdown();

  private:
    // Reads what is there (waiting up to the deadline); false on timeout or failure.
    bool Fill(Clock::time_point deadline);
    bool Send(const std::string& text);
    void Fail(const std::string& why);

    int fd_ = -1;
    std::string error_;
    std::string buffer_;
    bool timedOut_ = false;
};

}  // namespace bv::load

#pragma once
// What the HTTP layer hands to the routes and takes back, free of the socket library.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace bv::server {

struct HttpRequest {
    std::string method;                        // "GET", "PUT", ...
    std::string path;                          // the target before '?', still percent-encoded
    std::map<std::string, std::string> query;  // decoded names and values
    std::string accept;
    std::string authorization;  // the whole header; holds a secret, never logged
    std::string body;
    std::string remote;  // the peer's address
};

struct HttpResponse {
    int status = 200;
    std::string contentType = "application/json";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};

// A text/event-stream answer once opened. Thread-safe. Send queues one event; it returns false
// when the stream is closed (the peer left, the server stops, or the peer read too slowly and its
// backlog passed the limit). The closed callback runs once, on an I/O thread.
class EventStream {
  public:
    virtual ~EventStream() = default;
    virtual bool Send(const std::string& event, const std::string& data) = 0;
    virtual void Close() = 0;
    virtual bool Closed() const = 0;
    virtual void OnClosed(std::function<void()> callback) = 0;
};

// One request being answered: exactly one Respond or one OpenStream, from any thread.
class Exchange {
  public:
    virtual ~Exchange() = default;
    virtual void Respond(HttpResponse response) = 0;
    virtual std::shared_ptr<EventStream> OpenStream() = 0;
};

using HttpHandler = std::function<void(const HttpRequest&, const std::shared_ptr<Exchange>&)>;

// {"error": message} with the status.
HttpResponse ErrorResponse(int status, const std::string& message);
HttpResponse JsonResponse(std::string body, int status = 200);
// %XX and '+' (in queries) decoded; false for a malformed escape.
bool PercentDecode(const std::string& text, std::string& out, bool plusIsSpace);
// Every byte but letters, digits and "-._~" as %XX.
std::string PercentEncode(const std::string& text);

}  // namespace bv::server

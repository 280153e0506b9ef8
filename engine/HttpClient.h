#pragma once
// HTTP on worker threads (libcurl), results applied on the main thread.
//
// Get / GetPicture / Post queue a transfer and return its request at once. A small pool of
// worker threads (4, started on first use, joined by Shutdown or at exit) runs the transfers;
// a picture is decoded to RGBA on the worker. The outcome is posted to MainThreadQueue, and the
// request's fields change only when the main thread drains that queue, so game code reads them
// on the main thread without locks.
//
// Addresses: http:// and https:// (redirects followed, at most 5, to http/https only);
// res://<path> reads a shipped asset (res://flags/FR.png -> assets/flags/FR.png, through
// Resources::AssetFile, so it cannot leave the assets folder); an address under a prefix given to
// RegisterLocalHost is answered by that prefix's handler, with no network. Other schemes fail.
// Limits: connect timeout 10 s, whole transfer 30 s (SetTimeouts for tests), body at most 32 MB.
// Errors name the method and the address without its query (tokens travel in queries).
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Picture.h"

namespace bv {

struct HttpOutcome;

// One transfer. Every member is for the main thread only.
class HttpRequest {
  public:
    const std::string& Url() const { return url_; }
    bool Done() const { return done_; }
    // Done, a 2xx status, no error (and for a picture request, a decoded picture).
    bool Ok() const { return done_ && error_.empty() && status_ >= 200 && status_ < 300; }
    // The HTTP status (200 for a res:// file that exists, 404 for one that does not); 0 when no response
    // came.
    int Status() const { return status_; }
    std::span<const std::uint8_t> Bytes() const {
        return {reinterpret_cast<const std::uint8_t*>(body_.data()), body_.size()};
    }
    std::string_view Text() const { return body_; }
    // Why the request is not Ok ("GET http://host/path failed: Timeout was reached", "... HTTP 404"); empty
    // when Ok.
    const std::string& Error() const { return error_; }
    // The decoded picture of a GetPicture request that is Ok; nullptr otherwise.
    PicturePtr Picture() const { return picture_; }

    // Called once on the main thread when the request is done (at once when it already is).
    // The callback is released after the call, so it may hold the request.
    void OnDone(std::function<void(HttpRequest&)> callback);

  private:
    friend struct HttpRequestAccess;
    void Finish(HttpOutcome&& outcome);

    std::string url_;
    bool done_ = false;
    int status_ = 0;
    std::string body_;
    std::string error_;
    PicturePtr picture_;
    std::function<void(HttpRequest&)> onDone_;
};

// What a local host handler is asked and answers (see HttpClient::RegisterLocalHost).
struct LocalHttpRequest {
    std::string method;  // "GET" or "POST"
    std::string url;     // the whole address, prefix included
    std::string body;
};
struct LocalHttpResponse {
    int status = 200;
    std::string body;
};

class HttpClient {
  public:
    using RequestPtr = std::shared_ptr<HttpRequest>;
    using LocalHandler = std::function<LocalHttpResponse(const LocalHttpRequest&)>;

    // Turns a decoded picture into the one delivered, on the worker (a crop, a shrink to the
    // drawn size); nullptr fails the request as an undecodable picture would.
    using PictureShaper = std::function<PicturePtr(const Picture&)>;

    static RequestPtr Get(const std::string& url);
    static RequestPtr GetPicture(const std::string& url);
    // As GetPicture, with the decoded picture passed through `shape` on the worker, so only the
    // shaped picture is ever kept.
    static RequestPtr GetPicture(const std::string& url, PictureShaper shape);
    // `headers` are "Name: value" lines; one holding a line break fails the request (no header injection).
    static RequestPtr Post(const std::string& url, std::string body, std::vector<std::string> headers = {});

    // Answers every address that starts with `prefix` ("https://graph.brainvoy.local/") from
    // `handler` instead of the network; the longest matching prefix wins. The handler runs on a
    // worker thread, so it must be thread-safe; a status outside 2xx fails the request as HTTP would.
    // Returns an id for UnregisterLocalHost (0, nothing registered, for an empty prefix or handler). A
    // transfer already running keeps its handler (a copy), so the handler must not hold anything that dies
    // with the registrant unguarded.
    static int RegisterLocalHost(const std::string& prefix, LocalHandler handler);
    static void UnregisterLocalHost(int id);

    // Applies to transfers that start afterwards.
    static void SetTimeouts(std::chrono::milliseconds connect, std::chrono::milliseconds total);
    // Blocks until no transfer is queued or running, so every outcome is in the main-thread queue,
    // or until `limit` has passed; true when idle. For a harness stepping virtual time: a transfer
    // asked for in one frame then reaches the game in the next, on every run, however slow the
    // worker was.
    static bool WaitIdle(std::chrono::milliseconds limit);
    // Aborts running transfers, fails queued ones ("HTTP client stopped") and joins the workers.
    // Their outcomes still reach the main-thread queue. The next request starts the pool again.
    static void Shutdown();
};

}  // namespace bv

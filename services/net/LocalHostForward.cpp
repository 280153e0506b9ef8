/*
 * Turns a local HTTP request into a server request and blocks the calling thread until the answer,
 * a closed connection or the time limit. A promise carries the reply over from the connection's
 * worker.
 */
#include "services/net/LocalHostForward.h"

#include <future>

#include "engine/HttpClient.h"

namespace bv::services {
namespace {

// Takes "access_token=..." out of the query of `rest`; the token, "" when none.
std::string TakeAccessToken(std::string& rest) {
    size_t query = rest.find('?');
    if (query == std::string::npos)
        return {};
    std::string token, kept;
    size_t at = query + 1;
    // "7/picture?width=64&access_token=abc&height=64" becomes "7/picture?width=64&height=64" and
    // gives "abc". Empty members are dropped, and of several tokens the last wins.
    while (at <= rest.size()) {
        size_t end = std::min(rest.find('&', at), rest.size());
        std::string part = rest.substr(at, end - at);
        if (part.rfind("access_token=", 0) == 0)
            token = part.substr(13);
        else if (!part.empty())
            kept += (kept.empty() ? "" : "&") + part;
        at = end + 1;
    }
    rest = rest.substr(0, query) + (kept.empty() ? "" : "?" + kept);
    return token;
}

}  // namespace

LocalHostForward::LocalHostForward(std::weak_ptr<ServerConnection> connection, std::string prefix,
                                   std::string serverPath) {
    // An empty prefix registers nothing and leaves id_ at 0.
    if (prefix.empty())
        return;
    id_ = HttpClient::RegisterLocalHost(prefix, [connection, prefix,
                                                 serverPath](const LocalHttpRequest& request) {
        auto server = connection.lock();
        if (!server)
            return LocalHttpResponse{503, "The server connection is closed."};
        if (request.method != "GET")
            return LocalHttpResponse{405, "Only GET is served."};
        std::string rest = request.url.substr(prefix.size());
        std::string token = TakeAccessToken(rest);
        auto promise = std::make_shared<std::promise<ServerReply>>();
        auto answer = promise->get_future();
        // Without a token in the address, nullopt lets the connection use its own; an empty string
        // would send none.
        server->Request(
            "GET", serverPath + rest, "", [promise](const ServerReply& reply) { promise->set_value(reply); },
            token.empty() ? std::nullopt : std::optional<std::string>(token));
        // Only the request holds the promise now: a connection that closes with it breaks the
        // promise, and this wait ends at once.
        promise.reset();
        // Holding the connection through the wait would keep it alive, and its closing could not
        // end the wait.
        server.reset();
        // An answer after this limit still finds its promise, held by the request, and is dropped.
        if (answer.wait_for(std::chrono::seconds(30)) != std::future_status::ready)
            return LocalHttpResponse{504, "The server did not answer."};
        ServerReply reply;
        try {
            reply = answer.get();
        } catch (const std::future_error&) {  // the connection closed with the request
            return LocalHttpResponse{503, "The server connection is closed."};
        }
        // Status 0 is no HTTP status, so a failed transfer is reported as 502 with its reason.
        if (reply.status == 0)
            return LocalHttpResponse{502, reply.error};
        return LocalHttpResponse{static_cast<int>(reply.status), std::move(reply.body)};
    });
}

LocalHostForward::~LocalHostForward() {
    HttpClient::UnregisterLocalHost(id_);
}

}  // namespace bv::services

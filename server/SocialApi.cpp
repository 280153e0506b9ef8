/*
 * Routes requests under one path prefix to the social backend and turns its results into HTTP
 * answers. The calling thread only parses: it picks the operation, copies the arguments it needs
 * into a closure, and answers malformed input and unknown operations itself. The closure makes the
 * backend call and builds the response, and the offload function decides where it runs. Whichever
 * way a request goes, it gets its response through the shared exchange.
 */
#include "server/SocialApi.h"

#include <nlohmann/json.hpp>

#include "server/SessionCache.h"

namespace bv::server {

using nlohmann::json;

namespace {

// Names and messages may hold invalid UTF-8, on which a default dump throws; here the bad bytes
// are replaced instead. The indent of -1 keeps the output on one line.
std::string Dump(const json& value) {
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// A missing member and one of another type both read as "", so {"name": 7} is the same as {}. The
// contains test must come first, because indexing a const object with an absent key is undefined.
std::string TextMember(const json& body, const char* key) {
    return body.contains(key) && body[key].is_string() ? body[key].get<std::string>() : std::string();
}

// The decoded query written again as the graph service reads it.
std::string QueryText(const std::map<std::string, std::string>& query) {
    // Keys and values are encoded again so that an "&" or "=" inside a value does not split it.
    // The map yields its keys sorted: width=50 and height=40 become "?height=40&width=50". An
    // empty query gives "", without a "?".
    std::string text;
    for (const auto& [key, value] : query) {
        text += text.empty() ? "?" : "&";
        text += PercentEncode(key) + "=" + PercentEncode(value);
    }
    return text;
}

json AccountJson(const backend::SocialAccount& account) {
    return {{"id", account.id}, {"name", account.name}, {"first_name", account.firstName}};
}

}  // namespace

SocialApi::SocialApi(std::shared_ptr<backend::SocialBackend> social, Offload offload)
    : social_(std::move(social)), offload_(std::move(offload)) {}

// Returns false only for a path outside the prefix, leaving the exchange untouched for another
// handler. True means the request was answered here or handed to the offload function, so the
// caller must not respond as well.
bool SocialApi::Handle(const HttpRequest& request, const std::shared_ptr<Exchange>& exchange) {
    static const std::string kPrefix = "/social/v1/";
    static const std::string kGraph = "graph/";
    if (request.path.rfind(kPrefix, 0) != 0)
        return false;
    const std::string op = request.path.substr(kPrefix.size());
    const std::string token = SessionCache::TokenOf(request);
    // The closures capture this local copy, not the object itself, so the backend stays alive
    // until queued work has run even if this SocialApi is gone.
    auto social = social_;
    std::function<HttpResponse()> work;
    if (op.rfind(kGraph, 0) == 0 && request.method == "GET") {
        std::string path;
        // The path is decoded here because the query arrives already decoded. A failure is
        // answered at once and nothing is queued.
        if (!PercentDecode(op.substr(kGraph.size()), path, false)) {
            exchange->Respond(ErrorResponse(400, "The graph path is malformed"));
            return true;
        }
        std::string pathAndQuery = path + QueryText(request.query);
        // The status, content type and body pass through unchanged, so the graph service's own
        // errors and its pictures reach the client as they are.
        work = [social, pathAndQuery, token] {
            backend::GraphResponse graph = social->Graph(pathAndQuery, token);
            HttpResponse r;
            r.status = graph.status;
            r.contentType = graph.contentType;
            r.body = std::move(graph.body);
            return r;
        };
    } else if (op == "token" && request.method == "GET") {
        work = [social, token] {
            backend::SocialLogin login = social->CheckToken(token);
            if (!login.status.ok)
                return ErrorResponse(401, login.status.message);
            return JsonResponse(Dump({{"user_id", login.userId}, {"expires_at", login.expiresAt}}));
        };
    } else if (request.method == "POST") {
        // An empty body counts as {}. With exceptions off, a parse error gives a discarded value,
        // which is not an object, so broken JSON and valid JSON such as [1] both end in the 400
        // below. This comes before the operation is looked at, so an unknown POST operation with a
        // bad body gets 400, not 404.
        json body = json::parse(request.body.empty() ? "{}" : request.body, nullptr, false);
        if (!body.is_object()) {
            exchange->Respond(ErrorResponse(400, "The body must be a JSON object"));
            return true;
        }
        if (op == "accounts") {
            std::string name = TextMember(body, "name");
            work = [social, name] {
                backend::Status status;
                auto account = social->CreateDeviceAccount(name, &status);
                if (!account)
                    return ErrorResponse(status.unavailable ? 503 : 400, status.message);
                // The account was just stored, so a key that could not be is the store's fault.
                std::string key = social->IssueLoginKey(account->id);
                if (key.empty())
                    return ErrorResponse(503, backend::kStoreUnavailable);
                return JsonResponse(Dump({{"account", AccountJson(*account)}, {"login_key", key}}));
            };
        } else if (op == "login") {
            std::string key = TextMember(body, "login_key");
            // Entries that are not strings are dropped without refusing the login: ["email", 7]
            // asks for "email" alone. A missing or non-array member asks for none.
            std::vector<std::string> permissions;
            if (body.contains("permissions") && body["permissions"].is_array())
                for (const auto& p : body["permissions"])
                    if (p.is_string())
                        permissions.push_back(p.get<std::string>());
            work = [social, key, permissions] {
                backend::SocialLogin login = social->LoginWithKey(key, permissions);
                if (!login.status.ok)
                    return ErrorResponse(login.status.unavailable ? 503 : 401, login.status.message);
                return JsonResponse(Dump({{"access_token", login.accessToken},
                                          {"user_id", login.userId},
                                          {"expires_at", login.expiresAt},
                                          {"permissions", login.permissions}}));
            };
        } else if (op == "requestCandidates") {
            std::string filter = TextMember(body, "filter");
            work = [social, token, filter] {
                backend::Status status;
                auto candidates = social->RequestCandidates(token, filter, &status);
                // The status decides, not the list: a successful search that finds nobody answers
                // {"data":[]}.
                if (!status.ok)
                    return ErrorResponse(status.unavailable ? 503 : 400, status.message);
                json data = json::array();
                for (const auto& c : candidates) {
                    json entry = AccountJson(c);
                    entry["plays"] = c.plays;
                    data.push_back(std::move(entry));
                }
                return JsonResponse(Dump({{"data", data}}));
            };
        } else if (op == "appRequests") {
            backend::AppRequest appRequest{
                TextMember(body, "message"), TextMember(body, "title"), TextMember(body, "data"), {}};
            // As with permissions, anything but a string is skipped, and a missing or non-array
            // "to" leaves the recipient list empty for the backend to judge.
            if (body.contains("to") && body["to"].is_array())
                for (const auto& id : body["to"])
                    if (id.is_string())
                        appRequest.to.push_back(id.get<std::string>());
            work = [social, token, appRequest] {
                backend::AppRequestResult sent = social->SendAppRequest(token, appRequest);
                if (!sent.status.ok)
                    return ErrorResponse(sent.status.unavailable ? 503 : 400, sent.status.message);
                return JsonResponse(Dump({{"request", sent.requestId}, {"to", sent.to}}));
            };
        } else if (op == "friendRequests") {
            std::string to = TextMember(body, "to");
            work = [social, token, to] {
                bool friends = false;
                backend::Status status = social->RequestFriendship(token, to, &friends);
                // An unavailable store is tested first, so it is never reported as a bad token.
                // The 401 is recognised by the message text alone, so this literal must stay equal
                // to the backend's wording; if they differ, a bad token falls through to 400.
                if (!status.ok)
                    return ErrorResponse(status.unavailable                                ? 503
                                         : status.message == "Invalid OAuth access token." ? 401
                                                                                           : 400,
                                         status.message);
                return JsonResponse(Dump({{"friends", friends}}));
            };
        }
    }
    // Reached by an unknown operation and by a known one under the wrong method, such as GET on
    // "login", since no branch set the work.
    if (!work) {
        exchange->Respond(ErrorResponse(404, "No such social operation"));
        return true;
    }
    // The closure shares ownership of the exchange, which keeps it alive until the response is
    // sent, after Handle has returned if the work is queued.
    offload_([exchange, work = std::move(work)] { exchange->Respond(work()); });
    return true;
}

}  // namespace bv::server

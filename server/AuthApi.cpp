/*
 * Answers the authentication requests under one path prefix. Handle checks the request on the
 * calling thread and answers malformed ones at once; otherwise it picks a work function that calls
 * the backend and hands it to offload_, where its result becomes the response. Work that changes
 * or ends a session also drops that token from the shared SessionCache, so the next lookup does
 * not rest on the old entry.
 */
#include "server/AuthApi.h"

#include <nlohmann/json.hpp>

namespace bv::server {

using nlohmann::json;

namespace {

// A session that is unknown or signed out is 401 (the game forgets it); a store that could not be
// asked is 503, so a kept session survives a store outage.
HttpResponse SessionRefused(const backend::AuthResult& result) {
    return ErrorResponse(result.unavailable ? 503 : 401, result.status.message);
}

// A failed result becomes 400 here, so callers that must tell a bad session from a refused
// credential check for that first. The token is included only when a sign-in has just produced
// one.
HttpResponse UserAnswer(const backend::AuthResult& result, bool withToken) {
    if (!result.status.ok)
        return ErrorResponse(400, result.status.message);
    json body = {{"user", SessionCache::UserJson(result.user)}};
    if (withToken)
        body["token"] = result.sessionToken;
    // The replace handler substitutes invalid UTF-8 in user texts; with the default handler dump
    // would throw.
    return JsonResponse(body.dump(-1, ' ', false, json::error_handler_t::replace));
}

}  // namespace

AuthApi::AuthApi(std::shared_ptr<backend::AuthBackend> auth, std::shared_ptr<SessionCache> sessions,
                 Offload offload, std::function<void(const std::string&)> onSignOut)
    : auth_(std::move(auth)),
      sessions_(std::move(sessions)),
      offload_(std::move(offload)),
      onSignOut_(std::move(onSignOut)) {}

bool AuthApi::Handle(const HttpRequest& request, const std::shared_ptr<Exchange>& exchange) {
    static const std::string kPrefix = "/auth/v1/";
    // rfind from position 0 matches only at the start of the path. False leaves the exchange
    // unanswered for the caller to route elsewhere.
    if (request.path.rfind(kPrefix, 0) != 0)
        return false;
    const std::string op = request.path.substr(kPrefix.size());
    const std::string token = SessionCache::TokenOf(request);
    const bool post = request.method == "POST";
    std::optional<backend::Credential> credential;
    if (op == "signInWithCredential" || op == "link") {
        // Parsing without exceptions yields a discarded value for bad JSON, which is not an object
        // and so gets the same 400 as missing fields. This check comes before those of token and
        // method.
        json body = json::parse(request.body, nullptr, false);
        if (!body.is_object() || !body.contains("provider") || !body["provider"].is_string() ||
            !body.contains("token") || !body["token"].is_string()) {
            exchange->Respond(ErrorResponse(400, "The body needs \"provider\" and \"token\" texts"));
            return true;
        }
        credential =
            backend::Credential{body["provider"].get<std::string>(), body["token"].get<std::string>()};
    }
    if ((op == "link" || op == "user" || op == "signOut") && token.empty()) {
        exchange->Respond(ErrorResponse(401, "Sign in first"));
        return true;
    }
    // The work captures these copies instead of this, so it does not depend on the AuthApi still
    // existing when a worker runs it.
    auto auth = auth_;
    auto sessions = sessions_;
    auto onSignOut = onSignOut_;
    std::function<HttpResponse()> work;
    if (op == "signInAnonymously" && post) {
        work = [auth] { return UserAnswer(auth->SignInAnonymously(), true); };
    } else if (op == "signInWithCredential" && post) {
        // The credential is always set here, because this operation and link return early above
        // when the body does not hold one.
        work = [auth, c = *credential] { return UserAnswer(auth->SignInWithCredential(c), true); };
    } else if (op == "link" && post) {
        work = [auth, sessions, token, c = *credential] {
            backend::AuthResult r = auth->LinkWithCredential(token, c);
            // The rules see the new provider at once.
            sessions->Forget(token);
            // A failed link may mean a bad session or a refused credential. Asking for the current
            // user tells them apart: if that fails too the answer is 401 or 503, otherwise it is
            // 400 with the link's own message.
            if (!r.status.ok) {
                backend::AuthResult current = auth->CurrentUser(token);
                if (!current.status.ok)
                    return SessionRefused(current);
            }
            return UserAnswer(r, false);
        };
    } else if (op == "user" && request.method == "GET") {
        work = [auth, token] {
            backend::AuthResult r = auth->CurrentUser(token);
            return r.status.ok ? UserAnswer(r, false) : SessionRefused(r);
        };
    } else if (op == "signOut" && post) {
        work = [auth, sessions, token, onSignOut] {
            backend::Status s = auth->SignOut(token);
            // The cached session is dropped and the callback runs whatever the backend answered;
            // the status only decides the response.
            sessions->Forget(token);
            if (onSignOut)
                onSignOut(token);
            return s.ok ? JsonResponse("{}") : ErrorResponse(401, s.message);
        };
    } else {
        exchange->Respond(ErrorResponse(404, "No such auth operation"));
        return true;
    }
    // The task shares ownership of the exchange, keeping it alive until the worker has responded.
    // True means the request was taken, not that it has been answered yet.
    offload_([exchange, work = std::move(work)] { exchange->Respond(work()); });
    return true;
}

}  // namespace bv::server

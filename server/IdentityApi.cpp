/*
 * Answers the identity routes by turning a request into a job that calls the identity backend.
 * Handle checks the path and body on the caller's thread and answers malformed requests there; a
 * valid one becomes a closure that returns an HttpResponse. The closure runs through offload_, and
 * its result goes to the exchange.
 */
#include "server/IdentityApi.h"

#include <nlohmann/json.hpp>

namespace bv::server {

using backend::IdentityStatusCode;
using nlohmann::json;

namespace {

HttpResponse IdentityRefusal(IdentityStatusCode code, const std::string& message) {
    // Codes not named here fall to 400. The numeric code goes into the body as well, so a client
    // can tell apart refusals that share a status.
    int status = code == IdentityStatusCode::SignInRequired  ? 401
                 : code == IdentityStatusCode::InternalError ? 500
                 : code == IdentityStatusCode::NetworkError  ? 503
                                                             : 400;
    return JsonResponse(json{{"error", message}, {"code", static_cast<int>(code)}}.dump(
                            -1, ' ', false, json::error_handler_t::replace),
                        status);
}

// The grant is included only when withGrant is set, which is the case after creating an account; a
// silent sign-in leaves it out, as the caller sent it.
HttpResponse SignInAnswer(const backend::IdentitySignInResult& result, bool withGrant) {
    if (!result.Ok())
        return IdentityRefusal(result.code, result.message);
    json body = {
        {"account", {{"accountId", result.account.accountId}, {"displayName", result.account.displayName}}},
        {"idToken", result.idToken}};
    if (withGrant)
        body["grant"] = result.grant;
    return JsonResponse(body.dump(-1, ' ', false, json::error_handler_t::replace));
}

// A size of the photo query: 512 when absent, 0 (refused by the provider) when not a number.
int SizeOf(const HttpRequest& request, const std::string& key) {
    auto it = request.query.find(key);
    if (it == request.query.end())
        return 512;
    const std::string& digits = it->second;
    // Four digits at most keep std::stoi in range (9999 is the largest result); "-5", "12a" and ""
    // give 0.
    if (digits.empty() || digits.size() > 4 || digits.find_first_not_of("0123456789") != std::string::npos)
        return 0;
    return std::stoi(digits);
}

std::string TextMember(const json& body, const char* key) {
    return body.contains(key) && body[key].is_string() ? body[key].get<std::string>() : std::string();
}

}  // namespace

IdentityApi::IdentityApi(std::shared_ptr<backend::IdentityBackend> identity, Offload offload)
    : identity_(std::move(identity)), offload_(std::move(offload)) {}

bool IdentityApi::Handle(const HttpRequest& request, const std::shared_ptr<Exchange>& exchange) {
    static const std::string kPrefix = "/identity/v1/";
    static const std::string kPhotos = "photos/";
    if (request.path.rfind(kPrefix, 0) != 0)
        return false;
    const std::string op = request.path.substr(kPrefix.size());
    // Copied so that the job holds the backend itself and does not depend on this object's
    // lifetime.
    auto identity = identity_;
    std::function<HttpResponse()> work;
    if (op.rfind(kPhotos, 0) == 0 && request.method == "GET") {
        std::string account;
        // Decoded after the prefix is cut; '+' stays as it is because this is a path, not a query.
        // "photos/a%2Fb" gives the account "a/b".
        if (!PercentDecode(op.substr(kPhotos.size()), account, false)) {
            exchange->Respond(ErrorResponse(400, "The photo address is malformed"));
            return true;
        }
        int width = SizeOf(request, "width"), height = SizeOf(request, "height");
        work = [identity, account, width, height] {
            std::string png = identity->Photo(account, width, height);
            if (png.empty())
                return ErrorResponse(404, "No such photo");
            HttpResponse r;
            r.contentType = "image/png";
            r.body = std::move(png);
            return r;
        };
    } else if ((op == "accounts" || op == "signIn") && request.method == "POST") {
        // With exceptions off, bad JSON yields a discarded value, which fails is_object and gets
        // the same 400 as a wrong shape.
        json body = json::parse(request.body, nullptr, false);
        if (!body.is_object() || !body.contains("clientId") || !body["clientId"].is_string()) {
            exchange->Respond(ErrorResponse(400, "The body needs a \"clientId\" text"));
            return true;
        }
        std::string clientId = body["clientId"];
        if (op == "accounts") {
            std::string name = TextMember(body, "displayName");
            work = [identity, name, clientId] {
                backend::IdentityAccountResult created = identity->CreateAccount(name);
                if (!created.Ok())
                    return IdentityRefusal(created.code, created.message);
                // The ID signed in here comes straight from CreateAccount, never from the request.
                return SignInAnswer(identity->SignIn(created.account.accountId, clientId), true);
            };
        } else {
            std::string grant = TextMember(body, "grant");
            work = [identity, grant, clientId] {
                return SignInAnswer(identity->SignInSilently(grant, clientId), false);
            };
        }
    } else {
        exchange->Respond(ErrorResponse(404, "No such identity operation"));
        return true;
    }
    offload_([exchange, work = std::move(work)] { exchange->Respond(work()); });
    return true;
}

}  // namespace bv::server

/*
 * Connects the game's social calls to a backend in the same process. SocialSession holds the login
 * state and drives the dialogs, while the lambdas given to it here do the backend and token file
 * work on the worker. Replies handed out by the session carry the results back, and Graph delivers
 * its own. A handler registered with HttpClient also answers addresses under the graph host from
 * the same backend. Tasks capture `this`, so the destructor has to drain the worker before the
 * members go away.
 */
#include "services/social/InProcessSocialService.h"

#include "engine/HttpClient.h"
#include "engine/Log.h"
#include "services/common/Deliver.h"
#include "services/common/SecretFile.h"
#include "services/social/SocialResults.h"

namespace bv::services {
using backend::Status;

namespace {

// Does not look at the login's status; callers test that first.
AccessToken TokenOf(const backend::SocialLogin& login) {
    return {login.accessToken, login.userId, login.expiresAt, login.permissions};
}

// Returns the raw value without percent-decoding, or an empty string when the key is missing. For
// "/1/picture?width=5&access_token=ab" and "access_token" it gives "ab".
std::string QueryParameter(const std::string& url, const std::string& key) {
    size_t query = url.find('?');
    if (query == std::string::npos)
        return {};
    std::string needle = key + "=";
    for (size_t at = query + 1; at < url.size();) {
        size_t end = url.find('&', at);
        std::string part = url.substr(at, end == std::string::npos ? std::string::npos : end - at);
        // The match must be at the start of a part, so "my_access_token=x" is not taken for
        // "access_token".
        if (part.rfind(needle, 0) == 0)
            return part.substr(needle.size());
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    return {};
}

}  // namespace

// `worker_` is declared after `session_` and does not exist yet when these lambdas are made, so
// the session must not call them from its constructor.
InProcessSocialService::InProcessSocialService(std::shared_ptr<backend::SocialBackend> backend,
                                               std::string tokenFile)
    : backend_(std::move(backend)),
      tokenFile_(std::move(tokenFile)),
      session_([this](std::function<void()> work) { worker_.Post(std::move(work)); },
               [this](AccountChooser::NewAccountReply reply) { NewAccount(std::move(reply)); }) {
    const std::string host = backend_->Config().graphHost;
    std::weak_ptr<backend::SocialBackend> weak = backend_;
    // Runs on HttpClient's workers, possibly after this adapter is gone: only the weak handle is held.
    localHost_ = HttpClient::RegisterLocalHost(host, [weak, host](const LocalHttpRequest& request) {
        // The locked handle keeps the backend alive until this request has been answered.
        auto social = weak.lock();
        if (!social)
            return LocalHttpResponse{503,
                                     R"({"error":{"message":"The social network is closed.","code":2}})"};
        if (request.method != "GET")
            return LocalHttpResponse{405, R"({"error":{"message":"Only GET is served.","code":100}})"};
        std::string token = QueryParameter(request.url, "access_token");
        // Cuts off the host and leaves the path and query, the same form that Graph takes from the
        // game.
        backend::GraphResponse response = social->Graph(request.url.substr(host.size()), token);
        return LocalHttpResponse{response.status, std::move(response.body)};
    });
}

// The local host goes first, so new requests stop reaching the backend; then queued tasks finish
// while the members they use still exist.
InProcessSocialService::~InProcessSocialService() {
    HttpClient::UnregisterLocalHost(localHost_);
    worker_.WaitIdle();
}

void InProcessSocialService::Init(std::function<void()> onInitComplete) {
    // The capture is evaluated on the calling thread, so the session is entered there and the
    // worker gets only the wrapped reply.
    worker_.Post([this, kept = session_.Init(std::move(onInitComplete))] {
        std::string token = SecretFile::Read(tokenFile_);
        // No stored token means no earlier login: initialisation still completes, logged out.
        if (token.empty())
            return kept(std::nullopt);
        backend::SocialLogin login = backend_->CheckToken(token);
        if (!login.status.ok)
            return kept(std::nullopt);
        kept(AccessToken{login.accessToken, login.userId, login.expiresAt, {}});
    });
}

void InProcessSocialService::ActivateApp() {
    Log::Info("Social network: app activated");
}

// Checks the stored token with the backend again and does not rely on what the session remembers.
void InProcessSocialService::GetLoginStatus(LoginCallback done) {
    worker_.Post([this, kept = session_.LoginStatus(std::move(done))] {
        std::string token = SecretFile::Read(tokenFile_);
        if (token.empty())
            return kept(std::nullopt);
        backend::SocialLogin login = backend_->CheckToken(token);
        if (!login.status.ok) {
            // A rejected token is removed so that later starts do not check it again.
            SecretFile::Remove(tokenFile_);
            return kept(std::nullopt);
        }
        kept(TokenOf(login));
    });
}

// Gives the session two steps: one lists the accounts for the chooser, the other logs in with the
// account picked. The session runs them and passes the outcome to `done`.
void InProcessSocialService::LogInWithReadPermissions(const std::vector<std::string>& permissions,
                                                      LoginCallback done) {
    session_.LogIn(
        [backend = backend_, userId = session_.Token() ? session_.Token()->userId : ""] {
            AccountChooser::Listing listing;
            for (const backend::SocialAccount& account : backend->DeviceAccounts())
                listing.Add({account.id, account.name}, account.id == userId);
            return listing;
        },
        [this, permissions](const std::string& accountId, SocialSession::LoginReply reply) {
            worker_.Post([this, accountId, permissions, reply = std::move(reply)] {
                backend::SocialLogin login = backend_->Login(accountId, permissions);
                if (!login.status.ok)
                    return reply(FailedSocialResult<LoginResult>(login.status.message));
                // A failed write does not fail the login: the player is logged in for this run,
                // but the next start will not find this token.
                if (!SecretFile::Write(tokenFile_, login.accessToken))
                    Log::Error("The social network login could not be kept for the next start");
                reply(LoggedInResult(TokenOf(login)));
            });
        },
        std::move(done));
}

// Passes an empty name and leaves the naming to the backend. The reply carries either the new
// account with no error text, or no account and the backend's message.
void InProcessSocialService::NewAccount(AccountChooser::NewAccountReply reply) {
    worker_.Post([this, reply = std::move(reply)] {
        Status status;
        auto account = backend_->CreateDeviceAccount("", &status);
        if (account)
            reply(AccountEntry{account->id, account->name}, "");
        else
            reply(std::nullopt, status.message);
    });
}

void InProcessSocialService::Graph(const std::string& query, SocialCallback done) {
    // The token is copied when the call is made, so a logout while the task is queued does not
    // change this request. The lambda is mutable because `done` is moved out of it.
    worker_.Post([this, query, token = session_.TokenString(), done = std::move(done)]() mutable {
        backend::GraphResponse response = backend_->Graph(query, token);
        Deliver(std::move(done), GraphResult(response.status, response.body));
    });
}

// Supplies the two backend steps of a request: finding candidates for the dialog, then sending to
// those chosen. The session passes the token into both, so the worker does not read it from the
// session.
void InProcessSocialService::AppRequest(const AppRequestParams& params, SocialCallback done) {
    session_.AppRequest(
        params,
        [this](const std::string& token, const std::string& filter, SocialSession::CandidatesReply reply) {
            worker_.Post([this, token, filter, reply = std::move(reply)] {
                Status status;
                // The status goes along with the candidates, so the session can tell a failed
                // lookup from an empty list.
                auto candidates = backend_->RequestCandidates(token, filter, &status);
                reply(std::move(candidates), status);
            });
        },
        [this](const AppRequestParams& params, const std::string& token, const std::vector<std::string>& to,
               SocialSession::SocialReply reply) {
            worker_.Post([this, params, token, to, reply = std::move(reply)] {
                backend::AppRequestResult sent =
                    backend_->SendAppRequest(token, {params.message, params.title, params.data, to});
                // Success reports the request ID and recipients that the backend returned, not the
                // list the dialog asked for.
                reply(sent.status.ok ? AppRequestSent(sent.requestId, sent.to)
                                     : FailedSocialResult<SocialResult>(sent.status.message));
            });
        },
        std::move(done));
}

// The session is logged out at once on the calling thread. The file is removed on the worker,
// which also does its reads and writes, so a login task queued earlier cannot write its token
// after the removal.
void InProcessSocialService::LogOut() {
    session_.LogOut();
    worker_.Post([this] { SecretFile::Remove(tokenFile_); });
}

}  // namespace bv::services

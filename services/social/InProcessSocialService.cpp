#include "services/social/InProcessSocialService.h"

#include <algorithm>
#include <chrono>

#include "engine/Engine.h"
#include "engine/HttpClient.h"
#include "engine/Log.h"
#include "engine/MainThreadQueue.h"
#include "services/common/Deliver.h"
#include "services/common/SecretFile.h"
#include "services/social/SocialResults.h"

namespace bv::services {
using backend::Status;

namespace {

int64_t NowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

LoginResult LoggedIn(const backend::SocialLogin& login) {
    return LoggedInResult(AccessToken{login.accessToken, login.userId, login.expiresAt, login.permissions});
}

std::string QueryParameter(const std::string& url, const std::string& key) {
    size_t query = url.find('?');
    if (query == std::string::npos)
        return {};
    std::string needle = key + "=";
    for (size_t at = query + 1; at < url.size();) {
        size_t end = url.find('&', at);
        std::string part = url.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (part.rfind(needle, 0) == 0)
            return part.substr(needle.size());
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    return {};
}

}  // namespace

InProcessSocialService::InProcessSocialService(std::shared_ptr<backend::SocialBackend> backend,
                                               std::string tokenFile)
    : backend_(std::move(backend)),
      tokenFile_(std::move(tokenFile)),
      state_(std::make_shared<State>()),
      chooser_(
          "Social", "Log in to continue to Brainvoy",
          [this](std::function<void()> work) { worker_.Post(std::move(work)); },
          [this](AccountChooser::NewAccountReply reply) { NewAccount(std::move(reply)); }) {
    const std::string host = backend_->Config().graphHost;
    std::weak_ptr<backend::SocialBackend> weak = backend_;
    // Runs on HttpClient's workers, possibly after this adapter is gone: only the weak handle is held.
    localHost_ = HttpClient::RegisterLocalHost(host, [weak, host](const LocalHttpRequest& request) {
        auto social = weak.lock();
        if (!social)
            return LocalHttpResponse{503,
                                     R"({"error":{"message":"The social network is closed.","code":2}})"};
        if (request.method != "GET")
            return LocalHttpResponse{405, R"({"error":{"message":"Only GET is served.","code":100}})"};
        std::string token = QueryParameter(request.url, "access_token");
        backend::GraphResponse response = social->Graph(request.url.substr(host.size()), token);
        return LocalHttpResponse{response.status, std::move(response.body)};
    });
}

InProcessSocialService::~InProcessSocialService() {
    HttpClient::UnregisterLocalHost(localHost_);
    worker_.WaitIdle();
    auto state = std::move(state_);
    if (AppRequestDialog* dialog = state->requestDialog.Get(); dialog && Engine::HasCurrent())
        Engine::Current().Destroy(*dialog->GetNode());
}

void InProcessSocialService::Init(std::function<void()> onInitComplete) {
    std::weak_ptr<State> weak = state_;
    worker_.Post([this, weak, onInitComplete = std::move(onInitComplete)] {
        std::string kept = SecretFile::Read(tokenFile_);
        backend::SocialLogin login;
        login.status = Status::Error("No login is kept on this device.");
        if (!kept.empty())
            login = backend_->CheckToken(kept);
        MainThreadQueue::Instance().Post([weak, login, onInitComplete] {
            auto state = weak.lock();
            if (!state)
                return;
            state->initialized = true;
            if (login.status.ok && !state->token)
                state->token = AccessToken{login.accessToken, login.userId, login.expiresAt, {}};
            if (onInitComplete)
                onInitComplete();
        });
    });
}

void InProcessSocialService::ActivateApp() {
    Log::Info("Social network: app activated");
}

bool InProcessSocialService::IsLoggedIn() const {
    return state_->token && state_->token->expirationTime > NowSeconds();
}

void InProcessSocialService::GetLoginStatus(LoginCallback done) {
    std::weak_ptr<State> weak = state_;
    worker_.Post([this, weak, done = std::move(done)]() mutable {
        std::string kept = SecretFile::Read(tokenFile_);
        backend::SocialLogin login;
        if (kept.empty()) {
            login.status = Status::Error("No login is kept on this device.");
        } else if (login = backend_->CheckToken(kept); !login.status.ok) {
            SecretFile::Remove(tokenFile_);
        }
        MainThreadQueue::Instance().Post([weak, login, done = std::move(done)] {
            auto state = weak.lock();
            if (!state)
                return;
            LoginResult result;
            if (login.status.ok) {
                result = LoggedIn(login);
                state->token = result.accessToken;
            } else {
                // Not an error: nobody is logged in on this device, so the caller asks interactively.
                result.failed = true;
                result.rawResult = "{}";
            }
            if (done)
                done(result);
        });
    });
}

void InProcessSocialService::LogInWithReadPermissions(const std::vector<std::string>& permissions,
                                                      LoginCallback done) {
    chooser_.Open(
        [backend = backend_, userId = state_->token ? state_->token->userId : ""] {
            AccountChooser::Listing listing;
            for (const backend::SocialAccount& account : backend->DeviceAccounts())
                listing.Add({account.id, account.name}, account.id == userId);
            return listing;
        },
        [this, permissions, done](const AccountChoice& choice) {
            if (choice.kind != AccountChoice::Kind::Continued)
                return Deliver(done, ChooserLoginResult(choice));
            Login(choice.account.id, permissions, done);
        });
}

void InProcessSocialService::Login(const std::string& accountId, const std::vector<std::string>& permissions,
                                   LoginCallback done) {
    std::weak_ptr<State> weak = state_;
    worker_.Post([this, weak, accountId, permissions, done = std::move(done)]() mutable {
        backend::SocialLogin login = backend_->Login(accountId, permissions);
        if (login.status.ok && !SecretFile::Write(tokenFile_, login.accessToken))
            Log::Error("The social network login could not be kept for the next start");
        MainThreadQueue::Instance().Post([weak, login, done = std::move(done)] {
            auto state = weak.lock();
            if (!state)
                return;
            LoginResult result =
                login.status.ok ? LoggedIn(login) : FailedSocialResult<LoginResult>(login.status.message);
            if (login.status.ok)
                state->token = result.accessToken;
            if (done)
                done(result);
        });
    });
}

void InProcessSocialService::NewAccount(AccountChooser::NewAccountReply reply) {
    worker_.Post([this, reply = std::move(reply)] {
        std::string error;
        auto account = backend_->CreateDeviceAccount("", &error);
        if (account)
            reply(AccountEntry{account->id, account->name}, "");
        else
            reply(std::nullopt, error);
    });
}

void InProcessSocialService::Graph(const std::string& query, SocialCallback done) {
    std::string token = state_->token ? state_->token->tokenString : "";
    worker_.Post([this, query, token, done = std::move(done)]() mutable {
        backend::GraphResponse response = backend_->Graph(query, token);
        Deliver(std::move(done), GraphResult(response.status, response.body));
    });
}

void InProcessSocialService::AppRequest(const AppRequestParams& params, SocialCallback done) {
    if (!IsLoggedIn()) {
        Deliver(std::move(done), FailedSocialResult<SocialResult>("The user is not logged in."));
        return;
    }
    if (state_->requestDialog || !Engine::HasCurrent()) {
        Deliver(std::move(done), FailedSocialResult<SocialResult>(state_->requestDialog
                                                                      ? "An app request is already open."
                                                                      : "There is no screen to show it on."));
        return;
    }
    std::string token = state_->token->tokenString;
    std::weak_ptr<State> weak = state_;
    worker_.Post([this, weak, params, token, done = std::move(done)]() mutable {
        Status status;
        std::string filter = params.filters.empty() || !params.to.empty() ? "" : params.filters.front();
        auto candidates = backend_->RequestCandidates(token, filter, &status);
        std::erase_if(candidates, [&params](const backend::SocialAccount& account) {
            auto listed = [&account](const std::vector<std::string>& ids) {
                return std::find(ids.begin(), ids.end(), account.id) != ids.end();
            };
            return listed(params.excludeIds) || (!params.to.empty() && !listed(params.to));
        });
        MainThreadQueue::Instance().Post([this, weak, params, token, status, candidates,
                                          done = std::move(done)]() mutable {
            auto state = weak.lock();
            if (!state)
                return;
            if (!status.ok || !Engine::HasCurrent() || state->requestDialog) {
                Deliver(std::move(done), FailedSocialResult<SocialResult>(
                                             status.ok ? "The dialog could not open." : status.message));
                return;
            }
            AppRequestDialogSpec design;
            design.title = params.title;
            design.message = params.message;
            design.candidates = candidates;
            design.chosen = params.to;
            design.maxRecipients = params.maxRecipients.value_or(0);
            auto shared = std::make_shared<SocialCallback>(std::move(done));
            design.onCancel = [weak, shared] {
                if (auto state = weak.lock()) {
                    state->requestDialog.Reset();
                    Deliver(std::move(*shared), CancelledSocialResult<SocialResult>());
                }
            };
            design.onSend = [this, weak, shared, params, token](const std::vector<std::string>& to) {
                auto state = weak.lock();
                if (!state)
                    return;
                state->requestDialog.Reset();
                worker_.Post([this, params, token, to, shared] {
                    backend::AppRequestResult sent =
                        backend_->SendAppRequest(token, {params.message, params.title, params.data, to});
                    Deliver(std::move(*shared), sent.status.ok
                                                    ? AppRequestSent(sent.requestId, sent.to)
                                                    : FailedSocialResult<SocialResult>(sent.status.message));
                });
            };
            state->requestDialog = AppRequestDialog::Show(std::move(design));
        });
    });
}

void InProcessSocialService::LogOut() {
    state_->token.reset();
    worker_.Post([this] { SecretFile::Remove(tokenFile_); });
}

}  // namespace bv::services

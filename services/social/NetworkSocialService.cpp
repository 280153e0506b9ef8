#include "services/social/NetworkSocialService.h"

#include <algorithm>
#include <chrono>

#include <nlohmann/json.hpp>

#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/MainThreadQueue.h"
#include "engine/Settings.h"
#include "services/common/AccountBook.h"
#include "services/common/Deliver.h"
#include "services/social/SocialResults.h"

namespace bv::services {

using nlohmann::json;

namespace {

int64_t NowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

json Body(const ServerReply& reply) {
    json body = json::parse(reply.body, nullptr, false);
    return body.is_object() ? body : json::object();
}

}  // namespace

NetworkSocialService::NetworkSocialService(std::shared_ptr<ServerConnection> connection, std::string bookFile)
    : connection_(std::move(connection)),
      bookFile_(std::move(bookFile)),
      state_(std::make_shared<State>()),
      graph_(connection_, Settings::SocialGraphHost.Get(), "/social/v1/graph/"),
      chooser_(
          "Social", "Log in to continue to Brainvoy",
          [connection = connection_.get()](std::function<void()> work) { connection->Post(std::move(work)); },
          [this](AccountChooser::NewAccountReply reply) { NewAccount(std::move(reply)); }) {}

NetworkSocialService::~NetworkSocialService() {
    auto state = std::move(state_);
    if (AppRequestDialog* dialog = state->requestDialog.Get(); dialog && Engine::HasCurrent())
        Engine::Current().Destroy(*dialog->GetNode());
}

void NetworkSocialService::CheckKeptToken(std::function<void(std::optional<AccessToken>)> done) {
    ServerConnection* connection = connection_.get();
    std::string file = bookFile_;
    connection->Post([connection, file, done = std::move(done)] {
        AccountBook book = AccountBook::Read(file);
        if (book.token.empty())
            return done(std::nullopt);
        std::string token = book.token;
        connection->Request(
            "GET", "/social/v1/token", "",
            [file, token, done](const ServerReply& reply) {
                json body = Body(reply);
                if (reply.Ok() && body.contains("user_id") && body["user_id"].is_string())
                    return done(
                        AccessToken{token, body["user_id"], body.value("expires_at", int64_t{0}), {}});
                if (reply.status == 401 || reply.status == 400) {
                    AccountBook book = AccountBook::Read(file);
                    book.token.clear();
                    book.Write(file);
                } else {
                    Log::Error("The social network login could not be checked: " + reply.error);
                }
                done(std::nullopt);
            },
            token);
    });
}

void NetworkSocialService::Init(std::function<void()> onInitComplete) {
    std::weak_ptr<State> weak = state_;
    CheckKeptToken([weak, onInitComplete](std::optional<AccessToken> token) {
        MainThreadQueue::Instance().Post([weak, token, onInitComplete] {
            auto state = weak.lock();
            if (!state)
                return;
            state->initialized = true;
            if (token && !state->token)
                state->token = token;
            if (onInitComplete)
                onInitComplete();
        });
    });
}

void NetworkSocialService::ActivateApp() {
    Log::Info("Social network: app activated");
}

bool NetworkSocialService::IsLoggedIn() const {
    return state_->token && state_->token->expirationTime > NowSeconds();
}

void NetworkSocialService::GetLoginStatus(LoginCallback done) {
    std::weak_ptr<State> weak = state_;
    CheckKeptToken([weak, done](std::optional<AccessToken> token) {
        MainThreadQueue::Instance().Post([weak, token, done] {
            auto state = weak.lock();
            if (!state)
                return;
            LoginResult result;
            if (token) {
                result = LoggedInResult(*token);
                state->token = token;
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

void NetworkSocialService::LogInWithReadPermissions(const std::vector<std::string>& permissions,
                                                    LoginCallback done) {
    chooser_.Open([file = bookFile_] { return AccountChooser::OfBook(AccountBook::Read(file)); },
                  [this, permissions, done](const AccountChoice& choice) {
                      if (choice.kind != AccountChoice::Kind::Continued)
                          return Deliver(done, ChooserLoginResult(choice));
                      Login(choice.account.id, permissions, done);
                  });
}

void NetworkSocialService::Login(const std::string& accountId, const std::vector<std::string>& permissions,
                                 LoginCallback done) {
    std::weak_ptr<State> weak = state_;
    ServerConnection* connection = connection_.get();
    std::string file = bookFile_;
    connection->Post([connection, weak, file, accountId, permissions, done = std::move(done)]() mutable {
        AccountBook book = AccountBook::Read(file);
        const AccountBook::Account* account = book.Find(accountId);
        auto finish = [weak, done](LoginResult result) {
            MainThreadQueue::Instance().Post([weak, result, done] {
                auto state = weak.lock();
                if (!state)
                    return;
                if (result.accessToken)
                    state->token = result.accessToken;
                if (done)
                    done(result);
            });
        };
        if (!account)
            return finish(FailedSocialResult<LoginResult>("No such account."));
        json body = {{"login_key", account->secret}, {"permissions", permissions}};
        connection->Request(
            "POST", "/social/v1/login", body.dump(), [file, accountId, finish](const ServerReply& reply) {
                json answer = Body(reply);
                if (!reply.Ok() || !answer.contains("access_token") || !answer["access_token"].is_string())
                    return finish(FailedSocialResult<LoginResult>(
                        reply.Ok() ? "The server sent a malformed login" : reply.error));
                AccessToken token{answer["access_token"],
                                  answer.value("user_id", ""),
                                  answer.value("expires_at", int64_t{0}),
                                  {}};
                Log::Redact(token.tokenString);
                if (answer.contains("permissions") && answer["permissions"].is_array())
                    for (const auto& p : answer["permissions"])
                        if (p.is_string())
                            token.permissions.push_back(p.get<std::string>());
                AccountBook book = AccountBook::Read(file);
                book.current = accountId;
                book.token = token.tokenString;
                if (!book.Write(file))
                    Log::Error("The social network login could not be kept for the next start");
                finish(LoggedInResult(token));
            });
    });
}

void NetworkSocialService::NewAccount(AccountChooser::NewAccountReply reply) {
    connection_->Request(
        "POST", "/social/v1/accounts", "{}",
        [file = bookFile_, reply = std::move(reply)](const ServerReply& answer) {
            json body = Body(answer);
            if (!answer.Ok() || !body.contains("account") || !body["account"].is_object() ||
                !body.contains("login_key") || !body["login_key"].is_string() ||
                body["account"].value("id", "").empty())
                return reply(std::nullopt,
                             answer.error.empty() ? "The server sent a malformed account" : answer.error);
            AccountBook::Account account{body["account"].value("id", ""), body["account"].value("name", ""),
                                         body["login_key"]};
            Log::Redact(account.secret);
            AccountBook book = AccountBook::Read(file);
            book.Put(account);
            if (!book.Write(file))
                Log::Error("The new account could not be kept on this device");
            reply(AccountEntry{account.id, account.name}, "");
        });
}

void NetworkSocialService::Graph(const std::string& query, SocialCallback done) {
    std::string token = state_->token ? state_->token->tokenString : "";
    std::string path = query;
    while (!path.empty() && path.front() == '/')
        path.erase(0, 1);
    connection_->Request(
        "GET", "/social/v1/graph/" + path, "",
        [done](const ServerReply& reply) {
            if (reply.status == 0)
                return Deliver(done, FailedSocialResult<SocialResult>(reply.error));
            Deliver(done, GraphResult(static_cast<int>(reply.status), reply.body));
        },
        token);
}

void NetworkSocialService::AppRequest(const AppRequestParams& params, SocialCallback done) {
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
    std::string filter = params.filters.empty() || !params.to.empty() ? "" : params.filters.front();
    std::weak_ptr<State> weak = state_;
    connection_->Request(
        "POST", "/social/v1/requestCandidates", json{{"filter", filter}}.dump(),
        [this, weak, params, token, done](const ServerReply& reply) {
            json answer = Body(reply);
            std::vector<backend::SocialAccount> candidates;
            if (answer.contains("data") && answer["data"].is_array())
                for (const auto& c : answer["data"])
                    if (c.is_object() && c.contains("id") && c["id"].is_string())
                        candidates.push_back({c["id"], c.value("name", ""), c.value("first_name", ""),
                                              c.value("plays", true)});
            std::erase_if(candidates, [&params](const backend::SocialAccount& account) {
                auto listed = [&account](const std::vector<std::string>& ids) {
                    return std::find(ids.begin(), ids.end(), account.id) != ids.end();
                };
                return listed(params.excludeIds) || (!params.to.empty() && !listed(params.to));
            });
            std::string error = reply.Ok() ? "" : reply.error;
            MainThreadQueue::Instance().Post([this, weak, params, token, candidates, error, done]() mutable {
                auto state = weak.lock();
                if (!state)
                    return;
                if (!error.empty() || !Engine::HasCurrent() || state->requestDialog)
                    return Deliver(done, FailedSocialResult<SocialResult>(
                                             error.empty() ? "The dialog could not open." : error));
                ShowRequestDialog(params, token, std::move(candidates), std::move(done));
            });
        },
        token);
}

void NetworkSocialService::ShowRequestDialog(const AppRequestParams& params, const std::string& token,
                                             std::vector<backend::SocialAccount> candidates,
                                             SocialCallback done) {
    std::weak_ptr<State> weak = state_;
    AppRequestDialogSpec design;
    design.title = params.title;
    design.message = params.message;
    design.candidates = std::move(candidates);
    design.chosen = params.to;
    design.maxRecipients = params.maxRecipients.value_or(0);
    auto shared = std::make_shared<SocialCallback>(std::move(done));
    design.onCancel = [weak, shared] {
        if (auto state = weak.lock()) {
            state->requestDialog.Reset();
            Deliver(std::move(*shared), CancelledSocialResult<SocialResult>());
        }
    };
    ServerConnection* connection = connection_.get();
    design.onSend = [connection, weak, shared, params, token](const std::vector<std::string>& to) {
        auto state = weak.lock();
        if (!state)
            return;
        state->requestDialog.Reset();
        json body = {{"message", params.message}, {"title", params.title}, {"data", params.data}, {"to", to}};
        connection->Request(
            "POST", "/social/v1/appRequests", body.dump(),
            [shared](const ServerReply& reply) {
                json answer = Body(reply);
                if (!reply.Ok() || !answer.contains("request") || !answer["request"].is_string())
                    return Deliver(std::move(*shared),
                                   FailedSocialResult<SocialResult>(
                                       reply.Ok() ? "The server sent a malformed answer" : reply.error));
                std::vector<std::string> sentTo;
                if (answer.contains("to") && answer["to"].is_array())
                    for (const auto& id : answer["to"])
                        if (id.is_string())
                            sentTo.push_back(id.get<std::string>());
                Deliver(std::move(*shared), AppRequestSent(answer["request"], sentTo));
            },
            token);
    };
    state_->requestDialog = AppRequestDialog::Show(std::move(design));
}

void NetworkSocialService::LogOut() {
    state_->token.reset();
    std::string file = bookFile_;
    connection_->Post([file] {
        AccountBook book = AccountBook::Read(file);
        book.token.clear();
        book.current.clear();
        book.Write(file);
    });
}

}  // namespace bv::services

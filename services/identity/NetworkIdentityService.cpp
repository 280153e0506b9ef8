#include "services/identity/NetworkIdentityService.h"

#include <nlohmann/json.hpp>

#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/MainThreadQueue.h"
#include "services/common/AccountBook.h"
#include "services/identity/InProcessIdentityService.h"

namespace bv::services {

using nlohmann::json;

namespace {

IdentityOutcome Failure(IdentityStatusCode code, std::string message) {
    IdentityOutcome outcome;
    outcome.statusCode = code;
    outcome.message = std::move(message);
    return outcome;
}

// The server's sign-in answer as an outcome; `account` and `grant` are filled on success.
IdentityOutcome FromReply(const ServerReply& reply, bool withToken, std::string* grant = nullptr) {
    if (reply.status == 0)
        return Failure(IdentityStatusCode::NetworkError, reply.error);
    json body = json::parse(reply.body, nullptr, false);
    if (!reply.Ok()) {
        int code = body.is_object() && body.contains("code") && body["code"].is_number_integer()
                       ? body["code"].get<int>()
                       : static_cast<int>(IdentityStatusCode::InternalError);
        return Failure(static_cast<IdentityStatusCode>(code), reply.error);
    }
    if (!body.is_object() || !body.contains("account") || !body["account"].is_object() ||
        !body.contains("idToken") || !body["idToken"].is_string())
        return Failure(IdentityStatusCode::InternalError, "The server sent a malformed sign-in");
    const json& account = body["account"];
    IdentityOutcome outcome;
    outcome.kind = IdentityOutcome::Kind::Success;
    outcome.userId = account.value("accountId", "");
    outcome.displayName = account.value("displayName", "");
    std::string idToken = body["idToken"].get<std::string>();
    Log::Redact(idToken);
    if (withToken)
        outcome.idToken = idToken;
    if (grant) {
        *grant = body.value("grant", "");
        Log::Redact(*grant);
    }
    if (outcome.userId.empty() || (grant && grant->empty()))
        return Failure(IdentityStatusCode::InternalError, "The server sent a malformed sign-in");
    return outcome;
}

void Deliver(IdentityCallback done, IdentityOutcome outcome) {
    MainThreadQueue::Instance().Post([done = std::move(done), outcome = std::move(outcome)] {
        if (done)
            done(outcome);
    });
}

// On the connection's worker: signs in with the grant of `accountId` in the book.
void SignInWithBook(ServerConnection* connection, const std::string& file, const std::string& accountId,
                    bool silent, const IdentityConfiguration& configuration, IdentityCallback done) {
    AccountBook book = AccountBook::Read(file);
    const AccountBook::Account* account = book.Find(accountId);
    if (!account) {
        Deliver(std::move(done), silent ? Failure(IdentityStatusCode::SignInRequired,
                                                  "No account has signed in on this device.")
                                        : Failure(IdentityStatusCode::InvalidAccount, "No such account."));
        return;
    }
    json body = {{"grant", account->secret}, {"clientId", configuration.webClientId}};
    connection->Request("POST", "/identity/v1/signIn", body.dump(),
                        [file, accountId, configuration, done](const ServerReply& reply) {
                            IdentityOutcome outcome = FromReply(reply, configuration.requestIdToken);
                            AccountBook book = AccountBook::Read(file);
                            if (outcome.Succeeded()) {
                                book.current = accountId;
                                if (!book.Write(file))
                                    Log::Error("The sign-in could not be kept for a silent sign-in");
                            } else if (outcome.statusCode == IdentityStatusCode::SignInRequired) {
                                // The server no longer knows the grant: the account can't be reached.
                                book.Remove(accountId);
                                book.Write(file);
                            }
                            Deliver(done, outcome);
                        });
}

}  // namespace

NetworkIdentityService::NetworkIdentityService(std::shared_ptr<ServerConnection> connection,
                                               std::string bookFile)
    : connection_(std::move(connection)),
      bookFile_(std::move(bookFile)),
      state_(std::make_shared<State>()),
      photos_(connection_, IdentitySettings::PhotoHost.Get(), "/identity/v1/photos/") {}

NetworkIdentityService::~NetworkIdentityService() {
    if (AccountDialog* dialog = state_->dialog.Get()) {
        state_->dialog.Reset();
        if (Engine::HasCurrent())
            Engine::Current().Destroy(*dialog->GetNode());
    }
    state_.reset();
}

void NetworkIdentityService::Configure(const IdentityConfiguration& configuration) {
    state_->configuration = configuration;
}

void NetworkIdentityService::SignIn(IdentityCallback done) {
    if (state_->signingIn) {
        Deliver(std::move(done),
                Failure(IdentityStatusCode::SignInInProgress, "A sign-in is already in progress."));
        return;
    }
    if (!Engine::HasCurrent()) {
        Deliver(std::move(done),
                Failure(IdentityStatusCode::InternalError, "There is no screen to sign in on."));
        return;
    }
    state_->signingIn = true;
    std::weak_ptr<State> weak = state_;
    std::string file = bookFile_;
    connection_->Post([this, weak, file, done = std::move(done)]() mutable {
        // `this` is used only on the main thread, once the state shows the service still lives.
        AccountBook book = AccountBook::Read(file);
        MainThreadQueue::Instance().Post([this, weak, book, done = std::move(done)]() mutable {
            auto state = weak.lock();
            if (!state)
                return;
            if (!Engine::HasCurrent()) {
                state->signingIn = false;
                Deliver(std::move(done),
                        Failure(IdentityStatusCode::InternalError, "There is no screen to sign in on."));
                return;
            }
            AccountDialogSpec design;
            design.prefix = "Identity";
            design.title = "Choose an account";
            for (size_t i = 0; i < book.accounts.size(); ++i) {
                design.accounts.push_back({book.accounts[i].id, book.accounts[i].name});
                if (book.accounts[i].id == book.current)
                    design.selected = static_cast<int>(i);
            }
            if (design.selected < 0 && !book.accounts.empty())
                design.selected = static_cast<int>(book.accounts.size()) - 1;
            design.onNewAccount = [this, weak] {
                if (weak.lock())
                    NewAccount();
            };
            auto shared = std::make_shared<IdentityCallback>(std::move(done));
            design.onContinue = [this, weak, shared](const AccountEntry& entry) {
                auto state = weak.lock();
                if (!state)
                    return;
                state->dialog.Reset();
                IdentityCallback finish = [weak, shared](const IdentityOutcome& outcome) {
                    if (auto state = weak.lock()) {
                        state->signingIn = false;
                        if (*shared)
                            (*shared)(outcome);
                    }
                };
                ServerConnection* connection = connection_.get();
                connection->Post(
                    [connection, file = bookFile_, id = entry.id, configuration = state->configuration,
                     finish] { SignInWithBook(connection, file, id, false, configuration, finish); });
            };
            design.onCancel = [weak, shared] {
                auto state = weak.lock();
                if (!state)
                    return;
                state->dialog.Reset();
                state->signingIn = false;
                IdentityOutcome canceled;
                canceled.kind = IdentityOutcome::Kind::Canceled;
                canceled.statusCode = IdentityStatusCode::Canceled;
                canceled.message = "The sign-in was canceled.";
                Deliver(std::move(*shared), canceled);
            };
            state->dialog = AccountDialog::Show(std::move(design));
        });
    });
}

void NetworkIdentityService::NewAccount() {
    std::weak_ptr<State> weak = state_;
    std::string file = bookFile_;
    json body = {{"displayName", IdentitySettings::NewAccountName.Get()},
                 {"clientId", state_->configuration.webClientId}};
    connection_->Request("POST", "/identity/v1/accounts", body.dump(),
                         [weak, file](const ServerReply& reply) {
                             std::string grant;
                             IdentityOutcome created = FromReply(reply, false, &grant);
                             if (created.Succeeded()) {
                                 AccountBook book = AccountBook::Read(file);
                                 book.Put({created.userId, created.displayName, grant});
                                 if (!book.Write(file))
                                     Log::Error("The new account could not be kept on this device");
                             }
                             MainThreadQueue::Instance().Post([weak, created] {
                                 auto state = weak.lock();
                                 AccountDialog* dialog = state ? state->dialog.Get() : nullptr;
                                 if (!dialog)
                                     return;
                                 if (created.Succeeded())
                                     dialog->AddAccount({created.userId, created.displayName});
                                 else
                                     dialog->ShowMessage(created.message);
                             });
                         });
}

void NetworkIdentityService::SignInSilently(IdentityCallback done) {
    ServerConnection* connection = connection_.get();
    connection->Post([connection, file = bookFile_, configuration = state_->configuration,
                      done = std::move(done)]() mutable {
        AccountBook book = AccountBook::Read(file);
        SignInWithBook(connection, file, book.current, true, configuration, std::move(done));
    });
}

void NetworkIdentityService::SignOut() {
    std::string file = bookFile_;
    connection_->Post([file] {
        AccountBook book = AccountBook::Read(file);
        book.current.clear();
        if (!book.Write(file))
            Log::Error("The identity sign-out could not be stored");
    });
}

}  // namespace bv::services

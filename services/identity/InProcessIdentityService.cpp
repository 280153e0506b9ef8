#include "services/identity/InProcessIdentityService.h"

#include <algorithm>

#include "engine/Engine.h"
#include "engine/HttpClient.h"
#include "engine/Log.h"
#include "engine/MainThreadQueue.h"
#include "services/common/SecretFile.h"

namespace bv::services {
namespace {

IdentityOutcome FromBackend(const backend::IdentitySignInResult& result, bool withToken) {
    IdentityOutcome outcome;
    if (!result.Ok()) {
        outcome.kind = IdentityOutcome::Kind::Failed;
        outcome.statusCode = result.code;
        outcome.message = result.message;
        return outcome;
    }
    outcome.kind = IdentityOutcome::Kind::Success;
    outcome.displayName = result.account.displayName;
    outcome.userId = result.account.accountId;
    if (withToken)
        outcome.idToken = result.idToken;
    return outcome;
}

IdentityOutcome Failure(IdentityStatusCode code, std::string message) {
    IdentityOutcome outcome;
    outcome.statusCode = code;
    outcome.message = std::move(message);
    return outcome;
}

// A size of a photo address's query ("width=128"): 512 when absent, 0 (refused) when not 1..1024.
int SizeParameter(const std::string& rest, const std::string& key) {
    size_t query = rest.find('?');
    if (query == std::string::npos)
        return 512;
    const std::string needle = key + "=";
    for (size_t at = query + 1; at < rest.size();) {
        size_t end = std::min(rest.find('&', at), rest.size());
        if (rest.compare(at, needle.size(), needle) == 0) {
            std::string digits = rest.substr(at + needle.size(), end - at - needle.size());
            if (digits.empty() || digits.size() > 4 ||
                !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
                return 0;
            int value = std::stoi(digits);
            return value >= 1 && value <= 1024 ? value : 0;
        }
        at = end + 1;
    }
    return 512;
}

void Deliver(IdentityCallback done, IdentityOutcome outcome) {
    MainThreadQueue::Instance().Post([done = std::move(done), outcome = std::move(outcome)] {
        if (done)
            done(outcome);
    });
}

}  // namespace

InProcessIdentityService::InProcessIdentityService(std::shared_ptr<backend::IdentityBackend> backend,
                                                   std::string grantFile)
    : backend_(std::move(backend)), grantFile_(std::move(grantFile)), state_(std::make_shared<State>()) {
    const std::string host = backend_->Photos().photoHost;
    if (host.empty())
        return;
    std::weak_ptr<backend::IdentityBackend> weak = backend_;
    // Runs on HttpClient's workers, possibly after this adapter is gone: only the weak handle is held.
    photoHost_ = HttpClient::RegisterLocalHost(host, [weak, host](const LocalHttpRequest& request) {
        auto identity = weak.lock();
        if (!identity)
            return LocalHttpResponse{503, "The identity provider is closed."};
        std::string rest = request.url.substr(host.size());
        std::string account = rest.substr(0, rest.find('?'));
        int width = SizeParameter(rest, "width"), height = SizeParameter(rest, "height");
        std::string png = request.method == "GET" ? identity->Photo(account, width, height) : "";
        if (png.empty())
            return LocalHttpResponse{404, "No such photo."};
        return LocalHttpResponse{200, std::move(png)};
    });
}

InProcessIdentityService::~InProcessIdentityService() {
    HttpClient::UnregisterLocalHost(photoHost_);
    worker_.WaitIdle();
    if (AccountDialog* dialog = state_->dialog.Get()) {
        state_->signingIn = false;
        state_->dialog.Reset();
        if (Engine::HasCurrent())
            Engine::Current().Destroy(*dialog->GetNode());
    }
    state_.reset();
}

void InProcessIdentityService::Configure(const IdentityConfiguration& configuration) {
    state_->configuration = configuration;
}

void InProcessIdentityService::SignIn(IdentityCallback done) {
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
    worker_.Post([this, weak, done = std::move(done)]() mutable {
        auto accounts = backend_->ListAccounts();
        MainThreadQueue::Instance().Post([this, weak, accounts, done = std::move(done)]() mutable {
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
            int64_t latest = 0;
            for (size_t i = 0; i < accounts.size(); ++i) {
                design.accounts.push_back({accounts[i].accountId, accounts[i].displayName});
                if (accounts[i].lastSignInAt > latest)
                    latest = accounts[i].lastSignInAt, design.selected = static_cast<int>(i);
            }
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
                Choose({entry.id, entry.name, 0}, std::move(*shared));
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

void InProcessIdentityService::Choose(const backend::IdentityAccount& account, IdentityCallback done) {
    std::weak_ptr<State> weak = state_;
    IdentityConfiguration configuration = state_->configuration;
    worker_.Post([this, weak, account, configuration, done = std::move(done)]() mutable {
        backend::IdentitySignInResult result = backend_->SignIn(account.accountId, configuration.webClientId);
        if (result.Ok()) {
            // The earlier grant of this device is replaced; revoking it keeps one live grant per device.
            backend_->RevokeGrant(SecretFile::Read(grantFile_));
            if (!SecretFile::Write(grantFile_, result.grant))
                Log::Error("The sign-in could not be kept for a silent sign-in");
        }
        IdentityOutcome outcome = FromBackend(result, configuration.requestIdToken);
        MainThreadQueue::Instance().Post([weak, outcome, done = std::move(done)] {
            auto state = weak.lock();
            if (!state)
                return;
            state->signingIn = false;
            if (done)
                done(outcome);
        });
    });
}

void InProcessIdentityService::NewAccount() {
    std::weak_ptr<State> weak = state_;
    std::string name = IdentitySettings::NewAccountName.Get();
    worker_.Post([this, weak, name] {
        backend::IdentityAccountResult result = backend_->CreateAccount(name);
        MainThreadQueue::Instance().Post([weak, result] {
            auto state = weak.lock();
            AccountDialog* dialog = state ? state->dialog.Get() : nullptr;
            if (!dialog)
                return;
            if (result.Ok())
                dialog->AddAccount({result.account.accountId, result.account.displayName});
            else
                dialog->ShowMessage(result.message);
        });
    });
}

void InProcessIdentityService::SignInSilently(IdentityCallback done) {
    IdentityConfiguration configuration = state_->configuration;
    worker_.Post([this, configuration, done = std::move(done)]() mutable {
        std::string grant = SecretFile::Read(grantFile_);
        backend::IdentitySignInResult result = backend_->SignInSilently(grant, configuration.webClientId);
        if (!grant.empty() && result.code == IdentityStatusCode::SignInRequired)
            SecretFile::Remove(grantFile_);  // revoked or from another provider's store: useless now
        Deliver(std::move(done), FromBackend(result, configuration.requestIdToken));
    });
}

void InProcessIdentityService::SignOut() {
    worker_.Post([this] {
        std::string grant = SecretFile::Read(grantFile_);
        if (!backend_->RevokeGrant(grant).ok)
            Log::Error("The identity sign-out could not be stored");
        SecretFile::Remove(grantFile_);
    });
}

}  // namespace bv::services

#include "services/auth/InProcessAuthService.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "engine/Log.h"
#include "engine/MainThreadQueue.h"
#include "services/common/SecretFile.h"

namespace bv::services {
namespace {}  // namespace

void InProcessAuthService::State::NotifyChanged() {
    // A listener may add or remove listeners; run over a copy.
    auto copy = listeners;
    for (auto& [id, listener] : copy)
        if (listeners.count(id))
            listener();
}

InProcessAuthService::InProcessAuthService(std::shared_ptr<backend::AuthBackend> backend,
                                           std::string sessionFile)
    : backend_(std::move(backend)), sessionFile_(std::move(sessionFile)), state_(std::make_shared<State>()) {
    std::weak_ptr<State> weak = state_;
    worker_.Post([this, weak] {
        std::string token = SecretFile::Read(sessionFile_);
        if (token.empty())
            return;
        backend::AuthResult result = backend_->CurrentUser(token);
        if (!result.status.ok) {
            Log::Info("The stored session was not accepted: " + result.status.message);
            ::unlink(sessionFile_.c_str());
            return;
        }
        workerSession_ = token;
        MainThreadQueue::Instance().Post([weak, user = result.user] {
            auto state = weak.lock();
            if (!state || state->user || state->generation != 0)
                return;
            state->user = user;
            state->NotifyChanged();
        });
    });
}

InProcessAuthService::~InProcessAuthService() {
    worker_.WaitIdle();
}

void InProcessAuthService::CheckDependencies(std::function<void(int status)> done) {
    int status = backend_ ? 0 : 1;
    // Through the worker, behind the restore of the kept session: the answer comes after the
    // restored user (if any) is current.
    worker_.Post([done = std::move(done), status]() mutable {
        MainThreadQueue::Instance().Post([done = std::move(done), status] {
            if (done)
                done(status);
        });
    });
}

std::optional<AuthUser> InProcessAuthService::CurrentUser() const {
    return state_->user;
}

void InProcessAuthService::Run(BackendCall call, bool signIn, AuthCallback done) {
    std::weak_ptr<State> weak = state_;
    int generation = state_->generation;
    worker_.Post([this, weak, generation, call = std::move(call), signIn, done = std::move(done)] {
        backend::AuthResult result = call(*backend_, workerSession_);
        if (result.status.ok && signIn) {
            // The previous session of this device ends with the new sign-in.
            if (!workerSession_.empty())
                backend_->SignOut(workerSession_);
            workerSession_ = result.sessionToken;
            if (!SecretFile::Write(sessionFile_, workerSession_))
                Log::Error("The sign-in could not be kept for the next start");
        }
        MainThreadQueue::Instance().Post([weak, generation, signIn, result, done] {
            auto state = weak.lock();
            if (!state)
                return;
            if (state->generation != generation) {
                if (done)
                    done(std::nullopt, AuthError{"The operation was canceled by a sign-out.", true});
                return;
            }
            if (!result.status.ok) {
                if (done)
                    done(std::nullopt, AuthError{result.status.message, false});
                return;
            }
            if (!signIn && (!state->user || state->user->uid != result.user.uid)) {
                // Linked to a user who is no longer the current one: nothing to update here.
                if (done)
                    done(result.user, std::nullopt);
                return;
            }
            bool changed = signIn && (!state->user || state->user->uid != result.user.uid);
            state->user = result.user;
            if (changed)
                state->NotifyChanged();
            if (done)
                done(result.user, std::nullopt);
        });
    });
}

void InProcessAuthService::SignInAnonymously(AuthCallback done) {
    Run([](backend::AuthBackend& b, const std::string&) { return b.SignInAnonymously(); }, true,
        std::move(done));
}

void InProcessAuthService::SignInWithCredential(const Credential& credential, AuthCallback done) {
    Run([credential](backend::AuthBackend& b,
                     const std::string&) { return b.SignInWithCredential(credential); },
        true, std::move(done));
}

void InProcessAuthService::LinkWithCredential(const Credential& credential, AuthCallback done) {
    Run([credential](backend::AuthBackend& b,
                     const std::string& session) { return b.LinkWithCredential(session, credential); },
        false, std::move(done));
}

void InProcessAuthService::SignOut() {
    ++state_->generation;
    bool hadUser = state_->user.has_value();
    state_->user.reset();
    worker_.Post([this] {
        if (!workerSession_.empty())
            backend_->SignOut(workerSession_);
        workerSession_.clear();
        ::unlink(sessionFile_.c_str());
    });
    if (hadUser) {
        std::weak_ptr<State> weak = state_;
        MainThreadQueue::Instance().Post([weak] {
            if (auto state = weak.lock())
                state->NotifyChanged();
        });
    }
}

int InProcessAuthService::AddStateChangedListener(std::function<void()> listener) {
    int id = state_->nextListenerId++;
    state_->listeners.emplace(id, std::move(listener));
    return id;
}

void InProcessAuthService::RemoveStateChangedListener(int id) {
    state_->listeners.erase(id);
}

}  // namespace bv::services

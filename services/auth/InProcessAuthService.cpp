/*
 * Runs each backend call as a job on one worker and passes its result to a callback from state_,
 * which takes it to the main thread. Sign-ins and links share the path through Run. The token in
 * workerSession_ is read and written only inside jobs, so the order in which jobs are posted
 * decides which session a call sees.
 */
#include "services/auth/InProcessAuthService.h"

#include <unistd.h>

#include "engine/Log.h"
#include "services/common/Deliver.h"
#include "services/common/SecretFile.h"

namespace bv::services {

InProcessAuthService::InProcessAuthService(std::shared_ptr<backend::AuthBackend> backend,
                                           std::string sessionFile)
    : backend_(std::move(backend)), sessionFile_(std::move(sessionFile)) {
    worker_.Post([this, restore = state_.Restore()] {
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
        restore(result.user);
    });
}

InProcessAuthService::~InProcessAuthService() {
    // The jobs capture this and use its members, so they must have ended before those members are
    // destroyed.
    worker_.WaitIdle();
}

void InProcessAuthService::CheckDependencies(std::function<void(int status)> done) {
    int status = backend_ ? 0 : 1;
    // Through the worker, behind the restore of the kept session: the answer comes after the
    // restored user (if any) is current.
    worker_.Post([done = std::move(done), status]() mutable { Deliver(std::move(done), status); });
}

void InProcessAuthService::Run(BackendCall call, bool signIn, AuthCallback done) {
    // Expect is evaluated here, on the caller's thread, so a SignOut made while the job still
    // waits in the queue cancels the answer.
    worker_.Post([this, call = std::move(call), signIn, answer = state_.Expect(signIn, std::move(done))] {
        backend::AuthResult result = call(*backend_, workerSession_);
        // Only a sign-in brings a new token; a link leaves the session and its file as they are.
        // The old session is ended before its token is overwritten, and a failed file write does
        // not fail the sign-in.
        if (result.status.ok && signIn) {
            // The previous session of this device ends with the new sign-in.
            if (!workerSession_.empty())
                backend_->SignOut(workerSession_);
            workerSession_ = result.sessionToken;
            if (!SecretFile::Write(sessionFile_, workerSession_))
                Log::Error("The sign-in could not be kept for the next start");
        }
        if (result.status.ok)
            answer(result.user, "");
        else
            answer(std::nullopt, result.status.message);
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
    // Nothing is checked here when nobody is signed in: the session is then an empty string and
    // the backend's status becomes the answer.
    Run([credential](backend::AuthBackend& b,
                     const std::string& session) { return b.LinkWithCredential(session, credential); },
        false, std::move(done));
}

void InProcessAuthService::SignOut() {
    state_.SignOut();
    // Runs behind a sign-in already posted. That one may still store its token, and this job then
    // ends its session and removes the file.
    worker_.Post([this] {
        if (!workerSession_.empty())
            backend_->SignOut(workerSession_);
        workerSession_.clear();
        ::unlink(sessionFile_.c_str());
    });
}

}  // namespace bv::services

#pragma once
// AuthService over the backend in this process. Backend calls run on a worker thread (they write
// to disk); results come back through MainThreadQueue. The session token of the signed-in user is
// kept in sessionFile (mode 0600, written atomically) so the user is restored at the next start:
// the constructor starts that restore, and when it succeeds the state-changed listeners run.
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "backend/auth/AuthBackend.h"
#include "services/auth/AuthService.h"
#include "services/auth/AuthState.h"
#include "services/common/SerialWorker.h"

namespace bv::services {

class InProcessAuthService : public AuthService {
  public:
    InProcessAuthService(std::shared_ptr<backend::AuthBackend> backend, std::string sessionFile);
    ~InProcessAuthService() override;  // finishes the backend calls under way; their results are dropped

    void CheckDependencies(std::function<void(int status)> done) override;
    std::optional<AuthUser> CurrentUser() const override { return state_.User(); }
    void SignInAnonymously(AuthCallback done) override;
    void SignInWithCredential(const Credential& credential, AuthCallback done) override;
    void LinkWithCredential(const Credential& credential, AuthCallback done) override;
    void SignOut() override;
    int AddStateChangedListener(std::function<void()> listener) override {
        return state_.AddListener(std::move(listener));
    }
    void RemoveStateChangedListener(int id) override { state_.RemoveListener(id); }

    // Blocks until the worker has run everything asked of it so far (tests, shutdown).
    void WaitIdle() { worker_.WaitIdle(); }

  private:
    using BackendCall = std::function<backend::AuthResult(backend::AuthBackend&, const std::string& session)>;
    void Run(BackendCall call, bool signIn, AuthCallback done);

    std::shared_ptr<backend::AuthBackend> backend_;
    std::string sessionFile_;
    AuthState state_;
    std::string workerSession_;  // worker thread only
    SerialWorker worker_;        // last: joined first
};

}  // namespace bv::services

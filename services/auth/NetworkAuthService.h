#pragma once
// AuthService over brainvoy-server's sign-in API (server/AuthApi.h), behaving as the embedded one:
// the session token of the signed-in user is kept in sessionFile (mode 0600) and restored at the
// next start, and it is handed to the connection so every database request and stream carries it.
// A restore that the server refuses removes the file; one that finds no server keeps it for the
// next start. CheckDependencies answers once the restore has ended either way. A sign-out holds
// even when the service is destroyed right after it.
// Main thread only; the network work runs on the connection's worker.
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "services/auth/AuthService.h"
#include "services/auth/AuthState.h"
#include "services/net/ServerConnection.h"

namespace bv::services {

class NetworkAuthService : public AuthService {
  public:
    NetworkAuthService(std::shared_ptr<ServerConnection> connection, std::string sessionFile);
    ~NetworkAuthService() override;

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

    // {"uid", "displayName", ...} as the server writes a user; nullopt when it is not one.
    static std::optional<AuthUser> ParseUser(const std::string& json);

  private:
    // Worker-side: the restore's progress and who waits for it.
    struct Worker {
        bool restoring = true;
        std::vector<std::function<void()>> afterRestore;
    };
    void Call(const std::string& op, std::string body, bool signIn, AuthCallback done);

    std::shared_ptr<ServerConnection> connection_;
    std::string sessionFile_;
    AuthState state_;
    std::shared_ptr<Worker> worker_;
    bool signedOut_ = false;  // a sign-out was posted to the worker
};

}  // namespace bv::services

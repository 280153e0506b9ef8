#pragma once
// SocialService over the embedded social network in this process.
//
// LogInWithReadPermissions shows the network's own account chooser (AccountDialog with prefix
// "Social": SocialDialog, SocialAccount0.., SocialNewAccount, SocialContinue, SocialCancel); a new
// account is named "Player N". AppRequest shows AppRequestDialog. Cancel, or a dialog destroyed
// another way, gives a cancelled result.
//
// The access token of the last login is kept in tokenFile (mode 0600); Init and GetLoginStatus
// read it back and check it with the network. LogOut forgets it.
//
// Pictures: while this adapter lives, HttpClient answers every address under the network's graph
// host (SocialConfig::graphHost) from the network in this process, so the game downloads
// graphHost + ID + "/picture?width=512&height=512" with HttpClient::GetPicture and no network.
// (Graph GETs through HttpClient work as well, with the token as the "access_token" parameter.)
//
// Backend calls run on a worker thread; results come back through MainThreadQueue. Main thread only.
#include <memory>
#include <string>

#include "backend/social/SocialBackend.h"
#include "services/common/SerialWorker.h"
#include "services/social/SocialService.h"
#include "services/social/SocialSession.h"

namespace bv::services {

class InProcessSocialService : public SocialService {
  public:
    InProcessSocialService(std::shared_ptr<backend::SocialBackend> backend, std::string tokenFile);
    ~InProcessSocialService() override;  // open dialogs close; their results are dropped

    bool IsInitialized() const override { return session_.Initialized(); }
    void Init(std::function<void()> onInitComplete) override;
    void ActivateApp() override;
    bool IsLoggedIn() const override { return session_.LoggedIn(); }
    std::optional<AccessToken> CurrentAccessToken() const override { return session_.Token(); }
    void GetLoginStatus(LoginCallback done) override;
    void LogInWithReadPermissions(const std::vector<std::string>& permissions, LoginCallback done) override;
    void Graph(const std::string& query, SocialCallback done) override;
    void AppRequest(const AppRequestParams& params, SocialCallback done) override;
    void LogOut() override;

    // Blocks until the worker has run everything asked of it so far (tests, shutdown).
    void WaitIdle() { worker_.WaitIdle(); }

  private:
    void NewAccount(AccountChooser::NewAccountReply reply);

    std::shared_ptr<backend::SocialBackend> backend_;
    std::string tokenFile_;
    int localHost_ = 0;
    SocialSession session_;
    SerialWorker worker_;  // last: joined first
};

}  // namespace bv::services

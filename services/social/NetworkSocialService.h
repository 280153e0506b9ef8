#pragma once
// SocialService over brainvoy-server's social network (server/SocialApi.h), behaving as the
// embedded one: the same login chooser (AccountDialog with prefix "Social": SocialDialog,
// SocialAccount0.., SocialNewAccount, SocialContinue, SocialCancel), the same app request dialog,
// the same results. The network's friendships are the server's, so friends on other devices are
// listed, and their pictures come from it.
//
// The chooser lists the accounts of this device's AccountBook (bookFile): "New account" creates one
// on the server ("Player N") and keeps its login key; Continue logs in with it. The access token of
// the last login is kept in the book; Init and GetLoginStatus check it with the server (a token it
// refuses is forgotten; with no answer it is kept for the next try). LogOut forgets the token, the
// accounts stay. Graph requests and app requests carry the token as the bearer.
//
// Pictures: while this adapter lives, the addresses under the "social.graph_host" setting are
// answered from the server's graph service (LocalHostForward).
// The network work and the book's file run on the connection's worker; results come back through
// MainThreadQueue. Main thread only.
#include <memory>
#include <string>

#include "services/net/LocalHostForward.h"
#include "services/net/ServerConnection.h"
#include "services/social/SocialService.h"
#include "services/social/SocialSession.h"

namespace bv::services {

class NetworkSocialService : public SocialService {
  public:
    NetworkSocialService(std::shared_ptr<ServerConnection> connection, std::string bookFile);
    ~NetworkSocialService() override = default;  // open dialogs close; their results are dropped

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

  private:
    // On the worker: the kept token as the server sees it (a token it refuses is forgotten).
    void CheckKeptToken(SocialSession::KeptToken done);
    void Login(const std::string& accountId, const std::vector<std::string>& permissions,
               SocialSession::LoginReply reply);
    void NewAccount(AccountChooser::NewAccountReply reply);

    std::shared_ptr<ServerConnection> connection_;
    std::string bookFile_;
    LocalHostForward graph_;
    SocialSession session_;
};

}  // namespace bv::services

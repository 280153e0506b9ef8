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

#include "services/common/AccountChooser.h"
#include "services/net/LocalHostForward.h"
#include "services/net/ServerConnection.h"
#include "services/social/AppRequestDialog.h"
#include "services/social/SocialService.h"

namespace bv::services {

class NetworkSocialService : public SocialService {
  public:
    NetworkSocialService(std::shared_ptr<ServerConnection> connection, std::string bookFile);
    ~NetworkSocialService() override;  // open dialogs close; their results are dropped

    bool IsInitialized() const override { return state_->initialized; }
    void Init(std::function<void()> onInitComplete) override;
    void ActivateApp() override;
    bool IsLoggedIn() const override;
    std::optional<AccessToken> CurrentAccessToken() const override { return state_->token; }
    void GetLoginStatus(LoginCallback done) override;
    void LogInWithReadPermissions(const std::vector<std::string>& permissions, LoginCallback done) override;
    void Graph(const std::string& query, SocialCallback done) override;
    void AppRequest(const AppRequestParams& params, SocialCallback done) override;
    void LogOut() override;

  private:
    struct State {
        bool initialized = false;
        std::optional<AccessToken> token;
        Ref<AppRequestDialog> requestDialog;
    };
    // On the worker: the kept token as the server sees it (nullopt when none is kept or the server
    // refuses it).
    void CheckKeptToken(std::function<void(std::optional<AccessToken>)> done);
    void Login(const std::string& accountId, const std::vector<std::string>& permissions, LoginCallback done);
    void NewAccount(AccountChooser::NewAccountReply reply);
    void ShowRequestDialog(const AppRequestParams& params, const std::string& token,
                           std::vector<backend::SocialAccount> candidates, SocialCallback done);

    std::shared_ptr<ServerConnection> connection_;
    std::string bookFile_;
    std::shared_ptr<State> state_;
    LocalHostForward graph_;
    AccountChooser chooser_;
};

}  // namespace bv::services

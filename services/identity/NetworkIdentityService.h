#pragma once
// IdentityService over brainvoy-server's identity provider (server/IdentityApi.h), behaving as the
// embedded one: the same account chooser (AccountDialog with prefix "Identity": IdentityDialog,
// IdentityAccount0.., IdentityNewAccount, IdentityContinue, IdentityCancel), the same outcomes.
//
// The chooser lists the accounts of this device's AccountBook (bookFile): "New account" creates one
// on the server (named by the "identity.new_account_name" setting, or "Player N") and keeps its
// grant; Continue signs in with the chosen account's grant. The silent sign-in uses the account
// signed in last; SignOut forgets which one that was (the accounts stay in the chooser). A grant the
// server no longer knows drops its account from the book. No answer from the server fails with
// NetworkError.
//
// Photos: while this adapter lives, the addresses under the "identity.photo_host" setting are
// answered from the server's photos (LocalHostForward).
// The network work and the book's file run on the connection's worker; results come back through
// MainThreadQueue. Main thread only.
#include <memory>
#include <string>

#include "services/common/AccountChooser.h"
#include "services/identity/IdentityService.h"
#include "services/net/LocalHostForward.h"
#include "services/net/ServerConnection.h"

namespace bv::services {

class NetworkIdentityService : public IdentityService {
  public:
    // Destroying it closes an open chooser; that sign-in's result is dropped.
    NetworkIdentityService(std::shared_ptr<ServerConnection> connection, std::string bookFile);

    void Configure(const IdentityConfiguration& configuration) override;
    void SignIn(IdentityCallback done) override;
    void SignInSilently(IdentityCallback done) override;
    void SignOut() override;

  private:
    void NewAccount(AccountChooser::NewAccountReply reply);

    std::shared_ptr<ServerConnection> connection_;
    std::string bookFile_;
    IdentityConfiguration configuration_;
    LocalHostForward photos_;
    AccountChooser chooser_;
};

}  // namespace bv::services

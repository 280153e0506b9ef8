#pragma once
// IdentityService over the embedded identity provider in this process.
//
// SignIn shows the provider's own account chooser (AccountDialog with prefix "Identity": node
// names IdentityDialog, IdentityAccount0.., IdentityNewAccount, IdentityContinue, IdentityCancel)
// on top of the current engine's screen; the account signed in last is chosen at first. "New
// account" creates an account named by the "identity.new_account_name" setting, or "Player N"
// when that is empty. Cancel (or the dialog being destroyed) ends the sign-in as Canceled.
// Only one interactive sign-in at a time: another fails with SignInInProgress.
//
// Photos: while this adapter lives, HttpClient answers every address under the backend's photo
// host (IdentityPhotos::photoHost + account ID, "?width=W&height=H" optional, 512 by default) with
// the account's painted photo, with no network.
//
// The grant of the last interactive sign-in is kept in grantFile (mode 0600) for the silent
// sign-in; SignOut revokes and removes it. Backend calls run on a worker thread; results come back
// through MainThreadQueue. Main thread only.
#include <memory>
#include <string>

#include "backend/identity/IdentityBackend.h"
#include "engine/Settings.h"
#include "services/common/AccountChooser.h"
#include "services/common/SerialWorker.h"
#include "services/identity/IdentityService.h"

namespace bv::services {

struct IdentitySettings {
    // The name a new account of the embedded provider gets; empty: "Player N".
    static inline Setting<std::string> NewAccountName{"identity.new_account_name", ""};
    // Where the embedded provider's account photos are served (the account ID follows).
    static inline Setting<std::string> PhotoHost{"identity.photo_host", "https://photos.brainvoy.local/"};
};

class InProcessIdentityService : public IdentityService {
  public:
    InProcessIdentityService(std::shared_ptr<backend::IdentityBackend> backend, std::string grantFile);
    ~InProcessIdentityService() override;  // an open chooser closes; its sign-in's result is dropped

    void Configure(const IdentityConfiguration& configuration) override;
    void SignIn(IdentityCallback done) override;
    void SignInSilently(IdentityCallback done) override;
    void SignOut() override;

    // Blocks until the worker has run everything asked of it so far (tests, shutdown).
    void WaitIdle() { worker_.WaitIdle(); }

  private:
    void Choose(const std::string& accountId, IdentityCallback done);
    void NewAccount(AccountChooser::NewAccountReply reply);

    std::shared_ptr<backend::IdentityBackend> backend_;
    std::string grantFile_;
    IdentityConfiguration configuration_;
    int photoHost_ = 0;
    AccountChooser chooser_;
    SerialWorker worker_;  // last: joined first
};

}  // namespace bv::services

#pragma once
// What a social network client keeps on the main thread, the same for every adapter: the access
// token held, the login chooser (AccountDialog with prefix "Social") and the app request dialog
// (AppRequestDialog), by the rules of SocialService.h. The adapter gives only its transport: how
// the kept token is checked, how accounts are listed, made and logged in with, how an app
// request's candidates are read and the request sent.
//
// The replies handed to the transport may be called on any thread; what they bring reaches the
// game on the main thread, and nothing of a login or a token check reaches it once the session is
// gone. Main thread only, except those replies.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backend/common/Status.h"
#include "backend/social/SocialTypes.h"
#include "services/common/AccountChooser.h"
#include "services/social/SocialService.h"

namespace bv::services {

class SocialSession {
  public:
    // `post` runs work on the adapter's worker; `newAccount` makes an account for the chooser.
    SocialSession(AccountChooser::Post post,
                  std::function<void(AccountChooser::NewAccountReply reply)> newAccount);
    ~SocialSession();  // an open app request dialog closes; its result is dropped
    SocialSession(const SocialSession&) = delete;
    SocialSession& operator=(const SocialSession&) = delete;

    bool Initialized() const;
    // A token is held and has not expired.
    bool LoggedIn() const;
    const std::optional<AccessToken>& Token() const;
    std::string TokenString() const;  // empty when no token is held

    // The kept token as the network sees it: nullopt when none is kept or the network refuses it.
    using KeptToken = std::function<void(std::optional<AccessToken> token)>;
    // At start: the session is initialized, holding the kept token unless a login came first, and
    // then onInitComplete runs.
    KeptToken Init(std::function<void()> onInitComplete);
    // A quick status check: a login with the kept token (held), or failed with no error.
    KeptToken LoginStatus(LoginCallback done);

    using LoginReply = std::function<void(LoginResult result)>;
    // The chooser lists what `read` gives on the worker; a Continue calls `login` with the account
    // chosen, whose result (its token held on success) goes to `done`. A chooser not continued
    // gives `done` a cancel, or a refusal when another login is open or there is no screen.
    void LogIn(std::function<AccountChooser::Listing()> read,
               std::function<void(const std::string& accountId, LoginReply reply)> login, LoginCallback done);
    void LogOut();  // the token is forgotten

    using CandidatesReply =
        std::function<void(std::vector<backend::SocialAccount> candidates, backend::Status status)>;
    using SocialReply = std::function<void(SocialResult result)>;
    // Reads the recipients the token may ask (`filter`: "", "app_users" or "app_non_users").
    using ReadCandidates =
        std::function<void(const std::string& token, const std::string& filter, CandidatesReply reply)>;
    // Sends the request to the recipients chosen.
    using SendRequest = std::function<void(const AppRequestParams& params, const std::string& token,
                                           const std::vector<std::string>& to, SocialReply reply)>;
    // One app request dialog at a time, only when logged in and with a screen: it lists the
    // candidates read (without params.excludeIds, and only params.to when that is given); Send
    // sends, Cancel or a dialog destroyed another way gives a cancel.
    void AppRequest(const AppRequestParams& params, ReadCandidates read, SendRequest send,
                    SocialCallback done);

  private:
    struct Inner;
    LoginReply Logged(LoginCallback done);

    std::shared_ptr<Inner> inner_;
    AccountChooser chooser_;
};

}  // namespace bv::services

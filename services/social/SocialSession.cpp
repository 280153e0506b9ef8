/*
 * Holds the login state and runs the chooser and app request dialog, leaving the network to
 * functions the adapter passes in. Replies given to the adapter may be called on any thread: they
 * post to the main thread queue and touch the state only there. They hold the state weakly, so a
 * reply that arrives after the session is destroyed finds nothing to update. An app request goes
 * through a check, the reading of candidates, the dialog and the sending, with the conditions
 * checked again after the reading.
 */
#include "services/social/SocialSession.h"

#include <algorithm>
#include <chrono>

#include "engine/Engine.h"
#include "engine/MainThreadQueue.h"
#include "services/common/Deliver.h"
#include "services/social/AppRequestDialog.h"
#include "services/social/SocialResults.h"

namespace bv::services {
namespace {

// In seconds since 1970, the unit of AccessToken::expirationTime, so the two can be compared
// directly.
int64_t NowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

bool Listed(const std::vector<std::string>& ids, const std::string& id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

}  // namespace

// The state lives apart from the session in a shared_ptr, so callbacks can hold a weak_ptr to it
// and notice that the session is gone.
struct SocialSession::Inner {
    bool initialized = false;
    std::optional<AccessToken> token;
    Ref<AppRequestDialog> requestDialog;

    static void Show(const std::shared_ptr<Inner>& inner, const AppRequestParams& params,
                     const std::string& token, std::vector<backend::SocialAccount> candidates,
                     SendRequest send, SocialCallback done);
};

SocialSession::SocialSession(AccountChooser::Post post,
                             std::function<void(AccountChooser::NewAccountReply reply)> newAccount)
    : inner_(std::make_shared<Inner>()),
      chooser_("Social", "Log in to continue to Brainvoy", std::move(post), std::move(newAccount)) {}

// The local pointer keeps the state alive until the open dialog has been dealt with. Without a
// running engine there is no scene to remove the dialog from.
SocialSession::~SocialSession() {
    auto inner = std::move(inner_);
    if (AppRequestDialog* dialog = inner->requestDialog.Get(); dialog && Engine::HasCurrent())
        Engine::Current().Destroy(*dialog->GetNode());
}

bool SocialSession::Initialized() const {
    return inner_->initialized;
}

bool SocialSession::LoggedIn() const {
    // The comparison is strict: a token that expires at 1000 is no longer good at 1000, and one
    // with expiry 0 never counts. It is still returned by Token() and TokenString(), which do not
    // look at the expiry.
    return inner_->token && inner_->token->expirationTime > NowSeconds();
}

const std::optional<AccessToken>& SocialSession::Token() const {
    return inner_->token;
}

std::string SocialSession::TokenString() const {
    return inner_->token ? inner_->token->tokenString : "";
}

SocialSession::KeptToken SocialSession::Init(std::function<void()> onInitComplete) {
    return [weak = std::weak_ptr<Inner>(inner_), onInitComplete](std::optional<AccessToken> token) {
        MainThreadQueue::Instance().Post([weak, token = std::move(token), onInitComplete] {
            auto inner = weak.lock();
            if (!inner)
                return;
            inner->initialized = true;
            // A login may finish while the kept token is being checked. Its token is newer, so the
            // kept one must not replace it.
            if (token && !inner->token)
                inner->token = token;
            if (onInitComplete)
                onInitComplete();
        });
    };
}

// Unlike Init, a good kept token replaces the one held. A failed check leaves the held token as it
// was.
SocialSession::KeptToken SocialSession::LoginStatus(LoginCallback done) {
    return [weak = std::weak_ptr<Inner>(inner_), done](std::optional<AccessToken> token) {
        MainThreadQueue::Instance().Post([weak, token = std::move(token), done] {
            auto inner = weak.lock();
            if (!inner)
                return;
            LoginResult result;
            if (token) {
                result = LoggedInResult(*token);
                inner->token = token;
            } else {
                // Not an error: nobody is logged in on this device, so the caller asks interactively.
                result.failed = true;
                result.rawResult = "{}";
            }
            if (done)
                done(result);
        });
    };
}

// Wraps the game's callback for the adapter's login. The token is stored before done runs, so the
// game already sees itself logged in there; a failed login leaves an earlier token in place.
SocialSession::LoginReply SocialSession::Logged(LoginCallback done) {
    return [weak = std::weak_ptr<Inner>(inner_), done = std::move(done)](LoginResult result) {
        MainThreadQueue::Instance().Post([weak, result = std::move(result), done] {
            auto inner = weak.lock();
            if (!inner)
                return;
            if (result.accessToken)
                inner->token = result.accessToken;
            if (done)
                done(result);
        });
    };
}

void SocialSession::LogIn(std::function<AccountChooser::Listing()> read,
                          std::function<void(const std::string& accountId, LoginReply reply)> login,
                          LoginCallback done) {
    chooser_.Open(std::move(read), [this, login = std::move(login), done](const AccountChoice& choice) {
        // Without a Continue the login function is never called, and the chooser's outcome becomes
        // the result.
        if (choice.kind != AccountChoice::Kind::Continued)
            return Deliver(done, ChooserLoginResult(choice));
        login(choice.account.id, Logged(done));
    });
}

void SocialSession::LogOut() {
    inner_->token.reset();
}

void SocialSession::AppRequest(const AppRequestParams& params, ReadCandidates read, SendRequest send,
                               SocialCallback done) {
    if (!LoggedIn()) {
        Deliver(std::move(done), FailedSocialResult<SocialResult>("The user is not logged in."));
        return;
    }
    // Either condition refuses the request, and the open dialog decides which message is given.
    if (inner_->requestDialog || !Engine::HasCurrent()) {
        Deliver(std::move(done), FailedSocialResult<SocialResult>(inner_->requestDialog
                                                                      ? "An app request is already open."
                                                                      : "There is no screen to show it on."));
        return;
    }
    // Copied now and used for both reading and sending, so a log-out or new login in between does
    // not change whose request this is.
    std::string token = inner_->token->tokenString;
    // Fixed recipients switch the filter off: with to = {"7"} and filters = {"app_users"} the
    // filter sent is "", so that account 7 is not filtered out before it is matched below.
    std::string filter = params.filters.empty() || !params.to.empty() ? "" : params.filters.front();
    read(token, filter,
         [weak = std::weak_ptr<Inner>(inner_), params, token, send = std::move(send), done = std::move(done)](
             std::vector<backend::SocialAccount> candidates, backend::Status status) {
             // Exclusion wins over the fixed list. With to = {"a", "b"} and excludeIds = {"b"},
             // candidates a, b and c shrink to a alone.
             std::erase_if(candidates, [&params](const backend::SocialAccount& account) {
                 return Listed(params.excludeIds, account.id) ||
                        (!params.to.empty() && !Listed(params.to, account.id));
             });
             MainThreadQueue::Instance().Post([weak, params, token, send, status,
                                               candidates = std::move(candidates), done]() mutable {
                 auto inner = weak.lock();
                 if (!inner)
                     return;
                 // Checked again because reading takes time: two requests started close together
                 // both pass the first check, and the later one finds the dialog already open.
                 if (!status.ok || !Engine::HasCurrent() || inner->requestDialog)
                     return Deliver(std::move(done),
                                    FailedSocialResult<SocialResult>(status.ok ? "The dialog could not open."
                                                                               : status.message));
                 Inner::Show(inner, params, token, std::move(candidates), std::move(send), std::move(done));
             });
         });
}

void SocialSession::Inner::Show(const std::shared_ptr<Inner>& inner, const AppRequestParams& params,
                                const std::string& token, std::vector<backend::SocialAccount> candidates,
                                SendRequest send, SocialCallback done) {
    std::weak_ptr<Inner> weak = inner;
    AppRequestDialogSpec design;
    design.title = params.title;
    design.message = params.message;
    design.candidates = std::move(candidates);
    design.chosen = params.to;
    // An unset limit reaches the dialog as 0.
    design.maxRecipients = params.maxRecipients.value_or(0);
    // The dialog calls one of the two, once.
    auto shared = std::make_shared<SocialCallback>(std::move(done));
    // The state is held weakly because it owns the reference to this dialog. Resetting that
    // reference first lets a new request open.
    design.onCancel = [weak, shared] {
        if (auto inner = weak.lock()) {
            inner->requestDialog.Reset();
            Deliver(std::move(*shared), CancelledSocialResult<SocialResult>());
        }
    };
    design.onSend = [weak, shared, params, token,
                     send = std::move(send)](const std::vector<std::string>& to) {
        auto inner = weak.lock();
        if (!inner)
            return;
        // Cleared before sending, so the next request need not wait for the server's answer. From
        // here on the result depends only on the shared callback, not on the session's state.
        inner->requestDialog.Reset();
        send(params, token, to,
             [shared](SocialResult result) { Deliver(std::move(*shared), std::move(result)); });
    };
    // Keeping the reference is what makes AppRequest refuse a second dialog while this one is
    // open.
    inner->requestDialog = AppRequestDialog::Show(std::move(design));
}

}  // namespace bv::services

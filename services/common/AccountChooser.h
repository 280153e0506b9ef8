#pragma once
// The opening of an interactive sign-in, as every sign-in provider's adapter has it (the identity
// provider and the social network, embedded or over the network): one at a time, none without a
// screen, the provider's AccountDialog built from accounts read on the adapter's worker, "New
// account" answered in the dialog still open, and the dialog closed when the adapter goes. The
// adapter gives only what differs: how it reads its accounts, how it makes a new one, what a
// Continue does, and how each ending reaches its own caller.
//
// An opening is busy from Open until its dialog closes (Continue, Cancel, or the dialog destroyed
// another way, as a sign-out destroying every object does); a Continue's sign-in whose callback is
// wrapped with Ending keeps it busy until that callback runs. `chosen` runs exactly once an
// opening, on the main thread (a refusal at once, inside Open), never after the chooser is gone, so
// it may use its adapter.
// Main thread only, except the work handed to `post` and the NewAccountReply.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "services/common/AccountDialog.h"

namespace bv::services {

struct AccountBook;

struct AccountChoice {
    enum class Kind {
        Continued,  // the player chose `account`
        Canceled,
        Busy,      // another opening is not yet ended
        NoScreen,  // no engine to draw the chooser on
    };
    Kind kind = Kind::Canceled;
    AccountEntry account;  // Continued
};

class AccountChooser {
  public:
    // The accounts to list, and which one is chosen at first (-1: none).
    struct Listing {
        std::vector<AccountEntry> accounts;
        int selected = -1;
        // Adds an account at the end; `chosen` makes it the one chosen at first.
        void Add(AccountEntry account, bool chosen);
    };
    // The account made for "New account", or why none was (shown in the dialog). Any thread.
    using NewAccountReply = std::function<void(std::optional<AccountEntry> created, std::string error)>;
    // Runs work on the adapter's worker.
    using Post = std::function<void(std::function<void()> work)>;

    // `prefix` and `title` are the dialog's (AccountDialog); `newAccount` makes an account on the
    // worker or the network and answers through the reply.
    AccountChooser(std::string prefix, std::string title, Post post,
                   std::function<void(NewAccountReply reply)> newAccount);
    ~AccountChooser();  // an open dialog closes; its opening's ending is dropped
    AccountChooser(const AccountChooser&) = delete;
    AccountChooser& operator=(const AccountChooser&) = delete;

    // `read` runs on the worker; the dialog then shows on the main thread.
    void Open(std::function<Listing()> read, std::function<void(const AccountChoice& choice)> chosen);
    // Called from `chosen` on a Continue: the chooser stays busy until the callback returned runs,
    // which passes the sign-in's result on to `done`, or drops it once the chooser is gone.
    template <class Result>
    std::function<void(const Result&)> Ending(std::function<void(const Result&)> done);

    // The accounts of a device's book, its current one chosen at first.
    static Listing OfBook(const AccountBook& book);

  private:
    struct Inner {
        std::string prefix;
        std::string title;
        Post post;
        std::function<void(NewAccountReply)> newAccount;
        Ref<AccountDialog> dialog;
        bool busy = false;
    };
    static void Show(const std::shared_ptr<Inner>& inner, Listing listing,
                     std::function<void(const AccountChoice&)> chosen);

    std::shared_ptr<Inner> inner_;
};

template <class Result>
std::function<void(const Result&)> AccountChooser::Ending(std::function<void(const Result&)> done) {
    inner_->busy = true;
    return [weak = std::weak_ptr<Inner>(inner_), done = std::move(done)](const Result& result) {
        auto inner = weak.lock();
        if (!inner)
            return;
        inner->busy = false;
        if (done)
            done(result);
    };
}

}  // namespace bv::services

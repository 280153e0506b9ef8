/*
 * Takes one sign-in opening through its hops: Open marks it busy and posts the account read to the
 * worker, the listing comes back through MainThreadQueue, and Show turns it into a dialog. What
 * the hops share lives in Inner, which the chooser owns and the callbacks hold only weakly. Once
 * the chooser is destroyed, a late read, new account or dialog ending therefore finds nothing to
 * lock and does nothing. Every path that ends an opening clears busy before it calls chosen.
 */
#include "services/common/AccountChooser.h"

#include "engine/Engine.h"
#include "engine/MainThreadQueue.h"
#include "services/common/AccountBook.h"

namespace bv::services {

void AccountChooser::Listing::Add(AccountEntry account, bool chosen) {
    // The size before the push is the index the new entry will get: with two accounts listed, a
    // chosen third sets selected to 2. If several are added as chosen, the last one wins.
    if (chosen)
        selected = static_cast<int>(accounts.size());
    accounts.push_back(std::move(account));
}

AccountChooser::AccountChooser(std::string prefix, std::string title, Post post,
                               std::function<void(NewAccountReply reply)> newAccount)
    : inner_(std::make_shared<Inner>()) {
    inner_->prefix = std::move(prefix);
    inner_->title = std::move(title);
    inner_->post = std::move(post);
    inner_->newAccount = std::move(newAccount);
}

AccountChooser::~AccountChooser() {
    // Gone first, so the dialog's own cancel finds nothing to end.
    auto inner = std::move(inner_);
    // The pointer is taken out before the reset, because the Ref that holds it is part of Inner.
    AccountDialog* dialog = inner->dialog.Get();
    inner.reset();
    if (dialog && Engine::HasCurrent())
        Engine::Current().Destroy(*dialog->GetNode());
}

void AccountChooser::Open(std::function<Listing()> read, std::function<void(const AccountChoice&)> chosen) {
    // A refusal leaves busy as it was, so the opening already under way is not disturbed.
    if (inner_->busy || !Engine::HasCurrent()) {
        chosen({inner_->busy ? AccountChoice::Kind::Busy : AccountChoice::Kind::NoScreen, {}});
        return;
    }
    // Set before the read is posted, so a second Open is refused even while the first has no
    // dialog yet.
    inner_->busy = true;
    std::weak_ptr<Inner> weak = inner_;
    inner_->post([weak, read = std::move(read), chosen = std::move(chosen)]() mutable {
        Listing listing = read();
        MainThreadQueue::Instance().Post(
            [weak, listing = std::move(listing), chosen = std::move(chosen)]() mutable {
                if (auto inner = weak.lock())
                    Show(inner, std::move(listing), std::move(chosen));
            });
    });
}

AccountChooser::Listing AccountChooser::OfBook(const AccountBook& book) {
    Listing listing;
    // Only the ID and name are copied, so secrets stay out of the dialog.
    for (const AccountBook::Account& account : book.accounts)
        listing.Add({account.id, account.name}, account.id == book.current);
    return listing;
}

void AccountChooser::Show(const std::shared_ptr<Inner>& inner, Listing listing,
                          std::function<void(const AccountChoice&)> chosen) {
    // Checked again because the engine may have gone while the worker was reading.
    if (!Engine::HasCurrent()) {
        inner->busy = false;
        chosen({AccountChoice::Kind::NoScreen, {}});
        return;
    }
    std::weak_ptr<Inner> weak = inner;
    AccountDialogSpec design;
    design.prefix = inner->prefix;
    design.title = inner->title;
    design.accounts = std::move(listing.accounts);
    design.selected = listing.selected;
    design.onNewAccount = [weak] {
        auto inner = weak.lock();
        if (!inner)
            return;
        inner->newAccount([weak](std::optional<AccountEntry> created, std::string error) {
            // The reply may come on any thread and after the dialog has closed, so the dialog is
            // looked up on the main thread and the answer is dropped if there is none.
            MainThreadQueue::Instance().Post([weak, created = std::move(created), error = std::move(error)] {
                auto inner = weak.lock();
                AccountDialog* dialog = inner ? inner->dialog.Get() : nullptr;
                if (!dialog)
                    return;
                if (created)
                    dialog->AddAccount(*created);
                else
                    dialog->ShowMessage(error);
            });
        });
    };
    // The dialog calls one of the two, once.
    auto end = [weak, chosen](const AccountChoice& choice) {
        if (auto inner = weak.lock()) {
            // The order matters: chosen may call Ending, which sets busy again, and clearing it
            // afterwards would undo that. With the Ref already reset, a chooser destroyed inside
            // chosen finds no dialog to destroy a second time.
            inner->dialog.Reset();
            inner->busy = false;
            chosen(choice);
        }
    };
    design.onContinue = [end](const AccountEntry& account) {
        end({AccountChoice::Kind::Continued, account});
    };
    design.onCancel = [end] { end({AccountChoice::Kind::Canceled, {}}); };
    inner->dialog = AccountDialog::Show(std::move(design));
}

}  // namespace bv::services

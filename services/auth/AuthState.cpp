/*
 * Turns sign-in, link and restore answers from any thread into changes of one current user. The
 * user, the listeners and a generation number sit in a shared Inner; Expect and Restore return
 * closures that hold it weakly and post to MainThreadQueue, so its fields are touched only on the
 * main thread and need no lock. SignOut raises the generation, which makes the answers of older
 * calls void.
 */
#include "services/auth/AuthState.h"

#include <map>

#include "engine/MainThreadQueue.h"

namespace bv::services {

struct AuthState::Inner {
    std::optional<AuthUser> user;
    int generation = 0;  // bumped by a sign-out: older sign-ins are canceled
    std::map<int, std::function<void()>> listeners;
    int nextListenerId = 1;

    void NotifyChanged() {
        // A listener may add or remove listeners; run over a copy.
        auto copy = listeners;
        // The copy fixes who is called this round: a listener added meanwhile waits for the next
        // change, and the count check skips one that an earlier listener removed.
        for (auto& [id, listener] : copy)
            if (listeners.count(id))
                listener();
    }
};

AuthState::AuthState() : inner_(std::make_shared<Inner>()) {}

const std::optional<AuthUser>& AuthState::User() const {
    return inner_->user;
}

AuthState::Answer AuthState::Expect(bool signIn, AuthCallback done) {
    std::weak_ptr<Inner> weak = inner_;
    // Taken when the call starts: one begun at generation 0 and answered after a SignOut finds 1
    // and is canceled.
    int generation = inner_->generation;
    return
        [weak, generation, signIn, done = std::move(done)](std::optional<AuthUser> user, std::string error) {
            MainThreadQueue::Instance().Post(
                [weak, generation, signIn, user = std::move(user), error = std::move(error), done] {
                    auto inner = weak.lock();
                    if (!inner)
                        return;
                    if (inner->generation != generation) {
                        if (done)
                            done(std::nullopt, AuthError{"The operation was canceled by a sign-out.", true});
                        return;
                    }
                    if (!user) {
                        if (done)
                            done(std::nullopt, AuthError{error, false});
                        return;
                    }
                    // Compared before the assignment below, which would make it true every time.
                    // Signing in again with the same uid refreshes the stored fields without
                    // telling the listeners.
                    bool current = inner->user && inner->user->uid == user->uid;
                    // A link of a user who is no longer the current one changes nothing here.
                    if (signIn || current) {
                        inner->user = user;
                        if (signIn && !current)
                            inner->NotifyChanged();
                    }
                    if (done)
                        done(user, std::nullopt);
                });
        };
}

std::function<void(AuthUser user)> AuthState::Restore() {
    std::weak_ptr<Inner> weak = inner_;
    return [weak](AuthUser user) {
        MainThreadQueue::Instance().Post([weak, user = std::move(user)] {
            auto inner = weak.lock();
            // The generation check also covers a sign-out made before any user was known.
            if (!inner || inner->user || inner->generation != 0)
                return;
            inner->user = user;
            inner->NotifyChanged();
        });
    };
}

void AuthState::SignOut() {
    // Raised even when nobody is signed in, since a sign-in may be under way.
    ++inner_->generation;
    bool hadUser = inner_->user.has_value();
    inner_->user.reset();
    if (!hadUser)
        return;
    std::weak_ptr<Inner> weak = inner_;
    MainThreadQueue::Instance().Post([weak] {
        if (auto inner = weak.lock())
            inner->NotifyChanged();
    });
}

int AuthState::AddListener(std::function<void()> listener) {
    int id = inner_->nextListenerId++;
    inner_->listeners.emplace(id, std::move(listener));
    return id;
}

void AuthState::RemoveListener(int id) {
    inner_->listeners.erase(id);
}

}  // namespace bv::services

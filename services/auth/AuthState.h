#pragma once
// The current user of an AuthService adapter and those listening for its changes, kept on the main
// thread by one set of rules whichever backend answers (AuthService.h): a sign-in's or a link's
// answer, a user restored at start and a sign-out change it here, and the adapter keeps only its
// transport. What the adapter hands its workers holds this weakly: an answer that arrives after
// the adapter is gone is dropped.
// Main thread only, except the callbacks Expect and Restore return (any thread).
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "services/auth/AuthService.h"

namespace bv::services {

class AuthState {
  public:
    AuthState();

    const std::optional<AuthUser>& User() const;

    // The user the backend answered, or why there is none. Any thread.
    using Answer = std::function<void(std::optional<AuthUser> user, std::string error)>;
    // For a sign-in (signIn) or a link started now. On the main thread the answer becomes `done`'s:
    // canceled when a sign-out came in between; otherwise a sign-in's user is made current (the
    // listeners told when it changed the user) and a link's user is updated when it is the current
    // one.
    Answer Expect(bool signIn, AuthCallback done);
    // A user kept from an earlier run: made current, on the main thread, unless a sign-in or a
    // sign-out came first. Any thread.
    std::function<void(AuthUser user)> Restore();
    // The current user is gone at once (sign-ins under way are canceled); the listeners hear of it
    // from the queue.
    void SignOut();

    int AddListener(std::function<void()> listener);
    void RemoveListener(int id);

  private:
    struct Inner;
    std::shared_ptr<Inner> inner_;
};

}  // namespace bv::services

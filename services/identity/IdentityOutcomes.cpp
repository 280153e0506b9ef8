/*
 * Builds the outcomes of sign-ins that did not succeed, turning the way an account chooser ended
 * into a kind, a status code and a message.
 */
#include "services/identity/IdentityOutcomes.h"

#include <cassert>

namespace bv::services {

// Leaves `kind` at its default, Failed.
IdentityOutcome IdentityFailure(IdentityStatusCode code, std::string message) {
    IdentityOutcome outcome;
    outcome.statusCode = code;
    outcome.message = std::move(message);
    return outcome;
}

// Continued is excluded because it carries an account to sign in with; the caller handles it
// first.
IdentityOutcome ChooserOutcome(const AccountChoice& choice) {
    assert(choice.kind != AccountChoice::Kind::Continued);
    if (choice.kind == AccountChoice::Kind::Busy)
        return IdentityFailure(IdentityStatusCode::SignInInProgress, "A sign-in is already in progress.");
    if (choice.kind == AccountChoice::Kind::NoScreen)
        return IdentityFailure(IdentityStatusCode::InternalError, "There is no screen to sign in on.");
    IdentityOutcome canceled;
    canceled.kind = IdentityOutcome::Kind::Canceled;
    canceled.statusCode = IdentityStatusCode::Canceled;
    canceled.message = "The sign-in was canceled.";
    return canceled;
}

}  // namespace bv::services

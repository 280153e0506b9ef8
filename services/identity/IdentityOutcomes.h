#pragma once
// The outcomes the identity provider's clients hand to the game, made one way for every adapter.
#include <string>

#include "services/common/AccountChooser.h"
#include "services/identity/IdentityService.h"

namespace bv::services {

IdentityOutcome IdentityFailure(IdentityStatusCode code, std::string message);
// The end of a chooser that was not continued: canceled, busy or with no screen to show on.
IdentityOutcome ChooserOutcome(const AccountChoice& choice);

}  // namespace bv::services

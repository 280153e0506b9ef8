#pragma once
// The results the social network clients hand to the game, made one way for every adapter.
#include <string>
#include <utility>
#include <vector>

#include "services/common/AccountChooser.h"
#include "services/social/SocialService.h"

namespace bv::services {

template <class Result>
Result FailedSocialResult(std::string error) {
    Result result;
    result.failed = true;
    result.error = std::move(error);
    result.resultDictionary = Json{{"error", result.error}};
    result.rawResult = result.resultDictionary.dump();
    return result;
}

template <class Result>
Result CancelledSocialResult() {
    Result result;
    result.cancelled = true;
    result.resultDictionary = Json{{"cancelled", true}};
    result.rawResult = result.resultDictionary.dump();
    return result;
}

// The end of a login chooser that was not continued: cancelled, busy or with no screen to show on.
LoginResult ChooserLoginResult(const AccountChoice& choice);
// A successful login with its token.
LoginResult LoggedInResult(const AccessToken& token);
// A graph answer: the body as raw text and dictionary; failed with the error's message when the
// status is not 200.
SocialResult GraphResult(int status, const std::string& body);
// An app request's success.
SocialResult AppRequestSent(const std::string& requestId, const std::vector<std::string>& to);

}  // namespace bv::services

/*
 * Builds the outcomes of logins, graph requests and app requests in one shape, so the session and
 * its adapter report them alike. The functions keep no state. Except for graph answers, whose raw
 * text is the server's own, the raw text is dumped from the dictionary, so the two agree.
 */
#include "services/social/SocialResults.h"

#include <cassert>

namespace bv::services {

// A continued choice must not come here, as its result depends on the login that follows. Kinds
// other than Busy and NoScreen count as a cancel.
LoginResult ChooserLoginResult(const AccountChoice& choice) {
    assert(choice.kind != AccountChoice::Kind::Continued);
    if (choice.kind == AccountChoice::Kind::Busy)
        return FailedSocialResult<LoginResult>("A login is already in progress.");
    if (choice.kind == AccountChoice::Kind::NoScreen)
        return FailedSocialResult<LoginResult>("There is no screen to log in on.");
    return CancelledSocialResult<LoginResult>();
}

// The dictionary and the raw text both contain the token itself, so neither may be logged.
LoginResult LoggedInResult(const AccessToken& token) {
    LoginResult result;
    result.accessToken = token;
    result.resultDictionary = Json{{"access_token", token.tokenString},
                                   {"user_id", token.userId},
                                   {"expiration_timestamp", token.expirationTime},
                                   {"granted_permissions", token.permissions}};
    result.rawResult = result.resultDictionary.dump();
    return result;
}

SocialResult GraphResult(int status, const std::string& body) {
    SocialResult result;
    result.rawResult = body;
    result.resultDictionary = Json::parse(body, nullptr, false);
    // A body that is not JSON gives an empty dictionary, while rawResult keeps the text as
    // received.
    if (result.resultDictionary.is_discarded())
        result.resultDictionary = Json::object();
    // A 404 whose body has an error message "Unknown" fails with "Unknown"; a 502 with an HTML
    // page fails with "HTTP 502".
    if (status != 200) {
        result.failed = true;
        const Json& error = result.resultDictionary["error"];
        result.error = error.is_object() && error.contains("message") && error["message"].is_string()
                           ? error["message"].get<std::string>()
                           : "HTTP " + std::to_string(status);
    }
    return result;
}

SocialResult AppRequestSent(const std::string& requestId, const std::vector<std::string>& to) {
    SocialResult result;
    result.resultDictionary = Json{{"request", requestId}, {"to", to}};
    result.rawResult = result.resultDictionary.dump();
    return result;
}

}  // namespace bv::services

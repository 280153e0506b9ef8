/*
 * Keeps the accounts a device can sign in with and answers sign-ins with an ID token and a grant,
 * a random string the device presents later to sign in without choosing an account again. Open and
 * OpenShared differ only in the store they prepare; both end in Make, which ties store, auth
 * service and photo settings together. SignIn and SignInSilently take mutex_ and meet in Answer,
 * which checks the client, finds and touches the account, and has the auth service issue the
 * token. Failures of the store are reported as NetworkError, apart from verdicts on the account or
 * grant.
 */
#include "backend/identity/IdentityBackend.h"

#include <openssl/evp.h>

#include <filesystem>

#include "backend/common/Base64Url.h"
#include "backend/common/MovedFile.h"
#include "backend/common/SecureRandom.h"
#include "backend/identity/PgIdentityStore.h"
#include "backend/identity/SqliteIdentityStore.h"
#include "backend/social/PortraitPainter.h"
#include "engine/Log.h"

namespace bv::backend {
namespace {

constexpr int64_t kIdTokenLifetime = 3600;
constexpr size_t kMaxNameBytes = 40;

// Grants go to the store only in this form, on insert, lookup and delete alike. The digest has no
// salt, so the same grant gives the same key and can be found by equality.
std::string HashGrant(const std::string& grant) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(grant.data(), grant.size(), digest, &length, EVP_sha256(), nullptr);
    return Base64UrlEncode(std::string_view(reinterpret_cast<const char*>(digest), length));
}

// Strips spaces and tabs only: "  Ann\t" has begin 2 and end 4, so 3 characters are kept. A line
// break at either end stays and makes UsableName refuse the name.
std::string Trim(const std::string& text) {
    size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos)
        return {};
    size_t end = text.find_last_not_of(" \t");
    return text.substr(begin, end - begin + 1);
}

// The limit counts bytes, not characters: 14 characters of three UTF-8 bytes each make 42 and are
// refused.
bool UsableName(const std::string& name) {
    if (name.empty() || name.size() > kMaxNameBytes)
        return false;
    // Unsigned, since with a signed char the bytes of non-ASCII characters would be negative and
    // count as control characters.
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F)
            return false;
    return true;
}

// Sets nothing but code and message, so a failure carries no token or grant, even when Answer had
// already filled in part of its own result.
IdentitySignInResult SignInFailure(IdentityStatusCode code, std::string message) {
    IdentitySignInResult result;
    result.code = code;
    result.message = std::move(message);
    return result;
}

constexpr const char* kUnavailable = "The identity provider cannot reach its accounts; try again later.";

// The store could not be asked: not a verdict on the account or grant, so the device keeps it.
IdentitySignInResult Unavailable() {
    return SignInFailure(IdentityStatusCode::NetworkError, kUnavailable);
}

}  // namespace

const char* IdentityStatusName(IdentityStatusCode code) {
    switch (code) {
        case IdentityStatusCode::Success:
            return "Success";
        case IdentityStatusCode::SignInRequired:
            return "SignInRequired";
        case IdentityStatusCode::InvalidAccount:
            return "InvalidAccount";
        case IdentityStatusCode::NetworkError:
            return "NetworkError";
        case IdentityStatusCode::InternalError:
            return "InternalError";
        case IdentityStatusCode::DeveloperError:
            return "DeveloperError";
        case IdentityStatusCode::Canceled:
            return "Canceled";
        case IdentityStatusCode::SignInInProgress:
            return "SignInInProgress";
    }
    // Reached only by a value outside the enumerators; with no default case above, compilers can
    // warn when a new code is not handled.
    return "Unknown";
}

std::shared_ptr<IdentityBackend> IdentityBackend::Open(const std::string& dataDir,
                                                       std::shared_ptr<AuthBackend> auth, std::string* error,
                                                       IdentityPhotos photos) {
    std::error_code ec;
    // The error_code overload does not throw; ec is not read, and startup is decided by whether
    // the store opens.
    std::filesystem::create_directories(dataDir, ec);
    return Make(SqliteIdentityStore::Open(dataDir + "/identity.sqlite", error), std::move(auth), error,
                std::move(photos));
}

std::shared_ptr<IdentityBackend> IdentityBackend::OpenShared(const std::string& url,
                                                             const std::string& dataDir,
                                                             std::shared_ptr<AuthBackend> auth,
                                                             std::string* error, IdentityPhotos photos) {
    // dataDir still matters here: it locates the SQLite file that Open would use, which is handed
    // to MoveIntoShared before any request is served. If that step fails, no backend is returned.
    auto store = PgIdentityStore::Open(url, error);
    if (!store || !MoveIntoShared<SqliteIdentityStore, IdentityRecords>(dataDir + "/identity.sqlite", *store,
                                                                        "The identity provider's", error))
        return nullptr;
    return Make(std::move(store), std::move(auth), error, std::move(photos));
}

std::shared_ptr<IdentityBackend> IdentityBackend::Make(std::unique_ptr<IdentityStore> store,
                                                       std::shared_ptr<AuthBackend> auth, std::string* error,
                                                       IdentityPhotos photos) {
    // The callers passed the same error pointer to the store's own Open, so nothing is written to
    // it here.
    if (!store)
        return nullptr;
    if (!auth) {
        if (error)
            *error = "The identity provider needs the auth service to sign its tokens.";
        return nullptr;
    }
    std::shared_ptr<IdentityBackend> identity(new IdentityBackend());
    identity->store_ = std::move(store);
    identity->auth_ = std::move(auth);
    identity->photos_ = std::move(photos);
    return identity;
}

std::vector<IdentityAccount> IdentityBackend::ListAccounts() {
    std::lock_guard lock(mutex_);
    return store_->ListAccounts();
}

IdentityAccountResult IdentityBackend::CreateAccount(const std::string& displayName) {
    std::lock_guard lock(mutex_);
    IdentityAccountResult result;
    std::string name = Trim(displayName);
    // A name that is empty after trimming skips the check and goes to the store as it is.
    if (!name.empty() && !UsableName(name)) {
        result.code = IdentityStatusCode::InvalidAccount;
        result.message = "An account name must have 1 to 40 characters and no control characters.";
        return result;
    }
    // The "1" put in front makes every ID 21 digits long and keeps it from starting with a zero.
    std::string id = SecureRandomString(20, "0123456789");
    if (id.empty()) {
        result.code = IdentityStatusCode::InternalError;
        result.message = "The account could not be created.";
        return result;
    }
    // The ID is random, so an insert that fails is the store's fault: the same ask may work later.
    if (!store_->InsertAccount("1" + id, &name, auth_->Now())) {
        result.code = IdentityStatusCode::NetworkError;
        result.message = kUnavailable;
        return result;
    }
    // Built from name after the insert, so it shows whatever InsertAccount left there. The 0
    // stands where Answer puts the sign-in time: this account has not signed in yet.
    result.account = {"1" + id, name, 0};
    return result;
}

// Runs with mutex_ already held by its caller, so lookup, touch and grant insert are not
// interleaved with other calls.
IdentitySignInResult IdentityBackend::Answer(const std::string& accountId, const std::string& clientId,
                                             bool newGrant) {
    if (clientId != auth_->Config().googleClientId)
        return SignInFailure(
            IdentityStatusCode::DeveloperError,
            "The client ID \"" + clientId + "\" is not registered with the identity provider.");
    std::optional<IdentityAccount> account = store_->FindAccount(accountId);
    if (!account)
        return store_->Failed() ? Unavailable()
                                : SignInFailure(IdentityStatusCode::InvalidAccount, "No such account.");
    IdentitySignInResult result;
    int64_t now = auth_->Now();
    result.account = {account->accountId, account->displayName, now};
    // The account was just found, so a write that fails now is the store's fault.
    if (!store_->TouchAccount(accountId, now))
        return Unavailable();
    if (newGrant) {
        result.grant =
            SecureRandomString(43, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
        if (result.grant.empty())
            return SignInFailure(IdentityStatusCode::InternalError, "The sign-in could not be stored.");
        // The grant is stored before it is returned, so a device never receives one that the store
        // failed to keep.
        if (!store_->InsertGrant(HashGrant(result.grant), accountId, now))
            return Unavailable();
        Log::Redact(result.grant);
    }
    // The ID is appended directly, so photoHost must bring its own separator: "host/" and "123"
    // give "host/123". Without a host the token gets an empty photo.
    const std::string photo = photos_.photoHost.empty() ? "" : photos_.photoHost + result.account.accountId;
    result.idToken =
        auth_->IssueIdToken(result.account.accountId, result.account.displayName, photo, kIdTokenLifetime);
    return result;
}

// Returns an empty string for a side outside 1 to 1024, and for an account that is not found or
// cannot be looked up.
std::string IdentityBackend::Photo(const std::string& accountId, int width, int height) {
    if (width < 1 || width > 1024 || height < 1 || height > 1024)
        return {};
    {
        // The lock covers the lookup alone, so painting a portrait does not hold up sign-ins.
        std::lock_guard lock(mutex_);
        if (!store_->FindAccount(accountId))
            return {};
    }
    return PaintPortrait(accountId, width, height, photos_.portraitsDir);
}

// Each call stores a new grant and leaves earlier ones in place, so several devices can remember
// one account.
IdentitySignInResult IdentityBackend::SignIn(const std::string& accountId, const std::string& clientId) {
    std::lock_guard lock(mutex_);
    return Answer(accountId, clientId, true);
}

IdentitySignInResult IdentityBackend::SignInSilently(const std::string& grant, const std::string& clientId) {
    std::lock_guard lock(mutex_);
    if (grant.empty())
        return SignInFailure(IdentityStatusCode::SignInRequired, "No account has signed in on this device.");
    Log::Redact(grant);
    std::optional<std::string> accountId = store_->GrantAccount(HashGrant(grant));
    if (!accountId)
        return store_->Failed() ? Unavailable()
                                : SignInFailure(IdentityStatusCode::SignInRequired,
                                                "The remembered sign-in is no longer valid.");
    // No new grant is made: the one presented stays valid and is handed back on success.
    IdentitySignInResult result = Answer(*accountId, clientId, false);
    if (result.Ok())
        result.grant = grant;
    return result;
}

// Having nothing to revoke counts as success, so signing out without a grant is not an error.
Status IdentityBackend::RevokeGrant(const std::string& grant) {
    std::lock_guard lock(mutex_);
    if (grant.empty())
        return Status::Ok();
    Log::Redact(grant);
    if (!store_->DeleteGrant(HashGrant(grant)))
        return Status::Error("The sign-out could not be stored.");
    return Status::Ok();
}

}  // namespace bv::backend

#include "backend/identity/IdentityBackend.h"

#include <openssl/evp.h>

#include <filesystem>
#include <set>

#include "backend/common/Base64Url.h"
#include "backend/common/SecureRandom.h"
#include "backend/social/PortraitPainter.h"
#include "engine/Log.h"

namespace bv::backend {
namespace {

constexpr int64_t kIdTokenLifetime = 3600;
constexpr size_t kMaxNameBytes = 40;

std::string HashGrant(const std::string& grant) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(grant.data(), grant.size(), digest, &length, EVP_sha256(), nullptr);
    return Base64UrlEncode(std::string_view(reinterpret_cast<const char*>(digest), length));
}

std::string Trim(const std::string& text) {
    size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos)
        return {};
    size_t end = text.find_last_not_of(" \t");
    return text.substr(begin, end - begin + 1);
}

bool UsableName(const std::string& name) {
    if (name.empty() || name.size() > kMaxNameBytes)
        return false;
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F)
            return false;
    return true;
}

IdentitySignInResult SignInFailure(IdentityStatusCode code, std::string message) {
    IdentitySignInResult result;
    result.code = code;
    result.message = std::move(message);
    return result;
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
    return "Unknown";
}

std::shared_ptr<IdentityBackend> IdentityBackend::Open(const std::string& dataDir,
                                                       std::shared_ptr<AuthBackend> auth, std::string* error,
                                                       IdentityPhotos photos) {
    if (!auth) {
        if (error)
            *error = "The identity provider needs the auth service to sign its tokens.";
        return nullptr;
    }
    std::shared_ptr<IdentityBackend> identity(new IdentityBackend());
    identity->auth_ = std::move(auth);
    identity->photos_ = std::move(photos);
    std::error_code ec;
    std::filesystem::create_directories(dataDir, ec);
    if (!identity->db_.Open(dataDir + "/identity.sqlite", "FULL", error) ||
        !identity->db_.Exec("CREATE TABLE IF NOT EXISTS accounts ("
                            " seq INTEGER PRIMARY KEY AUTOINCREMENT, id TEXT NOT NULL UNIQUE,"
                            " display_name TEXT NOT NULL, created_at INTEGER NOT NULL,"
                            " last_sign_in_at INTEGER NOT NULL DEFAULT 0);"
                            "CREATE TABLE IF NOT EXISTS grants ("
                            " hash TEXT PRIMARY KEY, account_id TEXT NOT NULL, created_at INTEGER NOT NULL);",
                            error))
        return nullptr;
    return identity;
}

std::vector<IdentityAccount> IdentityBackend::ListAccounts() {
    std::lock_guard lock(mutex_);
    std::vector<IdentityAccount> accounts;
    auto select = db_.Prepare("SELECT id, display_name, last_sign_in_at FROM accounts ORDER BY seq");
    while (select.Valid() && select.Step())
        accounts.push_back({select.ColumnText(0), select.ColumnText(1), select.ColumnInt(2)});
    if (select.Failed())
        Log::Error("The identity accounts could not be read: " + select.Error());
    return accounts;
}

IdentityAccountResult IdentityBackend::CreateAccount(const std::string& displayName) {
    std::lock_guard lock(mutex_);
    IdentityAccountResult result;
    std::string name = Trim(displayName);
    if (name.empty()) {
        std::set<std::string> taken;
        auto names = db_.Prepare("SELECT display_name FROM accounts");
        while (names.Valid() && names.Step())
            taken.insert(names.ColumnText(0));
        for (size_t n = taken.size() + 1;; ++n) {
            name = "Player " + std::to_string(n);
            if (!taken.count(name))
                break;
        }
    }
    if (!UsableName(name)) {
        result.code = IdentityStatusCode::InvalidAccount;
        result.message = "An account name must have 1 to 40 characters and no control characters.";
        return result;
    }
    std::string id = SecureRandomString(20, "0123456789");
    if (id.empty()) {
        result.code = IdentityStatusCode::InternalError;
        result.message = "The account could not be created.";
        return result;
    }
    result.account = {"1" + id, name, 0};
    auto insert = db_.Prepare("INSERT INTO accounts (id, display_name, created_at) VALUES (?, ?, ?)");
    if (!insert.Valid() ||
        !insert.Bind(1, result.account.accountId).Bind(2, name).Bind(3, auth_->Now()).Run()) {
        result.code = IdentityStatusCode::InternalError;
        result.message = "The account could not be created.";
    }
    return result;
}

IdentitySignInResult IdentityBackend::Answer(const std::string& accountId, const std::string& clientId,
                                             bool newGrant) {
    if (clientId != auth_->Config().googleClientId)
        return SignInFailure(
            IdentityStatusCode::DeveloperError,
            "The client ID \"" + clientId + "\" is not registered with the identity provider.");
    auto select = db_.Prepare("SELECT id, display_name FROM accounts WHERE id = ?");
    if (!select.Valid() || !select.Bind(1, accountId).Step())
        return SignInFailure(IdentityStatusCode::InvalidAccount, "No such account.");
    IdentitySignInResult result;
    int64_t now = auth_->Now();
    result.account = {select.ColumnText(0), select.ColumnText(1), now};
    auto touch = db_.Prepare("UPDATE accounts SET last_sign_in_at = ? WHERE id = ?");
    if (!touch.Valid() || !touch.Bind(1, now).Bind(2, accountId).Run())
        return SignInFailure(IdentityStatusCode::InternalError, "The sign-in could not be stored.");
    if (newGrant) {
        result.grant =
            SecureRandomString(43, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
        auto insert = db_.Prepare("INSERT INTO grants (hash, account_id, created_at) VALUES (?, ?, ?)");
        if (result.grant.empty() || !insert.Valid() ||
            !insert.Bind(1, HashGrant(result.grant)).Bind(2, accountId).Bind(3, now).Run())
            return SignInFailure(IdentityStatusCode::InternalError, "The sign-in could not be stored.");
        Log::Redact(result.grant);
    }
    const std::string photo = photos_.photoHost.empty() ? "" : photos_.photoHost + result.account.accountId;
    result.idToken =
        auth_->IssueIdToken(result.account.accountId, result.account.displayName, photo, kIdTokenLifetime);
    return result;
}

std::string IdentityBackend::Photo(const std::string& accountId, int width, int height) {
    if (width < 1 || width > 1024 || height < 1 || height > 1024)
        return {};
    {
        std::lock_guard lock(mutex_);
        auto select = db_.Prepare("SELECT id FROM accounts WHERE id = ?");
        if (!select.Valid() || !select.Bind(1, accountId).Step())
            return {};
    }
    return PaintPortrait(accountId, width, height, photos_.portraitsDir);
}

IdentitySignInResult IdentityBackend::SignIn(const std::string& accountId, const std::string& clientId) {
    std::lock_guard lock(mutex_);
    return Answer(accountId, clientId, true);
}

IdentitySignInResult IdentityBackend::SignInSilently(const std::string& grant, const std::string& clientId) {
    std::lock_guard lock(mutex_);
    if (grant.empty())
        return SignInFailure(IdentityStatusCode::SignInRequired, "No account has signed in on this device.");
    Log::Redact(grant);
    auto select = db_.Prepare("SELECT account_id FROM grants WHERE hash = ?");
    if (!select.Valid() || !select.Bind(1, HashGrant(grant)).Step())
        return SignInFailure(IdentityStatusCode::SignInRequired,
                             "The remembered sign-in is no longer valid.");
    IdentitySignInResult result = Answer(select.ColumnText(0), clientId, false);
    if (result.Ok())
        result.grant = grant;
    return result;
}

Status IdentityBackend::RevokeGrant(const std::string& grant) {
    std::lock_guard lock(mutex_);
    if (grant.empty())
        return Status::Ok();
    Log::Redact(grant);
    auto remove = db_.Prepare("DELETE FROM grants WHERE hash = ?");
    if (!remove.Valid() || !remove.Bind(1, HashGrant(grant)).Run())
        return Status::Error("The sign-out could not be stored.");
    return Status::Ok();
}

}  // namespace bv::backend

/*
 * Runs the sign-in client directly on an identity backend in the same process. Calls post jobs to
 * worker_, which use the backend and hand the outcome to Deliver. An interactive sign-in passes
 * from the chooser to Choose, which stores a grant in grantFile_; SignInSilently presents that
 * grant later and SignOut revokes it. The grant file is touched only inside these jobs. The
 * constructor also answers requests for account photos under the backend's photo host.
 */
#include "services/identity/InProcessIdentityService.h"

#include <algorithm>

#include "engine/HttpClient.h"
#include "engine/Log.h"
#include "services/common/Deliver.h"
#include "services/common/SecretFile.h"
#include "services/identity/IdentityOutcomes.h"

namespace bv::services {
namespace {

// The account's fields are copied only on success. Without `withToken` the ID token stays empty
// even though the backend issued one.
IdentityOutcome FromBackend(const backend::IdentitySignInResult& result, bool withToken) {
    IdentityOutcome outcome;
    if (!result.Ok()) {
        outcome.kind = IdentityOutcome::Kind::Failed;
        outcome.statusCode = result.code;
        outcome.message = result.message;
        return outcome;
    }
    outcome.kind = IdentityOutcome::Kind::Success;
    outcome.displayName = result.account.displayName;
    outcome.userId = result.account.accountId;
    if (withToken)
        outcome.idToken = result.idToken;
    return outcome;
}

// A size of a photo address's query ("width=128"): 512 when absent, 0 (refused) when not 1..1024.
int SizeParameter(const std::string& rest, const std::string& key) {
    // For "a1?width=128" and the key "width" the scan starts at 3, just after the question mark,
    // and ends at 12; the needle takes 6 characters, which leaves the digits "128".
    size_t query = rest.find('?');
    if (query == std::string::npos)
        return 512;
    const std::string needle = key + "=";
    for (size_t at = query + 1; at < rest.size();) {
        size_t end = std::min(rest.find('&', at), rest.size());
        // Compared only at the start of a parameter, so "maxwidth=5" does not count as a width.
        // The first match decides.
        if (rest.compare(at, needle.size(), needle) == 0) {
            std::string digits = rest.substr(at + needle.size(), end - at - needle.size());
            // The limit of four digits keeps std::stoi from overflowing. "width=" and "width=12x"
            // give 0 here; "width=2000" passes and is refused by the range check below.
            if (digits.empty() || digits.size() > 4 ||
                !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
                return 0;
            int value = std::stoi(digits);
            return value >= 1 && value <= 1024 ? value : 0;
        }
        at = end + 1;
    }
    return 512;
}

}  // namespace

// The chooser gets two ways back into this object: one runs its work on worker_, the other makes a
// new account. Without a photo host in the backend's settings no local host is registered.
InProcessIdentityService::InProcessIdentityService(std::shared_ptr<backend::IdentityBackend> backend,
                                                   std::string grantFile)
    : backend_(std::move(backend)),
      grantFile_(std::move(grantFile)),
      chooser_(
          "Identity", "Choose an account",
          [this](std::function<void()> work) { worker_.Post(std::move(work)); },
          [this](AccountChooser::NewAccountReply reply) { NewAccount(std::move(reply)); }) {
    const std::string host = backend_->Photos().photoHost;
    if (host.empty())
        return;
    std::weak_ptr<backend::IdentityBackend> weak = backend_;
    // Runs on HttpClient's workers, possibly after this adapter is gone: only the weak handle is held.
    photoHost_ = HttpClient::RegisterLocalHost(host, [weak, host](const LocalHttpRequest& request) {
        auto identity = weak.lock();
        if (!identity)
            return LocalHttpResponse{503, "The identity provider is closed."};
        // What follows the host is the account ID and the query: "a1?width=128" gives the account
        // "a1". Without a question mark the whole rest is the ID.
        std::string rest = request.url.substr(host.size());
        std::string account = rest.substr(0, rest.find('?'));
        int width = SizeParameter(rest, "width"), height = SizeParameter(rest, "height");
        // A method other than GET is given an empty picture, so it ends as the same 404 as a photo
        // that does not exist.
        std::string png = request.method == "GET" ? identity->Photo(account, width, height) : "";
        if (png.empty())
            return LocalHttpResponse{404, "No such photo."};
        return LocalHttpResponse{200, std::move(png)};
    });
}

// Waits for the jobs because they capture `this` and use backend_ and grantFile_, which must not
// be destroyed under them.
InProcessIdentityService::~InProcessIdentityService() {
    HttpClient::UnregisterLocalHost(photoHost_);
    worker_.WaitIdle();
}

// Needs no lock, since the jobs work on a copy taken when they were posted; a sign-in already
// under way keeps the configuration it started with.
void InProcessIdentityService::Configure(const IdentityConfiguration& configuration) {
    configuration_ = configuration;
}

void InProcessIdentityService::SignIn(IdentityCallback done) {
    // The listing function holds its own share of the backend and does not use `this`.
    chooser_.Open(
        [backend = backend_] {
            AccountChooser::Listing listing;
            int64_t latest = 0;
            for (const backend::IdentityAccount& account : backend->ListAccounts()) {
                // The flag is true for each account newer than those before it, so the last one
                // flagged is the most recent: times 5, 9, 7 give true, true, false. An account
                // with time 0 is never flagged.
                listing.Add({account.accountId, account.displayName}, account.lastSignInAt > latest);
                latest = std::max(latest, account.lastSignInAt);
            }
            return listing;
        },
        [this, done](const AccountChoice& choice) {
            // Only a continued choice reaches the backend; the other ends are turned into an
            // outcome and delivered at once.
            if (choice.kind == AccountChoice::Kind::Continued)
                Choose(choice.account.id, chooser_.Ending(done));
            else
                Deliver(done, ChooserOutcome(choice));
        });
}

void InProcessIdentityService::Choose(const std::string& accountId, IdentityCallback done) {
    worker_.Post([this, accountId, configuration = configuration_, done = std::move(done)] {
        backend::IdentitySignInResult result = backend_->SignIn(accountId, configuration.webClientId);
        // A failed sign-in skips this block, so the earlier grant stays valid and a silent sign-in
        // still works with it.
        if (result.Ok()) {
            // The earlier grant of this device is replaced; revoking it keeps one live grant per device.
            backend_->RevokeGrant(SecretFile::Read(grantFile_));
            // A failed write is only logged: the player is signed in all the same, but this grant
            // is not there for the next silent sign-in.
            if (!SecretFile::Write(grantFile_, result.grant))
                Log::Error("The sign-in could not be kept for a silent sign-in");
        }
        Deliver(done, FromBackend(result, configuration.requestIdToken));
    });
}

void InProcessIdentityService::NewAccount(AccountChooser::NewAccountReply reply) {
    // The name is read from the settings before the job is posted. The reply then gets either an
    // account with an empty message, or no account and the backend's reason.
    worker_.Post([this, name = IdentitySettings::NewAccountName.Get(), reply = std::move(reply)] {
        backend::IdentityAccountResult result = backend_->CreateAccount(name);
        if (result.Ok())
            reply(AccountEntry{result.account.accountId, result.account.displayName}, "");
        else
            reply(std::nullopt, result.message);
    });
}

void InProcessIdentityService::SignInSilently(IdentityCallback done) {
    worker_.Post([this, configuration = configuration_, done = std::move(done)]() mutable {
        std::string grant = SecretFile::Read(grantFile_);
        backend::IdentitySignInResult result = backend_->SignInSilently(grant, configuration.webClientId);
        // Other failures keep the file, so a later silent sign-in can try the same grant again.
        if (!grant.empty() && result.code == IdentityStatusCode::SignInRequired)
            SecretFile::Remove(grantFile_);  // revoked or from another provider's store: useless now
        Deliver(std::move(done), FromBackend(result, configuration.requestIdToken));
    });
}

void InProcessIdentityService::SignOut() {
    worker_.Post([this] {
        std::string grant = SecretFile::Read(grantFile_);
        // The file is removed below even when the revocation fails, so this device forgets the
        // account either way.
        if (!backend_->RevokeGrant(grant).ok)
            Log::Error("The identity sign-out could not be stored");
        SecretFile::Remove(grantFile_);
    });
}

}  // namespace bv::services

/*
 * Signs players in at the server with the grants kept in the account book file. Choosing an
 * account and signing in silently both end in SignInWithBook, which sends that account's grant and
 * turns the answer into an outcome through FromReply; creating an account uses FromReply too, but
 * only stores the new grant. The book file is the state these paths share: each step reads it
 * afresh on the connection's worker, which runs one job at a time, so no lock is needed. Jobs
 * posted there carry copies of the file name and configuration, not the service.
 */
#include "services/identity/NetworkIdentityService.h"

#include <nlohmann/json.hpp>

#include "engine/Log.h"
#include "services/common/AccountBook.h"
#include "services/common/Deliver.h"
#include "services/identity/IdentityOutcomes.h"
#include "services/identity/InProcessIdentityService.h"

namespace bv::services {

using nlohmann::json;

namespace {

// The server's sign-in answer as an outcome; `account` and `grant` are filled on success.
IdentityOutcome FromReply(const ServerReply& reply, bool withToken, std::string* grant = nullptr) {
    // Status 0 means no answer came, so there is no body to judge and the connection's own error
    // is passed on.
    if (reply.status == 0)
        return IdentityFailure(IdentityStatusCode::NetworkError, reply.error);
    // With exceptions turned off, text that isn't JSON gives a discarded value; is_object() is
    // false for it, so the checks below cover it too.
    json body = json::parse(reply.body, nullptr, false);
    if (!reply.Ok()) {
        // A refusal's integer "code" is taken as the status code as it stands; a body without one,
        // such as plain text, counts as InternalError.
        int code = body.is_object() && body.contains("code") && body["code"].is_number_integer()
                       ? body["code"].get<int>()
                       : static_cast<int>(IdentityStatusCode::InternalError);
        return IdentityFailure(static_cast<IdentityStatusCode>(code), reply.error);
    }
    if (!body.is_object() || !body.contains("account") || !body["account"].is_object() ||
        !body.contains("idToken") || !body["idToken"].is_string())
        return IdentityFailure(IdentityStatusCode::InternalError, "The server sent a malformed sign-in");
    const json& account = body["account"];
    IdentityOutcome outcome;
    outcome.kind = IdentityOutcome::Kind::Success;
    outcome.userId = account.value("accountId", "");
    outcome.displayName = account.value("displayName", "");
    std::string idToken = body["idToken"].get<std::string>();
    Log::Redact(idToken);
    if (withToken)
        outcome.idToken = idToken;
    if (grant) {
        *grant = body.value("grant", "");
        Log::Redact(*grant);
    }
    // A caller that asks for the grant can't do without it: an account stored with an empty one
    // could not be signed in later.
    if (outcome.userId.empty() || (grant && grant->empty()))
        return IdentityFailure(IdentityStatusCode::InternalError, "The server sent a malformed sign-in");
    return outcome;
}

// On the connection's worker: signs in with the grant of `accountId` in the book.
void SignInWithBook(ServerConnection* connection, const std::string& file, const std::string& accountId,
                    bool silent, const IdentityConfiguration& configuration, IdentityCallback done) {
    AccountBook book = AccountBook::Read(file);
    const AccountBook::Account* account = book.Find(accountId);
    // The same gap has two meanings: a silent sign-in has no usable last account and needs an
    // interactive one, while an interactive choice named an account the book doesn't hold.
    if (!account) {
        Deliver(std::move(done),
                silent ? IdentityFailure(IdentityStatusCode::SignInRequired,
                                         "No account has signed in on this device.")
                       : IdentityFailure(IdentityStatusCode::InvalidAccount, "No such account."));
        return;
    }
    json body = {{"grant", account->secret}, {"clientId", configuration.webClientId}};
    connection->Request("POST", "/identity/v1/signIn", body.dump(),
                        [file, accountId, configuration, done](const ServerReply& reply) {
                            IdentityOutcome outcome = FromReply(reply, configuration.requestIdToken);
                            // Read again, because other jobs may have written the book while the
                            // request was under way; writing the copy from before it would undo
                            // their changes.
                            AccountBook book = AccountBook::Read(file);
                            if (outcome.Succeeded()) {
                                // Set on success only, so a failed attempt leaves the account for
                                // the silent sign-in as it was. Of the failures, just
                                // SignInRequired changes the book; after a NetworkError the grant
                                // stays for another try.
                                book.current = accountId;
                                if (!book.Write(file))
                                    Log::Error("The sign-in could not be kept for a silent sign-in");
                            } else if (outcome.statusCode == IdentityStatusCode::SignInRequired) {
                                // The server no longer knows the grant: the account can't be reached.
                                book.Remove(accountId);
                                book.Write(file);
                            }
                            Deliver(done, outcome);
                        });
}

}  // namespace

// connection_ is declared before photos_ and chooser_, so it is already set when their
// initialisers use it; the parameter has been moved from by then.
NetworkIdentityService::NetworkIdentityService(std::shared_ptr<ServerConnection> connection,
                                               std::string bookFile)
    : connection_(std::move(connection)),
      bookFile_(std::move(bookFile)),
      photos_(connection_, IdentitySettings::PhotoHost.Get(), "/identity/v1/photos/"),
      chooser_(
          "Identity", "Choose an account",
          [connection = connection_.get()](std::function<void()> work) { connection->Post(std::move(work)); },
          [this](AccountChooser::NewAccountReply reply) { NewAccount(std::move(reply)); }) {}

void NetworkIdentityService::Configure(const IdentityConfiguration& configuration) {
    configuration_ = configuration;
}

void NetworkIdentityService::SignIn(IdentityCallback done) {
    chooser_.Open(
        [file = bookFile_] {
            AccountChooser::Listing listing = AccountChooser::OfBook(AccountBook::Read(file));
            // With no account marked as current, as after SignOut, the last in the list is
            // preselected: of three accounts, index 2. An empty list keeps its negative index.
            if (listing.selected < 0 && !listing.accounts.empty())
                listing.selected = static_cast<int>(listing.accounts.size()) - 1;
            return listing;
        },
        [this, done](const AccountChoice& choice) {
            if (choice.kind != AccountChoice::Kind::Continued)
                return Deliver(done, ChooserOutcome(choice));
            ServerConnection* connection = connection_.get();
            // The job holds a plain pointer because it runs on the connection's own worker, which
            // the connection joins before it goes. A shared_ptr here could make the worker the
            // last owner and have it join itself.
            connection->Post([connection, file = bookFile_, id = choice.account.id,
                              configuration = configuration_, finish = chooser_.Ending(done)] {
                SignInWithBook(connection, file, id, false, configuration, finish);
            });
        });
}

// Creates the account and puts it in the book without making it current; that happens when a
// sign-in with it succeeds.
void NetworkIdentityService::NewAccount(AccountChooser::NewAccountReply reply) {
    json body = {{"displayName", IdentitySettings::NewAccountName.Get()},
                 {"clientId", configuration_.webClientId}};
    connection_->Request("POST", "/identity/v1/accounts", body.dump(),
                         [file = bookFile_, reply = std::move(reply)](const ServerReply& answer) {
                             std::string grant;
                             // Passing `grant` makes FromReply insist on one; the ID token is left
                             // out of the outcome, as nothing here uses it.
                             IdentityOutcome created = FromReply(answer, false, &grant);
                             if (!created.Succeeded())
                                 return reply(std::nullopt, created.message);
                             AccountBook book = AccountBook::Read(file);
                             book.Put({created.userId, created.displayName, grant});
                             if (!book.Write(file))
                                 Log::Error("The new account could not be kept on this device");
                             reply(AccountEntry{created.userId, created.displayName}, "");
                         });
}

void NetworkIdentityService::SignInSilently(IdentityCallback done) {
    ServerConnection* connection = connection_.get();
    connection->Post(
        [connection, file = bookFile_, configuration = configuration_, done = std::move(done)]() mutable {
            // The current account is looked up inside the job, not at the call, so a SignOut asked
            // for just before has already cleared it.
            AccountBook book = AccountBook::Read(file);
            SignInWithBook(connection, file, book.current, true, configuration, std::move(done));
        });
}

// Clears the mark of the current account in the book alone; no request goes to the server and the
// stored grants stay.
void NetworkIdentityService::SignOut() {
    std::string file = bookFile_;
    connection_->Post([file] {
        AccountBook book = AccountBook::Read(file);
        book.current.clear();
        if (!book.Write(file))
            Log::Error("The identity sign-out could not be stored");
    });
}

}  // namespace bv::services

/*
 * Connects the game's social calls to the server: a SocialSession holds the token and the dialogs,
 * while the functions here supply its transport over one ServerConnection. Token checks and logins
 * run as posted work that reads the account book, asks the server and ends in a reply made by the
 * session, which brings the result to the main thread. The book on disk is what lasts between
 * runs: a login or a new account adds to it, a log-out or a refused token clears part of it.
 * Posted work captures copies of the book's path, not this object.
 */
#include "services/social/NetworkSocialService.h"

#include <nlohmann/json.hpp>

#include "engine/Log.h"
#include "engine/Settings.h"
#include "services/common/AccountBook.h"
#include "services/common/Deliver.h"
#include "services/social/SocialResults.h"

namespace bv::services {

using nlohmann::json;

namespace {

// Parses without exceptions, so malformed text yields a discarded value instead of a throw. That
// value, and valid JSON such as [1] that is no object, become {}, which lets callers use
// contains() and value() without checking the type first.
json Body(const ServerReply& reply) {
    json body = json::parse(reply.body, nullptr, false);
    return body.is_object() ? body : json::object();
}

}  // namespace

// The member order matters: connection_ is declared first, so it is ready when graph_ and session_
// are built from it and is destroyed after them. That is why the session's post function can hold
// a plain pointer.
NetworkSocialService::NetworkSocialService(std::shared_ptr<ServerConnection> connection, std::string bookFile)
    : connection_(std::move(connection)),
      bookFile_(std::move(bookFile)),
      graph_(connection_, Settings::SocialGraphHost.Get(), "/social/v1/graph/"),
      session_(
          [connection = connection_.get()](std::function<void()> work) { connection->Post(std::move(work)); },
          [this](AccountChooser::NewAccountReply reply) { NewAccount(std::move(reply)); }) {}

// Calls done once on every path: with a token only when the server names its user, otherwise with
// nullopt. A refusal and a missing answer look the same to the caller; they differ only in what
// happens to the book.
void NetworkSocialService::CheckKeptToken(SocialSession::KeptToken done) {
    ServerConnection* connection = connection_.get();
    std::string file = bookFile_;
    connection->Post([connection, file, done = std::move(done)] {
        AccountBook book = AccountBook::Read(file);
        // With no kept token there is nothing to ask, so the check ends without a request.
        if (book.token.empty())
            return done(std::nullopt);
        std::string token = book.token;
        connection->Request(
            "GET", "/social/v1/token", "",
            [file, token, done](const ServerReply& reply) {
                json body = Body(reply);
                // The user's ID comes from the server, not the book. A missing expires_at becomes
                // 0, which SocialSession::LoggedIn treats as expired.
                if (reply.Ok() && body.contains("user_id") && body["user_id"].is_string())
                    return done(
                        AccessToken{token, body["user_id"], body.value("expires_at", int64_t{0}), {}});
                // Only 400 and 401 count as a refusal. Another status, such as 503, or no answer
                // leaves the token in the book, so a later check can still succeed with it.
                if (reply.status == 401 || reply.status == 400) {
                    AccountBook book = AccountBook::Read(file);
                    book.token.clear();
                    book.Write(file);
                } else {
                    Log::Error("The social network login could not be checked: " + reply.error);
                }
                done(std::nullopt);
            },
            token);
    });
}

// The session makes the callback that ends the check, so IsInitialized stays false until the check
// has finished. A failed check still completes initialisation, just without a token.
void NetworkSocialService::Init(std::function<void()> onInitComplete) {
    CheckKeptToken(session_.Init(std::move(onInitComplete)));
}

void NetworkSocialService::ActivateApp() {
    Log::Info("Social network: app activated");
}

void NetworkSocialService::GetLoginStatus(LoginCallback done) {
    CheckKeptToken(session_.LoginStatus(std::move(done)));
}

void NetworkSocialService::LogInWithReadPermissions(const std::vector<std::string>& permissions,
                                                    LoginCallback done) {
    // The list of accounts is read from the file when the chooser asks for it, not when this call
    // is made.
    session_.LogIn([file = bookFile_] { return AccountChooser::OfBook(AccountBook::Read(file)); },
                   [this, permissions](const std::string& accountId, SocialSession::LoginReply reply) {
                       Login(accountId, permissions, std::move(reply));
                   },
                   std::move(done));
}

// The chooser passes on only the account's ID, so the login key is looked up in the book here, on
// the worker.
void NetworkSocialService::Login(const std::string& accountId, const std::vector<std::string>& permissions,
                                 SocialSession::LoginReply reply) {
    ServerConnection* connection = connection_.get();
    std::string file = bookFile_;
    connection->Post([connection, file, accountId, permissions, reply = std::move(reply)] {
        AccountBook book = AccountBook::Read(file);
        const AccountBook::Account* account = book.Find(accountId);
        if (!account)
            return reply(FailedSocialResult<LoginResult>("No such account."));
        json body = {{"login_key", account->secret}, {"permissions", permissions}};
        connection->Request(
            "POST", "/social/v1/login", body.dump(), [file, accountId, reply](const ServerReply& answered) {
                json answer = Body(answered);
                // The token must be a string before it is converted below. A good status without
                // one is reported as malformed, since the reply's own error text describes only
                // failed requests.
                if (!answered.Ok() || !answer.contains("access_token") || !answer["access_token"].is_string())
                    return reply(FailedSocialResult<LoginResult>(
                        answered.Ok() ? "The server sent a malformed login" : answered.error));
                AccessToken token{answer["access_token"],
                                  answer.value("user_id", ""),
                                  answer.value("expires_at", int64_t{0}),
                                  {}};
                // Handed to the log's redaction as soon as the token is known, before the book or
                // the result uses it.
                Log::Redact(token.tokenString);
                // The token records what the server granted, not what was asked for. Entries that
                // are not strings are skipped, and without a list the permissions stay empty.
                if (answer.contains("permissions") && answer["permissions"].is_array())
                    for (const auto& p : answer["permissions"])
                        if (p.is_string())
                            token.permissions.push_back(p.get<std::string>());
                // Read again rather than reusing the copy from before the request: writing that
                // older copy back would drop an account added to the file in between.
                AccountBook book = AccountBook::Read(file);
                book.current = accountId;
                book.token = token.tokenString;
                // A failed write does not fail the login. The session still gets the token, but
                // the next start will not find it in the book.
                if (!book.Write(file))
                    Log::Error("The social network login could not be kept for the next start");
                reply(LoggedInResult(token));
            });
    });
}

// Makes an account for the chooser's "New account". The reply carries an entry with an ID and a
// name, or nullopt with an error text; the login key goes only to the book.
void NetworkSocialService::NewAccount(AccountChooser::NewAccountReply reply) {
    connection_->Request(
        "POST", "/social/v1/accounts", "{}",
        [file = bookFile_, reply = std::move(reply)](const ServerReply& answer) {
            json body = Body(answer);
            // Both the ID and the key are required, because Login finds the account by the first
            // and sends the second. An absent ID reads as "" and is rejected by the same test.
            if (!answer.Ok() || !body.contains("account") || !body["account"].is_object() ||
                !body.contains("login_key") || !body["login_key"].is_string() ||
                body["account"].value("id", "").empty())
                return reply(std::nullopt,
                             answer.error.empty() ? "The server sent a malformed account" : answer.error);
            AccountBook::Account account{body["account"].value("id", ""), body["account"].value("name", ""),
                                         body["login_key"]};
            Log::Redact(account.secret);
            // The book is written before the reply, so that a Continue on the new entry finds the
            // account when Login reads the file.
            AccountBook book = AccountBook::Read(file);
            book.Put(account);
            if (!book.Write(file))
                Log::Error("The new account could not be kept on this device");
            reply(AccountEntry{account.id, account.name}, "");
        });
}

void NetworkSocialService::Graph(const std::string& query, SocialCallback done) {
    std::string path = query;
    // Leading slashes are dropped because the prefix already ends in one: "//me/friends" is sent
    // as "/social/v1/graph/me/friends".
    while (!path.empty() && path.front() == '/')
        path.erase(0, 1);
    connection_->Request(
        "GET", "/social/v1/graph/" + path, "",
        [done](const ServerReply& reply) {
            // Status 0 means there was no HTTP answer, so only the connection's error can be
            // reported. Any other status goes to GraphResult, which takes the error text from the
            // body.
            if (reply.status == 0)
                return Deliver(done, FailedSocialResult<SocialResult>(reply.error));
            Deliver(done, GraphResult(static_cast<int>(reply.status), reply.body));
        },
        session_.TokenString());
}

// Supplies the two network steps of an app request, reading candidates and sending. The session
// passes the token to both, so neither reads session state from another thread.
void NetworkSocialService::AppRequest(const AppRequestParams& params, SocialCallback done) {
    ServerConnection* connection = connection_.get();
    session_.AppRequest(
        params,
        [connection](const std::string& token, const std::string& filter,
                     SocialSession::CandidatesReply reply) {
            connection->Request(
                "POST", "/social/v1/requestCandidates", json{{"filter", filter}}.dump(),
                [reply](const ServerReply& answered) {
                    json answer = Body(answered);
                    std::vector<backend::SocialAccount> candidates;
                    // An entry needs a string ID; the rest has defaults. For example {"id": "7"}
                    // becomes an account with empty names that counts as playing.
                    if (answer.contains("data") && answer["data"].is_array())
                        for (const auto& c : answer["data"])
                            if (c.is_object() && c.contains("id") && c["id"].is_string())
                                candidates.push_back({c["id"], c.value("name", ""), c.value("first_name", ""),
                                                      c.value("plays", true)});
                    reply(std::move(candidates),
                          answered.Ok() ? backend::Status::Ok() : backend::Status::Error(answered.error));
                },
                token);
        },
        [connection](const AppRequestParams& params, const std::string& token,
                     const std::vector<std::string>& to, SocialSession::SocialReply reply) {
            // The recipients are those chosen in the dialog, which may differ from params.to.
            json body = {
                {"message", params.message}, {"title", params.title}, {"data", params.data}, {"to", to}};
            connection->Request(
                "POST", "/social/v1/appRequests", body.dump(),
                [reply](const ServerReply& answered) {
                    json answer = Body(answered);
                    if (!answered.Ok() || !answer.contains("request") || !answer["request"].is_string())
                        return reply(FailedSocialResult<SocialResult>(
                            answered.Ok() ? "The server sent a malformed answer" : answered.error));
                    // Reports the recipients the server lists, not the ones asked for; without a
                    // list the result's "to" is empty.
                    std::vector<std::string> sentTo;
                    if (answer.contains("to") && answer["to"].is_array())
                        for (const auto& id : answer["to"])
                            if (id.is_string())
                                sentTo.push_back(id.get<std::string>());
                    reply(AppRequestSent(answer["request"], sentTo));
                },
                token);
        },
        std::move(done));
}

// The session drops its token at once, so a Graph call made right after carries none. The book
// follows on the worker, where its file is handled.
void NetworkSocialService::LogOut() {
    session_.LogOut();
    std::string file = bookFile_;
    connection_->Post([file] {
        AccountBook book = AccountBook::Read(file);
        book.token.clear();
        book.current.clear();
        book.Write(file);
    });
}

}  // namespace bv::services

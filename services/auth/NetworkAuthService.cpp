/*
 * Sends sign-ins, links and sign-outs as requests over a shared connection and turns the JSON
 * replies into users. Reply callbacks update the connection's token and the session file, then
 * hand the user to state_, which decides on the main thread whether it becomes current. The
 * constructor posts the restore of the kept session first, and Worker holds back CheckDependencies
 * answers until that has ended.
 */
#include "services/auth/NetworkAuthService.h"

#include <future>
#include <nlohmann/json.hpp>

#include "engine/Log.h"
#include "engine/MainThreadQueue.h"
#include "services/common/Deliver.h"
#include "services/common/SecretFile.h"

namespace bv::services {

using nlohmann::json;

std::optional<AuthUser> NetworkAuthService::ParseUser(const std::string& text) {
    // With exceptions turned off, malformed text gives a discarded value, which is not an object
    // and so ends as nullopt.
    json body = json::parse(text, nullptr, false);
    if (!body.is_object() || !body.contains("user") || !body["user"].is_object())
        return std::nullopt;
    const json& u = body["user"];
    if (!u.contains("uid") || !u["uid"].is_string())
        return std::nullopt;
    // Only the uid is required. A user of {"uid": "a1"} comes out anonymous, with empty name and
    // photo and no providers.
    AuthUser user;
    user.uid = u["uid"].get<std::string>();
    user.displayName = u.value("displayName", "");
    user.photoUrl = u.value("photoUrl", "");
    user.anonymous = u.value("anonymous", true);
    if (u.contains("providers") && u["providers"].is_array())
        for (const auto& p : u["providers"])
            if (p.is_object())
                user.providers.push_back({p.value("provider", ""), p.value("subject", "")});
    return user;
}

NetworkAuthService::NetworkAuthService(std::shared_ptr<ServerConnection> connection, std::string sessionFile)
    : connection_(std::move(connection)),
      sessionFile_(std::move(sessionFile)),
      worker_(std::make_shared<Worker>()) {
    // What is posted holds this shared state and copies, not the service itself, which may be
    // destroyed while the restore is still under way.
    auto worker = worker_;
    // Raw in what runs on the worker: the connection outlives its worker's callbacks.
    ServerConnection* connection_ptr = connection_.get();
    std::string file = sessionFile_;
    connection_->Post([restore = state_.Restore(), worker, connection_ptr, file] {
        // Every way out of the restore has to call this, or the answers waiting in afterRestore
        // would never be delivered.
        auto finish = [worker] {
            worker->restoring = false;
            for (auto& f : worker->afterRestore)
                f();
            worker->afterRestore.clear();
        };
        std::string token = SecretFile::Read(file);
        if (token.empty())
            return finish();
        // The kept token is passed for this request alone; the connection gets it only once the
        // server has answered with a user.
        connection_ptr->Request(
            "GET", "/auth/v1/user", "",
            [restore, finish, connection_ptr, file, token](const ServerReply& reply) {
                auto user = reply.Ok() ? ParseUser(reply.body) : std::nullopt;
                if (user) {
                    connection_ptr->SetToken(token);
                    restore(*user);
                } else if (reply.status == 401) {
                    Log::Info("The stored session was not accepted: " + reply.error);
                    SecretFile::Remove(file);
                } else {
                    // Also reached by a 500 or by a good reply without a readable user. Only a 401
                    // says that the token itself is refused, so here the file stays.
                    Log::Error("The stored session could not be checked: " + reply.error);
                }
                // Comes last, so that the restored user is posted to the main thread ahead of the
                // answers released here.
                finish();
            },
            token);
    });
}

NetworkAuthService::~NetworkAuthService() {
    // A sign-out forgets the kept session on the worker; a game closed right after it must not
    // start signed in again, so the worker runs what was posted before this service goes.
    if (!signedOut_ || connection_->OnWorker())
        return;
    // Shared with the job, because the wait gives up after 5 seconds and the job may run after
    // this destructor has returned.
    auto ran = std::make_shared<std::promise<void>>();
    auto future = ran->get_future();
    connection_->Post([ran] { ran->set_value(); });
    future.wait_for(std::chrono::seconds(5));
}

void NetworkAuthService::CheckDependencies(std::function<void(int status)> done) {
    auto worker = worker_;
    auto post = [done] { Deliver(done, 0); };
    // The status is 0 however the restore ended; waiting only gives a kept user the chance to
    // become current first. The restoring flag and the list are used only on the worker, so they
    // need no lock.
    connection_->Post([worker, post] {
        if (worker->restoring)
            worker->afterRestore.push_back(post);
        else
            post();
    });
}

void NetworkAuthService::Call(const std::string& op, std::string body, bool signIn, AuthCallback done) {
    ServerConnection* connection = connection_.get();
    std::string file = sessionFile_;
    connection_->Request("POST", "/auth/v1/" + op, std::move(body),
                         [connection, file, signIn,
                          answer = state_.Expect(signIn, std::move(done))](const ServerReply& reply) {
                             auto user = reply.Ok() ? ParseUser(reply.body) : std::nullopt;
                             if (user && signIn) {
                                 json response = json::parse(reply.body, nullptr, false);
                                 std::string token = response.value("token", "");
                                 // Read before SetToken replaces it, and passed explicitly to the
                                 // sign-out request. If the server gave the same token again, that
                                 // request would end the new session, hence the comparison.
                                 std::string previous = connection->Token();
                                 // The previous session of this device ends with the new sign-in.
                                 if (!previous.empty() && previous != token)
                                     connection->Request("POST", "/auth/v1/signOut", "", {}, previous);
                                 connection->SetToken(token);
                                 if (!SecretFile::Write(file, token))
                                     Log::Error("The sign-in could not be kept for the next start");
                             }
                             // A good reply without a readable user gets a message of its own.
                             // When there is a user, the text is ignored by the answer.
                             answer(user,
                                    reply.Ok() && !user ? "The server sent a malformed user" : reply.error);
                         });
}

void NetworkAuthService::SignInAnonymously(AuthCallback done) {
    Call("signInAnonymously", "", true, std::move(done));
}

void NetworkAuthService::SignInWithCredential(const Credential& credential, AuthCallback done) {
    Call("signInWithCredential", json{{"provider", credential.provider}, {"token", credential.token}}.dump(),
         true, std::move(done));
}

void NetworkAuthService::LinkWithCredential(const Credential& credential, AuthCallback done) {
    if (!state_.User()) {
        // Posted and not called directly, so done runs after this method has returned, as with
        // answers that come from the server.
        MainThreadQueue::Instance().Post([done] {
            if (done)
                done(std::nullopt, AuthError{"No user is signed in", false});
        });
        return;
    }
    Call("link", json{{"provider", credential.provider}, {"token", credential.token}}.dump(), false,
         std::move(done));
}

void NetworkAuthService::SignOut() {
    state_.SignOut();
    // Tells the destructor that it has to wait for the job posted below.
    signedOut_ = true;
    ServerConnection* connection = connection_.get();
    std::string file = sessionFile_;
    connection_->Post([connection, file] {
        // Read when the job runs, so it is the token that earlier work on the worker left there.
        // The request takes it as an argument because the connection's own copy is cleared next.
        std::string token = connection->Token();
        if (!token.empty())
            connection->Request("POST", "/auth/v1/signOut", "", {}, token);
        connection->SetToken("");
        SecretFile::Remove(file);
    });
}

}  // namespace bv::services

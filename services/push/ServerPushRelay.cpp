/*
 * Turns blocking push calls into requests on the server connection, and collects notifications
 * from an event stream until TakeDue hands them out. RegisterDevice ties the inbox to a player and
 * a session token and opens the stream; the token listener undoes that tie when the session
 * changes and asks the client to register again. The inbox is shared with the callbacks through
 * weak pointers, so a late callback finds it gone or marked closed and does nothing. Its mutex
 * guards that state and is not held while waiting for a server answer.
 */
#include "services/push/ServerPushRelay.h"

#include <future>

#include <nlohmann/json.hpp>

#include "engine/Log.h"

namespace bv::services {

using nlohmann::json;

// The listener can fire after this relay is destroyed, so it captures a weak inbox and not `this`.
ServerPushRelay::ServerPushRelay(std::shared_ptr<ServerConnection> connection)
    : connection_(std::move(connection)), inbox_(std::make_shared<Inbox>()) {
    std::weak_ptr<Inbox> weak = inbox_;
    // A raw pointer, because a shared one held in the connection's own listener would keep the
    // connection alive through itself.
    ServerConnection* connection_ptr = connection_.get();
    // Runs on the connection's worker after every change of the session.
    connection_->OnTokenChanged([weak, connection_ptr] {
        auto inbox = weak.lock();
        if (!inbox)
            return;
        std::string token = connection_ptr->Token();
        std::function<void()> ready;
        {
            std::lock_guard lock(inbox->mutex);
            // An unchanged token leaves the stream alone, so a repeated signal for the same
            // session does not force a new registration.
            if (inbox->closed || token == inbox->token)
                return;
            // The stream of the old session ends with it; the device registers again for the new one.
            if (inbox->stream)
                connection_ptr->CloseStream(inbox->stream);
            inbox->stream = 0;
            // With no player set, the old stream's `ended` callback and a pending reopen see a
            // mismatch and stop, and TakeDue answers nothing for the old player.
            inbox->playerId.clear();
            inbox->token.clear();
            // An empty token is a sign-out: there is no player to register for, so the listener is
            // not called.
            if (!token.empty())
                ready = inbox->ready;
        }
        // Called after the mutex is released: the listener may call back into the relay, whose
        // methods lock the same non-recursive mutex.
        if (ready)
            ready();
    });
}

bool ServerPushRelay::Ready() const {
    return !connection_->Token().empty();
}

// Keeps one listener; a second call replaces the first. It is not called for a session that is
// already signed in, so the caller has to check Ready() itself.
void ServerPushRelay::OnReady(std::function<void()> listener) {
    std::lock_guard lock(inbox_->mutex);
    inbox_->ready = std::move(listener);
}

ServerPushRelay::~ServerPushRelay() {
    std::lock_guard lock(inbox_->mutex);
    // A callback that has already locked its weak pointer keeps the inbox alive past this
    // destructor; the flag tells it to stop.
    inbox_->closed = true;
    if (inbox_->stream)
        connection_->CloseStream(inbox_->stream);
}

// Makes the asynchronous request synchronous by waiting on a future that the reply callback
// fulfils. It must not run on the thread that delivers replies, or the wait would block its own
// answer.
ServerReply ServerPushRelay::Call(const std::string& method, const std::string& path, std::string body) {
    // A promise cannot be copied, so it is shared to let the callback holding it be copied.
    auto promise = std::make_shared<std::promise<ServerReply>>();
    auto answer = promise->get_future();
    connection_->Request(method, path, std::move(body),
                         [promise](const ServerReply& r) { promise->set_value(r); });
    // Only the request holds the promise: a connection closing with it breaks it and ends the wait.
    promise.reset();
    try {
        return answer.get();
    } catch (const std::future_error&) {
        // The body is empty here, so RegisterDevice and Post take their error branches and report
        // this text.
        return {0, "", "The server connection is closed"};
    }
}

std::optional<backend::PushDevice> ServerPushRelay::RegisterDevice(const std::string& appId,
                                                                   const std::string& playerId,
                                                                   std::string* error) {
    ServerReply r = Call("POST", "/push/v1/devices", json{{"app_id", appId}, {"player_id", playerId}}.dump());
    // Parsing with exceptions off gives a discarded value for bad or empty text, which fails
    // is_object() below.
    json d = json::parse(r.body, nullptr, false);
    if (!r.Ok() || !d.is_object() || !d.contains("id") || !d["id"].is_string()) {
        if (error)
            *error = r.error.empty() ? "The server sent a malformed device" : r.error;
        return std::nullopt;
    }
    backend::PushDevice device{d["id"], d.value("app_id", ""), d.value("subscribed", false),
                               d.value("external_user_id", "")};
    bool open = false;
    {
        std::lock_guard lock(inbox_->mutex);
        std::string token = connection_->Token();
        // Registering the same player again in the same session keeps the running stream; a
        // different player or token replaces it.
        if (inbox_->playerId != device.playerId || inbox_->token != token) {
            if (inbox_->stream)
                connection_->CloseStream(inbox_->stream);
            inbox_->stream = 0;
            inbox_->playerId = device.playerId;
            inbox_->token = token;
            // The token may have gone empty while the request was waiting; then no stream is
            // opened, though the device is still returned.
            open = !token.empty();
        }
    }
    // Has to wait until the lock above is released, because OpenStream takes the same mutex to
    // store the stream's id.
    if (open)
        OpenStream(device.playerId, 0);
    return device;
}

// Opens the player's event stream and arranges its own reopening. `attempt` is 0 from
// RegisterDevice and grows with each reopening, which sets the pause before the next one.
void ServerPushRelay::OpenStream(const std::string& playerId, int attempt) {
    std::weak_ptr<Inbox> weak = inbox_;
    ServerConnection* connection = connection_.get();
    ServerConnection::StreamCallbacks callbacks;
    callbacks.event = [weak](const std::string& event, const std::string& data) {
        auto inbox = weak.lock();
        json m = json::parse(data, nullptr, false);
        if (!inbox || event != "notification" || !m.is_object())
            return;
        backend::PushMessage message;
        message.notificationId = m.value("notification_id", "");
        message.body = m.value("body", "");
        message.title = m.value("title", "");
        // The data stays as JSON text; a message without it gets the text "null", which still
        // parses.
        message.dataJson = m.contains("data") ? m["data"].dump() : "null";
        message.sendAfter = m.value("send_after", int64_t{0});
        std::lock_guard lock(inbox->mutex);
        inbox->messages.push_back(std::move(message));
    };
    // Needs the relay to be owned by a shared_ptr; otherwise this handle is empty and a dropped
    // stream is not reopened.
    std::weak_ptr<ServerPushRelay> self = weak_from_this();
    callbacks.ended = [weak, self, connection, playerId, attempt](const ServerReply&) {
        auto inbox = weak.lock();
        if (!inbox)
            return;
        {
            std::lock_guard lock(inbox->mutex);
            // A different player here means the session ended or another device was registered, so
            // this stream must not come back.
            if (inbox->closed || inbox->playerId != playerId)
                return;
        }
        // The pause doubles up to a cap: attempts 0, 1, 2 and 3 wait 1000, 2000, 4000 and 8000 ms,
        // and attempt 4 stays at 4 and waits 8000 again.
        int next = std::min(attempt + 1, 4);
        connection->Post(
            [weak, self, playerId, next] {
                auto inbox = weak.lock();
                auto relay = self.lock();
                if (!inbox || !relay)
                    return;
                {
                    std::lock_guard lock(inbox->mutex);
                    // Checked a second time because the session can change during the pause.
                    if (inbox->closed || inbox->playerId != playerId)
                        return;
                }
                relay->OpenStream(playerId, next);
            },
            std::chrono::milliseconds(1000 << (next - 1)));
    };
    uint64_t id = connection_->OpenStream("/push/v1/devices/" + playerId + "/stream", std::move(callbacks));
    std::lock_guard lock(inbox_->mutex);
    // The stored id is what the token listener, RegisterDevice and the destructor use to close the
    // stream.
    inbox_->stream = id;
}

backend::Status ServerPushRelay::SetSubscribed(const std::string& playerId, bool subscribed) {
    ServerReply r = Call("PUT", "/push/v1/devices/" + playerId + "/subscription",
                         json{{"subscribed", subscribed}}.dump());
    return r.Ok() ? backend::Status::Ok() : backend::Status::Error(r.error);
}

backend::Status ServerPushRelay::SetExternalUserId(const std::string& playerId,
                                                   const std::string& externalUserId) {
    ServerReply r = Call("PUT", "/push/v1/devices/" + playerId + "/external_user_id",
                         json{{"external_user_id", externalUserId}}.dump());
    return r.Ok() ? backend::Status::Ok() : backend::Status::Error(r.error);
}

// The caller's time is ignored and not sent to the server.
backend::PushPostResult ServerPushRelay::Post(const std::string& notificationJson, int64_t) {
    ServerReply r = Call("POST", "/push/v1/notifications", notificationJson);
    json body = json::parse(r.body, nullptr, false);
    // Callers expect a JSON object even on failure, so one is built: a closed connection gives
    // {"errors":["The server connection is closed"]}. An object from the server is passed on
    // unchanged, also when the request failed.
    if (!body.is_object())
        return {
            false,
            json{{"errors", json::array({r.error.empty() ? "No answer from the server" : r.error})}}.dump()};
    return {r.Ok(), r.body};
}

// Makes no server call: it only empties the inbox that the stream fills, and answers nothing for a
// player other than the registered one.
std::vector<backend::PushMessage> ServerPushRelay::TakeDue(const std::string& playerId, int64_t nowSeconds) {
    std::vector<backend::PushMessage> due;
    std::lock_guard lock(inbox_->mutex);
    if (playerId != inbox_->playerId)
        return due;
    for (auto it = inbox_->messages.begin(); it != inbox_->messages.end();) {
        // With nowSeconds 60, messages due at 0, 100 and 50 yield the first and third in arrival
        // order, and the second stays for a later call. A message without "send_after" has 0 and
        // is due at once.
        if (it->sendAfter <= nowSeconds) {
            due.push_back(std::move(*it));
            it = inbox_->messages.erase(it);
        } else {
            ++it;
        }
    }
    return due;
}

// Reports the tap to the server; the inbox is not touched, since TakeDue has already removed the
// message.
backend::Status ServerPushRelay::MarkOpened(const std::string& playerId, const std::string& notificationId) {
    ServerReply r = Call("POST", "/push/v1/devices/" + playerId + "/opened",
                         json{{"notification_id", notificationId}}.dump());
    return r.Ok() ? backend::Status::Ok() : backend::Status::Error(r.error);
}

}  // namespace bv::services

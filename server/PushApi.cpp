/*
 * Serves the push routes and delivers due notifications over the event streams that devices hold
 * open. Handle checks a request and hands the store work to offload_; a stream request ends by
 * adding its stream to streams_. One background thread, started by the constructor, runs Deliver
 * every 250 ms or after Wake, which takes the due notifications of the devices in streams_ and
 * sends them. mutex_ guards streams_, stopping_ and woken_, and is not held while Deliver calls
 * the store or sends.
 */
#include "server/PushApi.h"

#include <chrono>
#include <condition_variable>
#include <ctime>

#include <nlohmann/json.hpp>

namespace bv::server {

using nlohmann::json;

namespace {

json DeviceJson(const backend::PushDevice& d) {
    return {{"id", d.playerId},
            {"app_id", d.appId},
            {"subscribed", d.subscribed},
            {"external_user_id", d.externalUserId}};
}

HttpResponse StatusAnswer(const backend::Status& s) {
    return s.ok ? JsonResponse("{}") : ErrorResponse(400, s.message);
}

// The text between the first '[' and the next ']', "" when either is missing.
std::string Bracketed(const std::string& text) {
    // "Play? [123] [456]" gives "123": only the first pair counts. "[]" gives "" just as a missing
    // bracket does.
    size_t open = text.find('[');
    if (open == std::string::npos)
        return {};
    size_t close = text.find(']', open + 1);
    if (close == std::string::npos)
        return {};
    return text.substr(open + 1, close - open - 1);
}

}  // namespace

PushApi::PushApi(std::shared_ptr<backend::PushBackend> push, std::shared_ptr<SessionCache> sessions,
                 Offload offload)
    : push_(std::move(push)), sessions_(std::move(sessions)), offload_(std::move(offload)) {
    deliverer_ = std::thread([this] {
        std::unique_lock lock(mutex_);
        while (!stopping_) {
            // The predicate is checked under the lock, so a Wake that came before the wait ends it
            // at once. A timeout goes on to Deliver as well, which picks up notifications whose
            // send time has just come.
            wake_.wait_for(lock, std::chrono::milliseconds(250), [this] { return stopping_ || woken_; });
            if (stopping_)
                break;
            // Cleared before Deliver, not after: a Wake during the delivery sets it again and
            // causes another round without waiting.
            woken_ = false;
            // Deliver locks mutex_ itself, and std::mutex is not recursive, so holding it here
            // would deadlock.
            lock.unlock();
            Deliver();
            lock.lock();
        }
    });
}

PushApi::~PushApi() {
    Stop();
}

void PushApi::Wake() {
    {
        std::lock_guard lock(mutex_);
        woken_ = true;
    }
    wake_.notify_all();
}

void PushApi::Stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    // Waits for a delivery under way to finish. When the destructor calls Stop after an explicit
    // one, the thread is no longer joinable and nothing happens.
    if (deliverer_.joinable())
        deliverer_.join();
}

// Drops closed streams, copies the rest under the lock, then works on the copy. The copied
// shared_ptrs keep the streams alive if another thread changes streams_ meanwhile.
void PushApi::Deliver() {
    std::map<std::string, std::vector<DeviceStream>> open;
    {
        std::lock_guard lock(mutex_);
        for (auto it = streams_.begin(); it != streams_.end();) {
            auto& list = it->second;
            list.erase(
                std::remove_if(list.begin(), list.end(), [](const auto& s) { return s.stream->Closed(); }),
                list.end());
            if (list.empty()) {
                it = streams_.erase(it);
            } else {
                open[it->first] = list;
                ++it;
            }
        }
    }
    // TakeDue is asked only for devices with a stream here; with none open the store isn't
    // touched.
    if (open.empty())
        return;
    std::vector<std::string> ids;
    for (const auto& entry : open)
        ids.push_back(entry.first);
    for (const auto& [id, m] : push_->TakeDue(ids, std::time(nullptr))) {
        // Data that is not valid JSON is sent as null, so the rest of the notification still goes
        // out.
        json data = json::parse(m.dataJson, nullptr, false);
        std::string event = json{
            {"notification_id", m.notificationId},
            {"body", m.body},
            {"title", m.title},
            {"data", data.is_discarded() ? json() : data},
            {"send_after",
             m.sendAfter}}.dump(-1, ' ', false, json::error_handler_t::replace);
        for (auto& s : open[id])
            s.stream->Send("notification", event);
    }
}

bool PushApi::Handle(const HttpRequest& request, const std::shared_ptr<Exchange>& exchange) {
    static const std::string kDevices = "/push/v1/devices";
    const std::string& path = request.path;
    auto push = push_;
    if (path == "/push/v1/notifications" && request.method == "POST") {
        std::string token = SessionCache::TokenOf(request);
        // Tells a store that can't be asked (503) from a token with no session (403); a request
        // without a token never reaches Resolve.
        bool unavailable = false;
        std::optional<json> auth = token.empty() ? std::nullopt : sessions_->Resolve(token, &unavailable);
        if (unavailable) {
            exchange->Respond(JsonResponse(R"({"errors":["The account store is unavailable"]})", 503));
            return true;
        }
        if (!auth) {
            exchange->Respond(JsonResponse(R"({"errors":["Sign in to send notifications"]})", 403));
            return true;
        }
        json post = json::parse(request.body, nullptr, false);
        std::string text;
        if (post.is_object() && post.contains("contents") && post["contents"].is_object() &&
            post["contents"].contains("en") && post["contents"]["en"].is_string())
            text = post["contents"]["en"].get<std::string>();
        if (text.find('[') != std::string::npos) {
            // A sender with no linked ID has null here and fails is_string. A text with "[123]"
            // passes only for the sender whose social_id is "123".
            const json& socialId = (*auth)["token"]["social_id"];
            if (!socialId.is_string() || Bracketed(text) != socialId.get<std::string>()) {
                exchange->Respond(JsonResponse(
                    R"({"errors":["The sender ID in the notification is not the sender's own"]})", 403));
                return true;
            }
        }
        offload_([push, exchange, body = request.body] {
            backend::PushPostResult r = push->Post(body, std::time(nullptr));
            exchange->Respond(JsonResponse(r.response, r.ok ? 200 : 400));
        });
        return true;
    }
    if (path.rfind(kDevices, 0) != 0)
        return false;
    std::string rest = path.substr(kDevices.size());
    // An empty body counts as {}, so a stream request without one passes the object check.
    json body = json::parse(request.body.empty() ? "{}" : request.body, nullptr, false);
    if (!body.is_object()) {
        exchange->Respond(ErrorResponse(400, "The body must be a JSON object"));
        return true;
    }
    const std::string token = SessionCache::TokenOf(request);
    if (token.empty()) {
        exchange->Respond(ErrorResponse(401, "Sign in first"));
        return true;
    }
    auto sessions = sessions_;
    // The signed-in player of the request, or an answer that refuses it.
    auto player = [sessions, token](std::string& uid) -> std::optional<HttpResponse> {
        std::optional<json> auth = sessions->Resolve(token);
        if (!auth || !(*auth)["uid"].is_string())
            return ErrorResponse(401, "Sign in first");
        uid = (*auth)["uid"].get<std::string>();
        return std::nullopt;
    };
    if (rest.empty() && request.method == "POST") {
        std::string appId = body.value("app_id", "");
        std::string playerId = body.value("player_id", "");
        offload_([push, exchange, player, appId, playerId] {
            std::string uid, error;
            // A filled optional is the refusal to send; an empty one means uid is set.
            if (auto refused = player(uid))
                return exchange->Respond(std::move(*refused));
            auto device = push->RegisterDevice(appId, playerId, &error, uid);
            exchange->Respond(device ? JsonResponse(DeviceJson(*device).dump()) : ErrorResponse(400, error));
        });
        return true;
    }
    // The search starts at 1 to skip the leading slash: in "/abc/stream" it finds 4, so id is
    // "abc" and op is "stream".
    size_t slash = rest.find('/', 1);
    if (rest.size() < 2 || rest[0] != '/' || slash == std::string::npos) {
        exchange->Respond(ErrorResponse(404, "No such push operation"));
        return true;
    }
    std::string id = rest.substr(1, slash - 1);
    std::string op = rest.substr(slash + 1);
    std::function<HttpResponse()> work;
    if (op == "stream" && request.method == "GET") {
        // Opened once the device is known to be the player's: never a stream of someone else's.
    } else if (op == "subscription" && request.method == "PUT" && body.contains("subscribed") &&
               body["subscribed"].is_boolean()) {
        bool subscribed = body["subscribed"];
        work = [push, id, subscribed] { return StatusAnswer(push->SetSubscribed(id, subscribed)); };
    } else if (op == "external_user_id" && request.method == "PUT") {
        std::string external = body.value("external_user_id", "");
        work = [push, id, external] { return StatusAnswer(push->SetExternalUserId(id, external)); };
    } else if (op == "opened" && request.method == "POST") {
        std::string notification = body.value("notification_id", "");
        work = [push, id, notification] { return StatusAnswer(push->MarkOpened(id, notification)); };
    } else {
        exchange->Respond(ErrorResponse(404, "No such push operation"));
        return true;
    }
    // The owner is checked before work runs, so none of the operations touches a device that
    // belongs to another player. An empty work stands for the stream request. The job uses this to
    // reach streams_, so the PushApi must outlive it.
    offload_([this, push, exchange, player, id, token, work] {
        std::string uid;
        if (auto refused = player(uid))
            return exchange->Respond(std::move(*refused));
        if (push->Owner(id) != uid)
            return exchange->Respond(ErrorResponse(403, "This device is not the signed-in player's"));
        if (work)
            return exchange->Respond(work());
        auto stream = exchange->OpenStream();
        std::lock_guard lock(mutex_);
        // Only the hash of the token is kept, the same form RevokeSession compares with.
        streams_[id].push_back({stream, backend::AuthBackend::SessionHash(token)});
    });
    return true;
}

void PushApi::RevokeSession(const std::string& sessionHash) {
    std::lock_guard lock(mutex_);
    // A session can hold streams on several devices, so the whole map is searched. Closed streams
    // stay listed until the next Deliver removes them.
    for (auto& [id, list] : streams_)
        for (auto& open : list)
            if (open.session == sessionHash)
                open.stream->Close();
}

}  // namespace bv::server

#pragma once
// The push service over HTTP:
//
//   POST /push/v1/devices {"app_id","player_id"}                 -> the device (registered or kept)
//   PUT  /push/v1/devices/<id>/subscription {"subscribed": bool}
//   PUT  /push/v1/devices/<id>/external_user_id {"external_user_id": "..."}
//   POST /push/v1/devices/<id>/opened {"notification_id": "..."}
//   GET  /push/v1/devices/<id>/stream  (text/event-stream)       -> "notification" events
//   POST /push/v1/notifications <the service's post>  (session)  -> {"id", "recipients"} or {"errors"}
//
// The device calls and streams need a signed-in session ("Authorization: Bearer"; 401 without),
// and a device belongs to the player who registered it: another player's device is refused (403),
// and registering it again gives that player a new push ID instead. A sign-out closes the streams
// opened with its session (RevokeSession).
//
// A device is {"id","app_id","subscribed","external_user_id"}; a notification event's data is
// {"notification_id","body","title","data","send_after"}. Each notification reaches its device
// once, through the device's stream, as soon as its send time has come (checked every 250 ms, and
// at once on Wake: a post through another server sharing the store wakes this one).
//
// The relay refuses (403) a post from a signed-out sender, and a challenge whose bracketed sender
// ID ("...\n[123]") is not the sender's own social network ID, so nobody can challenge in another
// player's name. Store calls run on `offload` workers.
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "backend/push/PushBackend.h"
#include "server/HttpTypes.h"
#include "server/SessionCache.h"

namespace bv::server {

class PushApi {
  public:
    using Offload = std::function<void(std::function<void()>)>;
    PushApi(std::shared_ptr<backend::PushBackend> push, std::shared_ptr<SessionCache> sessions,
            Offload offload);
    ~PushApi();  // stops delivering

    bool Handle(const HttpRequest& request, const std::shared_ptr<Exchange>& exchange);
    // Delivers what is due now instead of at the next check.
    void Wake();
    // Closes the device streams opened with this session (named by its hash, AuthBackend::SessionHash).
    void RevokeSession(const std::string& sessionHash);
    void Stop();

  private:
    void Deliver();

    std::shared_ptr<backend::PushBackend> push_;
    std::shared_ptr<SessionCache> sessions_;
    Offload offload_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    bool woken_ = false;
    struct DeviceStream {
        std::shared_ptr<EventStream> stream;
        std::string session;  // the hash of the session it was opened with
    };
    std::map<std::string, std::vector<DeviceStream>> streams_;  // by push ID
    std::thread deliverer_;
};

}  // namespace bv::server

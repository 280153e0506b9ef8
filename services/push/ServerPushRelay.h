#pragma once
// PushRelay over brainvoy-server's push API (server/PushApi.h). The device calls go with the
// signed-in session, so the relay is Ready while a player is signed in, and each new session makes
// the client register its device again (the server keeps a device to the player who registered
// it). A registered device opens its own event stream with that session, and the notifications
// that arrive there wait here until the client takes them; a dropped stream is opened again after
// a pause (1 s, growing to 8 s); a sign-out closes it. The calls block until the
// server answers (at most 30 s), so they belong on the push client's worker, never the main thread.
// Thread-safe.
#include <deque>
#include <memory>
#include <mutex>

#include "services/net/ServerConnection.h"
#include "services/push/PushRelay.h"

namespace bv::services {

class ServerPushRelay : public PushRelay, public std::enable_shared_from_this<ServerPushRelay> {
  public:
    explicit ServerPushRelay(std::shared_ptr<ServerConnection> connection);
    ~ServerPushRelay() override;

    bool Ready() const override;
    void OnReady(std::function<void()> listener) override;
    std::optional<backend::PushDevice> RegisterDevice(const std::string& appId, const std::string& playerId,
                                                      std::string* error) override;
    backend::Status SetSubscribed(const std::string& playerId, bool subscribed) override;
    backend::Status SetExternalUserId(const std::string& playerId,
                                      const std::string& externalUserId) override;
    backend::PushPostResult Post(const std::string& notificationJson, int64_t nowSeconds) override;
    std::vector<backend::PushMessage> TakeDue(const std::string& playerId, int64_t nowSeconds) override;
    backend::Status MarkOpened(const std::string& playerId, const std::string& notificationId) override;

  private:
    ServerReply Call(const std::string& method, const std::string& path, std::string body);
    void OpenStream(const std::string& playerId, int attempt);

    std::shared_ptr<ServerConnection> connection_;
    struct Inbox {
        std::mutex mutex;
        std::deque<backend::PushMessage> messages;
        std::string playerId;
        uint64_t stream = 0;
        bool closed = false;
        std::string token;  // the session the stream was opened with
        std::function<void()> ready;
    };
    std::shared_ptr<Inbox> inbox_;
};

}  // namespace bv::services

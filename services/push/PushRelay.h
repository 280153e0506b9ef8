#pragma once
// Where the push client's calls go: the push service of this process, or brainvoy-server's
// (ServerPushRelay). Same calls and answers as backend::PushBackend; they may block (disk, network),
// so the client makes them on its worker thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backend/push/PushBackend.h"

namespace bv::services {

class PushRelay {
  public:
    virtual ~PushRelay() = default;
    // A device can be registered now (brainvoy-server's relay: a player is signed in).
    virtual bool Ready() const { return true; }
    // `listener` runs (on any thread) each time the relay becomes ready for a player: the client
    // then registers its device again, for the player now signed in.
    virtual void OnReady(std::function<void()> listener) { (void)listener; }
    virtual std::optional<backend::PushDevice> RegisterDevice(const std::string& appId,
                                                              const std::string& playerId,
                                                              std::string* error) = 0;
    virtual backend::Status SetSubscribed(const std::string& playerId, bool subscribed) = 0;
    virtual backend::Status SetExternalUserId(const std::string& playerId,
                                              const std::string& externalUserId) = 0;
    virtual backend::PushPostResult Post(const std::string& notificationJson, int64_t nowSeconds) = 0;
    virtual std::vector<backend::PushMessage> TakeDue(const std::string& playerId, int64_t nowSeconds) = 0;
    virtual backend::Status MarkOpened(const std::string& playerId, const std::string& notificationId) = 0;
};

class LocalPushRelay : public PushRelay {
  public:
    explicit LocalPushRelay(std::shared_ptr<backend::PushBackend> backend) : backend_(std::move(backend)) {}
    std::optional<backend::PushDevice> RegisterDevice(const std::string& appId, const std::string& playerId,
                                                      std::string* error) override {
        return backend_->RegisterDevice(appId, playerId, error);
    }
    backend::Status SetSubscribed(const std::string& playerId, bool subscribed) override {
        return backend_->SetSubscribed(playerId, subscribed);
    }
    backend::Status SetExternalUserId(const std::string& playerId,
                                      const std::string& externalUserId) override {
        return backend_->SetExternalUserId(playerId, externalUserId);
    }
    backend::PushPostResult Post(const std::string& notificationJson, int64_t nowSeconds) override {
        return backend_->Post(notificationJson, nowSeconds);
    }
    std::vector<backend::PushMessage> TakeDue(const std::string& playerId, int64_t nowSeconds) override {
        return backend_->TakeDue(playerId, nowSeconds);
    }
    backend::Status MarkOpened(const std::string& playerId, const std::string& notificationId) override {
        return backend_->MarkOpened(playerId, notificationId);
    }

  private:
    std::shared_ptr<backend::PushBackend> backend_;
};

}  // namespace bv::services

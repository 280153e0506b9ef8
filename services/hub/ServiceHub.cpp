#include "services/hub/ServiceHub.h"

#include <cstdlib>

#include "backend/auth/AuthBackend.h"
#include "backend/database/DatabaseRegistry.h"
#include "backend/identity/IdentityBackend.h"
#include "backend/push/PushBackend.h"
#include "backend/social/SocialBackend.h"
#include "engine/Log.h"
#include "engine/Paths.h"
#include "engine/Resources.h"
#include "engine/Settings.h"
#include "services/ads/HouseAdsService.h"
#include "services/auth/InProcessAuthService.h"
#include "services/database/DatabaseProvider.h"
#include "services/database/InProcessDatabaseService.h"
#include "services/identity/InProcessIdentityService.h"
#include "services/push/InProcessPushService.h"
#include "services/social/InProcessSocialService.h"
#include "services/time/SntpClient.h"

namespace bv::services {
namespace {

std::unique_ptr<ServiceHub>& Hub() {
    static std::unique_ptr<ServiceHub> hub;
    return hub;
}

// The embedded backend cannot run without its store; there is nothing sensible to play on.
template <class T>
std::shared_ptr<T> Required(std::shared_ptr<T> opened, const std::string& what, const std::string& error) {
    if (!opened) {
        Log::Error("Could not open the " + what + ": " + error);
        std::abort();
    }
    return opened;
}

}  // namespace

ServiceHub& ServiceHub::Current() {
    if (!Hub())
        Hub() = std::make_unique<ServiceHub>(Paths::DataDir());
    return *Hub();
}

void ServiceHub::Close() {
    Hub().reset();
}

ServiceHub::ServiceHub(std::filesystem::path dataDir) : dataDir_(std::move(dataDir)) {
    if (!Settings::ServerAddress.Get().empty())
        Log::Error("No network adapter for " + Settings::ServerAddress.Get() +
                   " yet; using the embedded services");
}

ServiceHub::~ServiceHub() {
    // Clients before the backends they call.
    time_.reset();
    ads_.reset();
    push_.reset();
    social_.reset();
    identity_.reset();
    auth_.reset();
    databaseProvider_.reset();
}

std::shared_ptr<backend::AuthBackend> ServiceHub::AuthBackend() {
    if (!authBackend_) {
        backend::AuthConfig config{
            dataDir_.string(), Settings::OAuthWebClientId.Get(), Settings::SocialAppId.Get(), {}};
        std::string error;
        authBackend_ = Required(backend::AuthBackend::Open(config, &error), "sign-in service", error);
    }
    return authBackend_;
}

AuthService& ServiceHub::Auth() {
    if (!auth_)
        auth_ = std::make_unique<InProcessAuthService>(AuthBackend(), (dataDir_ / "auth-session").string());
    return *auth_;
}

std::shared_ptr<DatabaseService> ServiceHub::Database(const std::string& instanceName,
                                                      const std::string& url) {
    if (!databaseProvider_) {
        databases_ = std::make_shared<backend::DatabaseRegistry>(dataDir_.string());
        databaseProvider_ = std::make_unique<InProcessDatabaseProvider>(databases_);
    }
    return databaseProvider_->GetInstance(instanceName, url);
}

IdentityService& ServiceHub::Identity() {
    if (!identity_) {
        std::string error;
        auto backend = Required(backend::IdentityBackend::Open(dataDir_.string(), AuthBackend(), &error),
                                "identity provider", error);
        identity_ =
            std::make_unique<InProcessIdentityService>(backend, (dataDir_ / "identity-grant").string());
    }
    return *identity_;
}

SocialService& ServiceHub::Social() {
    if (!social_) {
        std::string error;
        backend::SocialConfig config{dataDir_.string(), Settings::SocialGraphHost.Get(),
                                     (Resources::Root() / "assets" / "DummyPics").string()};
        auto backend =
            Required(backend::SocialBackend::Open(config, AuthBackend(), &error), "social network", error);
        social_ = std::make_unique<InProcessSocialService>(backend, (dataDir_ / "social-token").string());
    }
    return *social_;
}

PushService& ServiceHub::Push() {
    if (!push_) {
        std::string error;
        auto backend = Required(backend::PushBackend::Open(dataDir_.string(), &error), "push service", error);
        InProcessPushOptions options;
        options.deviceFile = (dataDir_ / "push-id").string();
        push_ = std::make_unique<InProcessPushService>(backend, options);
    }
    return *push_;
}

AdsService& ServiceHub::Ads() {
    if (!ads_)
        ads_ = std::make_unique<HouseAdsService>();
    return *ads_;
}

NetworkTimeService& ServiceHub::Time() {
    if (!time_)
        time_ = std::make_unique<SntpClient>();
    return *time_;
}

}  // namespace bv::services

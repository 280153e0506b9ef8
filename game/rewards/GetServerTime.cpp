#include "game/rewards/GetServerTime.h"

#include <cassert>
#include <string>

#include "engine/Log.h"
#include "engine/SingleInstance.h"
#include "game/core/GameManager.h"
#include "services/hub/ServiceHub.h"
#include "services/time/NetworkTimeService.h"

GetServerTime* GetServerTime::_instance = nullptr;
DateTime GetServerTime::networkDateTime = bv::services::kZeroDate;

namespace {

// Set by tests only; the game asks the run's service hub.
std::shared_ptr<bv::services::NetworkTimeService>& TestClient() {
    static std::shared_ptr<bv::services::NetworkTimeService> client;
    return client;
}

}  // namespace

void GetServerTime::Start() {
    bv::ClaimSingleInstance(_instance, this);
}

void GetServerTime::OnDestroy() {
    bv::ReleaseSingleInstance(_instance, this);
}

DateTime GetServerTime::GetNetworkTime() {
    networkDateTime = bv::services::kZeroDate;
    auto testClient = TestClient();
    auto& client = testClient ? *testClient : bv::services::ServiceHub::Current().Time();
    networkDateTime = client.GetNetworkTime(servers.Get());
    return networkDateTime;
}

std::int32_t GetServerTime::DateTimeToUnixTimestamp(DateTime time) {
    return ::DateTimeToUnixTimestamp(time);
}

DateTime GetServerTime::UnixTimeStampToDateTime(std::int32_t seconds) {
    return ::UnixTimeStampToDateTime(seconds);
}

bv::Task GetServerTime::FetchServerTime(std::function<void()> dailyRewardCheck) {
    assert(GameManager::instance && "the main menu runs with the game object");
    GameManager::instance->GETServerTime();
    bv::Log::Info(std::to_string(GameManager::instance->ServerDateTime));
    // Without a game object (the sign-out reset) there is nothing to date; keep waiting until the
    // owner goes.
    co_await bv::While([] { return !GameManager::instance || GameManager::instance->ServerDateTime <= 0; });
    dailyRewardCheck();
}

void GetServerTime::UseClient(std::shared_ptr<bv::services::NetworkTimeService> client) {
    TestClient() = std::move(client);
}

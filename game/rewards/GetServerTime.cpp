#include "game/rewards/GetServerTime.h"

#include <string>

#include "engine/Log.h"
#include "engine/SingleInstance.h"
#include "game/core/GameManager.h"
#include "services/time/SntpClient.h"

GetServerTime* GetServerTime::_instance = nullptr;
DateTime GetServerTime::networkDateTime = bv::services::kZeroDate;

namespace {

std::shared_ptr<bv::services::NetworkTimeService>& Client() {
    static std::shared_ptr<bv::services::NetworkTimeService> client =
        std::make_shared<bv::services::SntpClient>();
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
    // Keeps the client alive even if a test swaps it during the exchange.
    auto client = Client();
    networkDateTime = client->GetNetworkTime(servers.Get());
    return networkDateTime;
}

std::int32_t GetServerTime::DateTimeToUnixTimestamp(DateTime time) {
    return ::DateTimeToUnixTimestamp(time);
}

DateTime GetServerTime::UnixTimeStampToDateTime(std::int32_t seconds) {
    return ::UnixTimeStampToDateTime(seconds);
}

bv::Task GetServerTime::FetchServerTime(std::function<void()> dailyRewardCheck) {
    GameManager::instance->GETServerTime();
    bv::Log::Info(std::to_string(GameManager::instance->ServerDateTime));
    // Without a game object (the sign-out reset) there is nothing to date; keep waiting until the
    // owner goes.
    co_await bv::While([] { return !GameManager::instance || GameManager::instance->ServerDateTime <= 0; });
    dailyRewardCheck();
}

void GetServerTime::UseClient(std::shared_ptr<bv::services::NetworkTimeService> client) {
    Client() = client ? std::move(client) : std::make_shared<bv::services::SntpClient>();
}

#include "game/rewards/GetServerTime.h"

#include <atomic>
#include <cassert>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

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

std::shared_ptr<bv::services::NetworkTimeService> Client() {
    auto testClient = TestClient();
    return testClient ? testClient : bv::services::ServiceHub::Current().SharedTime();
}

// One exchange on its worker thread; the main thread reads `answer` once `done` is set.
struct Exchange {
    std::atomic<bool> done{false};
    DateTime answer = bv::services::kZeroDate;
    std::mutex mutex;
    std::condition_variable finished;
};

// The exchange running now, if any.
std::weak_ptr<Exchange>& Running() {
    static std::weak_ptr<Exchange> running;
    return running;
}

// The worker of the running (or last) exchange. It holds the client and the exchange, so it may
// outlive the menu and the hub; the game's end stops it (a silent server would keep it for up to
// four receive timeouts) and joins it, so no exchange of one game answers into the next.
std::jthread& Worker() {
    static std::jthread worker;
    return worker;
}

std::shared_ptr<Exchange> StartExchange() {
    if (auto running = Running().lock(); running && !running->done)
        return running;
    auto exchange = std::make_shared<Exchange>();
    Running() = exchange;
    Worker() = std::jthread(
        [exchange, client = Client(), hosts = GetServerTime::servers.Get()](std::stop_token stop) {
            DateTime answer = client->GetNetworkTime(hosts, stop);
            {
                std::lock_guard lock(exchange->mutex);
                exchange->answer = answer;
                exchange->done = true;
            }
            exchange->finished.notify_all();
        });
    return exchange;
}

}  // namespace

void GetServerTime::Start() {
    bv::ClaimSingleInstance(_instance, this);
}

void GetServerTime::OnDestroy() {
    // The single instance lives as long as the game: its end is the game's.
    if (_instance == this) {
        Worker().request_stop();
        if (Worker().joinable())
            Worker().join();
    }
    bv::ReleaseSingleInstance(_instance, this);
}

DateTime GetServerTime::GetNetworkTime() {
    networkDateTime = bv::services::kZeroDate;
    networkDateTime = Client()->GetNetworkTime(servers.Get());
    return networkDateTime;
}

bool GetServerTime::Fetching() {
    auto running = Running().lock();
    return running && !running->done;
}

void GetServerTime::WaitForExchange() {
    if (auto running = Running().lock()) {
        std::unique_lock lock(running->mutex);
        running->finished.wait(lock, [&] { return running->done.load(); });
    }
}

std::int32_t GetServerTime::DateTimeToUnixTimestamp(DateTime time) {
    return ::DateTimeToUnixTimestamp(time);
}

DateTime GetServerTime::UnixTimeStampToDateTime(std::int32_t seconds) {
    return ::UnixTimeStampToDateTime(seconds);
}

bv::Task GetServerTime::FetchServerTime(std::function<void()> dailyRewardCheck) {
    assert(GameManager::instance && "the main menu runs with the game object");
    networkDateTime = bv::services::kZeroDate;
    std::shared_ptr<Exchange> exchange = StartExchange();
    Exchange* pending = exchange.get();
    co_await bv::Until([pending] { return pending->done.load(); });
    {
        std::lock_guard lock(exchange->mutex);
        networkDateTime = exchange->answer;
    }
    if (GameManager::instance) {
        GameManager::instance->ServerDateTime = DateTimeToUnixTimestamp(networkDateTime);
        bv::Log::Info(std::to_string(GameManager::instance->ServerDateTime));
    }
    // Without a game object (the sign-out reset) there is nothing to date; keep waiting until the
    // owner goes.
    co_await bv::While([] { return !GameManager::instance || GameManager::instance->ServerDateTime <= 0; });
    dailyRewardCheck();
}

void GetServerTime::UseClient(std::shared_ptr<bv::services::NetworkTimeService> client) {
    TestClient() = std::move(client);
}

#pragma once
// The network time that dates the daily reward calendar, and nothing else: lives, spins, the
// mini-game and the mission day run on the device clock.
//
// The manager is persistent: on start it becomes the single instance, or destroys its node when
// one already lives. The fetch is static and needs no instance.
//
// Thread: main thread. GetNetworkTime blocks the caller until a time server answered or every
// server failed: at most one 3000 ms receive timeout per server plus the name look-ups. The main
// menu's FetchServerTime runs the same exchange on a worker thread, so no frame waits on it.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Settings.h"
#include "engine/Task.h"
#include "game/core/BaseManager.h"
#include "game/core/DateTime.h"

namespace bv::services {
class NetworkTimeService;
}

class GetServerTime : public BaseManager {
  public:
    static GetServerTime* _instance;

    // The time servers' host names, tried in list order (the setting "time.servers").
    static inline const bv::Setting<std::vector<std::string>>& servers = bv::Settings::TimeServers;
    // The date-time of the last successful exchange (UTC); the zero date (year 1, January 1,
    // 00:00) from the start of every fetch until a server answers.
    static DateTime networkDateTime;

    // Asks the servers in order over SNTP and returns networkDateTime: the first answer, or the
    // zero date when every server failed. Each failing server writes "Socket Exception :" and the
    // error's text to the log.
    static DateTime GetNetworkTime();

    // The game's time conversions (DateTime.h), also reachable on this class.
    static std::int32_t DateTimeToUnixTimestamp(DateTime time);
    static DateTime UnixTimeStampToDateTime(std::int32_t seconds);

    // The main menu's fetch, as a task its screen runs, in this order: the exchange of
    // GetNetworkTime on a worker thread (frames go on meanwhile) with networkDateTime and
    // GameManager.ServerDateTime set from its answer on the main thread and ServerDateTime written
    // to the log; a wait (tested once per frame) while ServerDateTime <= 0; then
    // `dailyRewardCheck` once. With no network time the task waits until its owner goes. An
    // exchange still running when another fetch starts is awaited, not doubled. The single
    // instance's end (the game's) stops a running exchange at once and joins its worker.
    static bv::Task FetchServerTime(std::function<void()> dailyRewardCheck);
    // An exchange is running on its worker thread.
    static bool Fetching();
    // Blocks until a running exchange is done (automation's `settle`, never a frame of the game).
    static void WaitForExchange();

    // For tests: the client the fetch uses (a local server's port, a short timeout). nullptr
    // gives back the run's own (ServiceHub::Time: SNTP on port 123, 3000 ms timeout).
    static void UseClient(std::shared_ptr<bv::services::NetworkTimeService> client);

    void Start() override;
    void OnDestroy() override;
};

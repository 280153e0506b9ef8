#pragma once
// The network time as the game sees it: one blocking exchange that asks a list of time servers in
// order and returns the first answer as a UTC time point.
//
// Thread: GetNetworkTime blocks the calling thread until a server answered, every server failed
// or `stop` was requested; an implementation keeps no state between calls, so any thread may call it.
#include <chrono>
#include <stop_token>
#include <string>
#include <vector>

namespace bv::services {

// Milliseconds since 1970-01-01 00:00:00 UTC.
using NetworkTime = std::chrono::sys_time<std::chrono::milliseconds>;

// Year 1, January 1, 00:00:00 UTC: the answer when no server answered.
inline constexpr NetworkTime kZeroDate{
    std::chrono::sys_days{std::chrono::year{1} / std::chrono::January / 1}.time_since_epoch()};

class NetworkTimeService {
  public:
    virtual ~NetworkTimeService() = default;

    // Tries `hosts` in order and stops at the first that answers; kZeroDate when none did.
    // A failing host is logged and skipped, never thrown. A stop request ends a wait for an
    // answer at once: kZeroDate, with nothing logged for the host cut short and no later host asked.
    virtual NetworkTime GetNetworkTime(const std::vector<std::string>& hosts, std::stop_token stop = {}) = 0;
};

}  // namespace bv::services

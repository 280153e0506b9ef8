#include "game/core/DateTime.h"

#include <limits>

std::int32_t DateTimeToUnixTimestamp(DateTime time) {
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch());  // toward zero
    // Outside the 32-bit range the value saturates instead of wrapping: the zero date of a failed
    // network time fetch must read as the smallest value, never as some arbitrary other time.
    using Limits = std::numeric_limits<std::int32_t>;
    if (seconds.count() < Limits::min())
        return Limits::min();
    if (seconds.count() > Limits::max())
        return Limits::max();
    return static_cast<std::int32_t>(seconds.count());
}

DateTime UnixTimeStampToDateTime(std::int32_t seconds) {
    return DateTime(std::chrono::seconds(seconds));
}

#include "game/core/DateTime.h"

std::int32_t DateTimeToUnixTimestamp(DateTime time) {
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch());  // toward zero
    return static_cast<std::int32_t>(seconds.count());
}

DateTime UnixTimeStampToDateTime(std::int32_t seconds) {
    return DateTime(std::chrono::seconds(seconds));
}

#pragma once
// Points in time of the game's conversions: a UTC time point with microsecond resolution.
// Unix timestamps are whole seconds since 1970-01-01 UTC in 32-bit signed integers, the
// fraction cut off.
#include <chrono>
#include <cstdint>

using DateTime = std::chrono::sys_time<std::chrono::microseconds>;

// Seconds of `time` since 1970-01-01 00:00:00 UTC, truncated toward zero; times outside the
// 32-bit range give its nearest end (the zero date of year 1 gives -2147483648).
std::int32_t DateTimeToUnixTimestamp(DateTime time);
DateTime UnixTimeStampToDateTime(std::int32_t seconds);

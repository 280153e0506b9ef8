/*
 * Reads either the machine's local time or a virtual time driven by the current scheduler's real
 * time, and adds a movable offset to both. Switching modes resets that offset.
 */
#include "engine/DeviceClock.h"

#include <chrono>
#include <cmath>
#include <ctime>

#include "engine/Scheduler.h"

namespace bv {
namespace {

bool isVirtual = false;
double virtualBase = 0;
double realAtStart = 0;
double offset = 0;

double EngineRealTime() {
    return Scheduler::Current() ? Scheduler::Current()->RealTime() : 0;
}

}  // namespace

double DeviceClock::SystemLocalSeconds() {
    using namespace std::chrono;
    double utc = duration<double>(system_clock::now().time_since_epoch()).count();
    std::time_t whole = static_cast<std::time_t>(utc);
    std::tm local{};
    localtime_r(&whole, &local);
    // The zone's offset in seconds is added, so two hours east of UTC adds 7200; the fraction of
    // utc survives.
    return utc + static_cast<double>(local.tm_gmtoff);
}

double DeviceClock::Now() {
    if (isVirtual)
        return virtualBase + (EngineRealTime() - realAtStart) + offset;
    return SystemLocalSeconds() + offset;
}

long long DeviceClock::NowSeconds() {
    return static_cast<long long>(std::trunc(Now()));
}

void DeviceClock::UseSystemClock() {
    isVirtual = false, offset = 0;
}

void DeviceClock::StartVirtual(double startSeconds) {
    isVirtual = true;
    virtualBase = startSeconds;
    realAtStart = EngineRealTime();
    offset = 0;
}

bool DeviceClock::Virtual() {
    return isVirtual;
}
void DeviceClock::Advance(double seconds) {
    offset += seconds;
}

}  // namespace bv

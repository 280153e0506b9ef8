#pragma once
// The device's wall clock: local date and time read as if UTC, in seconds since 1970. The
// game's counters (lives, free spin, mini-game) run on it. By default it is the machine's
// clock; a virtual clock starts at a given moment and runs with the engine's real time, so
// headless runs and tests can move it. Main thread only.
namespace bv {

class DeviceClock {
  public:
    static double Now();
    static long long NowSeconds();  // truncated toward zero

    static void UseSystemClock();
    // From now on the clock reads `startSeconds` plus the engine real time since this call.
    static void StartVirtual(double startSeconds);
    static bool Virtual();
    // Moves the clock by `seconds` (either mode).
    static void Advance(double seconds);
    // The machine's local time read as UTC.
    static double SystemLocalSeconds();
};

}  // namespace bv

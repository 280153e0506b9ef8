#pragma once
// The free-spin counter of the prize wheel: the player holds at most one free spin, and a used
// one comes back 3600 s later on the device clock. The state is static, shared by every screen
// and kept for the whole run; every change is written through to the preference keys "Spin"
// (1 on the first start) and "nextSpin" (now + 3600 on the first start) under the TimedCounter
// rule the lives use. Main thread only.
//
// A SpinWheelManager component runs the regeneration while it exists: on creation it reads (or
// writes) the two keys, pays the spin that came due while no component ran, and then checks once
// a second, the first time 1 s after creation. Every scene carries one with its managers.
// ConnectMainMenu hands the hub the counter (MainMenuManager::SpinWheelCounter) when the game
// registers the wheel.
//
// Screen elements refreshed when a spin comes back: a button "SpinWheelBtn" becomes clickable, a
// text "SpinWheelTxt" reads "READY", and an open main menu refreshes (its countdown turns into
// "READY").
#include "game/rewards/TimedCounter.h"

class SpinWheelManager : public TimedCounterComponent {
  public:
    static int maxSpin;        // 1: the cap
    static int Spin;           // free spins held
    static int RegenInterval;  // 3600 seconds until a used free spin returns
    static int nextSpin;       // device-clock second at which the next spin is due

    SpinWheelManager();

    // Sets MainMenuManager::SpinWheelCounter to this counter (Spin, maxSpin, SecondsRemaining).
    static void ConnectMainMenu();

    // Device-clock seconds, as LifeManager::UnixTimestamp.
    static int UnixTimestamp();
    // max(0, nextSpin - UnixTimestamp()).
    static int SecondsRemaining();
    // Nothing at or above maxSpin; else Spin + 1, stored, shown.
    static void AddSpin();
    // Spends the free spin: false and no change at 0 or below; else a spend at exactly maxSpin
    // starts a fresh 3600 s wait; "nextSpin" and then "Spin" are stored; true.
    static bool SubtractSpin();
    // The one-second step (at most one spin per call; nextSpin += 3600 from its old value).
    static void Regenerate();
    // Creation steps without the repeating step: read or initialise the keys and catch up.
    static void Restore();

  private:
    static TimedCounter& Counter();
};

#pragma once
// The lives counter. A single-player quiz game (ClassicMode, RaceAgainstTime) costs one life;
// lives regenerate one per 900 s of the device clock up to 10 and may be granted or bought
// beyond that. The state is static, shared by every screen and kept for the whole run; every
// change is written through to the preference keys "Life" and "nextLife" (the TimedCounter
// rule). Main thread only.
//
// A LifeManager component runs the regeneration while it exists: on creation it reads (or on
// the first start writes 10 and now + 900) the two keys, pays the lives that came due while no
// component ran, and then checks once a second (the first time 1 s after creation). Every scene
// carries one, created with the scene's managers.
//
// Screen elements: a text node named "LifeAmount" in the running scene shows the new count
// whenever a life is added.
#include <string>

#include "game/rewards/TimedCounter.h"

class LifeManager : public TimedCounterComponent {
  public:
    static int maxLife;        // 10: the cap that regeneration fills up to
    static int Life;           // current lives; may exceed maxLife
    static int RegenInterval;  // 900 seconds per regenerated life
    static int nextLife;       // device-clock second at which the next life is due

    LifeManager();

    // Device-clock seconds: local date and time read as UTC, whole seconds since 1970.
    static int UnixTimestamp();
    // max(0, nextLife - UnixTimestamp()).
    static int SecondsRemaining();
    // The regeneration's raise: nothing at or above maxLife, else Life + 1, stored, shown.
    static void AddLife();
    // Life + amount with no cap, stored, shown: every granted or bought life.
    static void AddPurchasedLife(int amount);
    // Spends one life: false and no change at 0 or below; else a spend at exactly maxLife starts
    // a fresh 900 s wait (nextLife = now + 900), "nextLife" and then "Life" are stored; true.
    static bool SubtractLife();
    // The one-second regeneration step (at most one life per call; nextLife += 900 from its old
    // value, so lives owed for a long absence come one per call and the timer keeps its phase).
    static void Regenerate();
    // Creation steps: read or initialise the keys and catch up (as Awake does, without starting
    // the repeating step).
    static void Restore();

    // Countdown texts of SecondsRemaining(), minutes and seconds with at least two digits each:
    // the out-of-lives dialog's "00:MM:SS" and the top bar's "MM:SS". "FULL" is for the callers
    // to show at the cap.
    static std::string DialogCountdownText();
    static std::string TopBarCountdownText();

  private:
    static TimedCounter& Counter();
};

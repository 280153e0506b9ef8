#pragma once
// The free-run counter of the card mini-game: the player holds at most one free run, and a used
// one comes back 43200 s (12 hours) later on the device clock. The state is static, shared by
// every screen and kept for the whole run; every change is written through to the preference keys
// "MiniGame" (1 on the first start) and "nextMiniGame" (now + 43200 on the first start) under the
// TimedCounter rule the lives use. Main thread only.
//
// A MiniGameManager component runs the regeneration while it exists: on creation it reads (or
// writes) the two keys, pays the run that came due while no component ran, and then checks once
// a second, the first time 1 s after creation. Every scene carries one with its managers.
// ConnectMainMenu hands the hub the counter (MainMenuManager::MiniGameCounter) when the game
// registers the mini-game.
//
// Screen elements refreshed when a run comes back: a button "MiniGameWheelBtn" becomes
// clickable, a text "MiniGameWheelTxt" reads "READY", and an open main menu refreshes (its
// countdown turns into "READY").
#include "game/rewards/TimedCounter.h"

class MiniGameManager : public TimedCounterComponent {
  public:
    static int maxMiniGame;    // 1: the cap
    static int MiniGame;       // free runs held
    static int RegenInterval;  // 43200 seconds until a used free run returns
    static int nextMiniGame;   // device-clock second at which the next free run is due

    MiniGameManager();

    // Sets MainMenuManager::MiniGameCounter to this counter (MiniGame, maxMiniGame, SecondsRemaining).
    static void ConnectMainMenu();

    // Device-clock seconds, as LifeManager::UnixTimestamp.
    static int UnixTimestamp();
    // max(0, nextMiniGame - UnixTimestamp()).
    static int SecondsRemaining();
    // Nothing at or above maxMiniGame; else MiniGame + 1, stored, shown.
    static void AddMiniGame();
    // Spends the free run: false and no change at 0 or below; else a spend at exactly maxMiniGame
    // starts a fresh 43200 s wait; "nextMiniGame" and then "MiniGame" are stored; true.
    static bool SubtractMiniGame();
    // The one-second step (at most one run per call; nextMiniGame += 43200 from its old value).
    static void Regenerate();
    // Creation steps without the repeating step: read or initialise the keys and catch up.
    static void Restore();

  private:
    static TimedCounter& Counter();
};

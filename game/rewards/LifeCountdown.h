#pragma once
// A lives display: the countdown to the next life and, optionally, the lives count. The
// out-of-lives dialog shows its `timer` with it, and the top bar (LifeTxt, NextLifeTimerTxt)
// is meant to carry one too, so that both behave alike.
//
// Refresh (each time it is shown, and whenever the owner asks): the repeating update stops;
// below the cap it starts again (the first update at once, then every second of game time);
// at or above the cap the count is shown and the timer reads "FULL". An update that finds the
// lives back at the cap does the same and stops repeating. Texts that are gone are skipped.
// Main thread only; the repeating update belongs to this component and ends with it.
#include "engine/Behaviour.h"
#include "engine/Node.h"
#include "engine/UiComponents.h"

class LifeCountdown : public bv::Behaviour {
  public:
    enum class Format {
        Dialog,  // "00:MM:SS"
        TopBar,  // "MM:SS"
    };

    bv::Ref<bv::Text> countText;  // optional: the lives count
    bv::Ref<bv::Text> timerText;
    Format format = Format::TopBar;

    void OnEnable() override;
    void Refresh();

    // Refreshes every active lives display of the running scene (the top bar's among them).
    static void RefreshAll();

  private:
    // One update; false once the lives are at the cap ("FULL" shown).
    bool Show();
};

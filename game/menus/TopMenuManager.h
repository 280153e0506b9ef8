#pragma once
// The top bar's lives display: `LifeTxt` (the lives count) and `NextLifeTimerTxt` (the countdown
// to the next life as "MM:SS", or "FULL"). It is a lives display like the out-of-lives dialog's,
// so both refresh together: each time the bar is shown, at the cap the count is shown, the
// repeating update stops and the timer reads "FULL"; below it the update restarts (at once, then
// every second). Other screens refresh it through LifeCountdown::RefreshAll after a grant.
// Main thread only; the repeating update ends with the bar.
#include "engine/UiComponents.h"
#include "game/rewards/LifeCountdown.h"

class TopMenuManager : public LifeCountdown {
  public:
    bv::Ref<bv::Text> LifeTxt;
    bv::Ref<bv::Text> NextLifeTimerTxt;

    void OnEnable() override;
};

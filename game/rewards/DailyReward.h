#pragma once
// One day panel of the daily rewards dialog, and the grant of a claimed day.
//
// RewardSetup shows the day's state: claimed (no text, the claimed background, the tick),
// still to come (its text, the unclaimed background) and, when active, "Today" on the active
// background; the icon is set last. ClaimReward is the claim's step-by-step task on the active
// panel: the text goes, the panel settles to full size (0.3 s), the tick pops in while the panel
// punches (0.5 s), the claimed background and the inactive icon show (1 s), then the reward is
// granted (AssignReward), the lives displays and the main menu refresh and the dialog closes.
// The task belongs to the panel and ends with it. Main thread only.
#include <string>

#include "engine/Behaviour.h"
#include "engine/Node.h"
#include "engine/Picture.h"
#include "engine/Task.h"
#include "engine/UiComponents.h"
#include "game/rewards/DailyRewards.h"

class DailyReward : public bv::Behaviour {
  public:
    static constexpr const char* TodayText = "Today";

    bv::Ref<bv::Image> PanelImg;  // the panel's own background
    bv::PicturePtr ClaimedPanelImg, UnClaimedPanelImg, ActiveClaimPanelImg;
    bv::Ref<bv::Image> RewardIcon;
    bv::Ref<bv::Text> DayTxt, RewardTxt;
    bv::Ref<bv::Node> Tick;  // the claimed mark

    void RewardSetup(const bv::PicturePtr& icon, const std::string& text, bool isActive, bool isClaimed);
    bv::Task ClaimReward(DailyRewards entry, bv::PicturePtr icon);

    // The grant of a claimed day and the advance of the calendar, saved with the profile:
    // "coin" adds to Player.Coin, "heart" adds lives past the cap, "power50%" to
    // Player.Power_Eliminate, "power2x" to Player.Power_2X; "chest" opens the chest prize
    // ("Canvas-Chest", which grants its own contents when opened; nothing while the game has no
    // chest prize); any other kind grants nothing. Then a day counter above 6 starts the next
    // calendar (3 wraps to 1) at day 1, otherwise it moves on by one.
    static void AssignReward(const std::string& kind, int quantity);

    static constexpr const char* ChestResource = "Canvas-Chest";
};

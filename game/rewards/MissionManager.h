#pragma once
// The missions page of the main menu (built by MissionScreenUi into the page's content panel):
// the day's mission panels `DailyMissions` (at least four, in order), the big reward `BigReward`
// and the star figure `StarAnimation` played on a claim.
//
// Each time the page is shown (OnEnable): mission i of GameManager.Missions fills panel i (panels
// beyond the set are hidden), the panels pop in one after another (to 110 % in 0.2 s, back to
// 100 % in 0.07 s, 0.05 s apart), and the big reward is recomputed (MissionClaimed).
//
// Stars of a claimed mission by its position in the set: the first 4, the last 6, any other 5.
// They only fill the big-reward bar (target 5 x the number of missions), never Player.Star.
// MissionClaimed sums the stars of the Completed missions into the bar and recounts the bottom
// bar's waiting-claims badge. Game time; main thread only.
#include <vector>

#include "engine/Behaviour.h"
#include "engine/Figure.h"
#include "engine/Node.h"

class BigRewardMission;
class DailyMission;

class MissionManager : public bv::Behaviour {
  public:
    static constexpr int StarsPerMission = 5;
    static constexpr double StarAnimationSeconds = 2.0;
    static constexpr double PopInterval = 0.05;

    bv::Ref<BigRewardMission> BigReward;
    std::vector<bv::Ref<DailyMission>> DailyMissions;
    bv::Ref<bv::Figure> StarAnimation;

    // Stars of the mission at `position` in a set of `count`: 4 first, 6 last, otherwise 5.
    static int StarsAt(int position, int count);

    void MissionClaimed();
    // Shows the star figure with the skin of the claimed panel's position and clears it 2 s later.
    void PlayStarAnimation(int position);

    void OnEnable() override;

  private:
    void FillPanels();
};

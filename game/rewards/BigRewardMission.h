#pragma once
// The big-reward bar of the missions page: the stars of the claimed missions out of
// 5 x the number of missions, and the day's chest. Once the bar is full and the day's reward is
// not yet taken, the closed chest `Chest` gives way to the ready chest `ReadyChest` (a pulsing
// Figure); pressing it (ClaimReward) sets DailyMissions.claimed and saves the set at once (a
// restart the same day offers no second chest), shows the closed chest again and opens "Canvas-Chest", whose
// ChestManager grants the prize. A second press does nothing.
//
// The bar is animated from its current fill to shown / max (0.5 s, after 0.6 s) while the bar is
// active. Game time; main thread only.
#include "engine/Behaviour.h"
#include "engine/Figure.h"
#include "engine/Node.h"
#include "engine/UiComponents.h"

class MissionManager;

class BigRewardMission : public bv::Behaviour {
  public:
    static constexpr double FillDelay = 0.6;
    static constexpr double FillSeconds = 0.5;

    bv::Ref<::MissionManager> MissionManager;
    int LastReached = 0;
    int MaxQuantity = 0;
    bool isInitialized = false;
    bv::Ref<bv::Image> Bar;
    bv::Ref<bv::Text> BarTxt;
    bv::Ref<bv::Node> Chest;
    bv::Ref<bv::Figure> ReadyChest;

    void SetBigMission(int reached, int max);
    void ClaimReward();

    void OnEnable() override;

  private:
    void StartFill();
    bool fillPending_ = false;
};

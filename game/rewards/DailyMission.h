#pragma once
// One mission panel of the missions page (built by MissionScreenUi), showing mission `id` of the
// day's set: its text, "shown/quantity" (shown = progress capped at the target) and a fill bar,
// in one of three looks: `Mission` (under way), `MissionReady` (the claim button, once the
// target is reached) or `MissionCompleted` (claimed).
//
// SetMission fills the panel each time the page is shown. The bar is refilled from 0 to
// LastReached / MaxQuantity (0.5 s, after 0.6 s) when the progress grew since the last fill, or
// when the panel was never filled, and only while the panel is active; a panel that was inactive
// runs that fill once when it becomes active (OnEnable).
//
// OnClaimed (the claim button): the set's mission this panel shows becomes Completed (the one at
// `position` when it carries the panel's id, else the first of that id not yet claimed), the
// panel shows its done look, MissionManager (when set) plays its star figure and recomputes the
// big reward, and the set is saved. Game time; main thread only.
#include <string>

#include "engine/Behaviour.h"
#include "engine/Node.h"
#include "engine/UiComponents.h"
#include "game/core/Enums.h"

class MissionManager;

class DailyMission : public bv::Behaviour {
  public:
    static constexpr double FillDelay = 0.6;
    static constexpr double FillSeconds = 0.5;

    bv::Ref<::MissionManager> MissionManager;
    bool isInitialized = false;
    int LastReached = 0;
    int MaxQuantity = 0;
    bv::Ref<bv::Image> Bar;
    bv::Ref<bv::Text> BarTxt, MissionTxt;
    bv::Ref<bv::Node> Mission, MissionReady, MissionCompleted;
    std::string id;
    int position = -1;  // the index in the day's set of the mission shown (MissionManager sets it)

    void SetMission(MissionState state, const std::string& missionId, const std::string& text, int reached,
                    int quantity);
    void OnClaimed();

    void OnEnable() override;

  private:
    void StartFill();
    bool fillPending_ = false;
};

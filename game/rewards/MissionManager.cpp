/*
 * Fills the mission panels from GameManager's current set and turns claimed missions into progress
 * on the big-reward bar. Showing the page runs FillPanels and then MissionClaimed; both walk the
 * same mission list, so panel index, mission index and star position are one number. The bar is
 * recomputed from the mission states each time instead of being added to, so repeated calls cannot
 * count a claim twice.
 */
#include "game/rewards/MissionManager.h"

#include "engine/Engine.h"
#include "engine/Tweens.h"
#include "game/core/GameManager.h"
#include "game/menus/BottomMenuManager.h"
#include "game/rewards/BigRewardMission.h"
#include "game/rewards/DailyMission.h"

namespace {

constexpr float kPopScale = 1.1f;
constexpr double kPopGrow = 0.2, kPopSettle = 0.07;

}  // namespace

// A set of four gives 4 + 5 + 5 + 6 = 20, equal to the bar's target of 5 x 4. Position 0 is tested
// first, so a lone mission gives 4.
int MissionManager::StarsAt(int position, int count) {
    if (position == 0)
        return 4;
    return position == count - 1 ? 6 : 5;
}

void MissionManager::OnEnable() {
    FillPanels();
    MissionClaimed();
}

void MissionManager::FillPanels() {
    const std::vector<Mission> none;
    const std::vector<Mission>& missions =
        GameManager::instance ? GameManager::instance->Missions.Items : none;
    int shownIndex = 0;
    for (std::size_t i = 0; i < DailyMissions.size(); ++i) {
        DailyMission* panel = DailyMissions[i].Get();
        if (!panel)
            continue;
        bv::Node& node = *panel->GetNode();
        if (i >= missions.size()) {
            node.SetActive(false);
            continue;
        }
        node.SetActive(true);
        const Mission& mission = missions[i];
        panel->SetMission(mission.state, mission.id, mission.txt, mission.quantityReached, mission.quantity);
        panel->position = static_cast<int>(i);

        node.transform.scale = {1, 1};
        auto pop = bv::Tweens::NewSequence(*this);
        // shownIndex does not count missing panels, so they leave no gap in the rhythm; the third
        // panel shown starts at 0.1 s and has settled at 0.37 s.
        const double at = PopInterval * shownIndex++;
        pop->Insert(at, bv::Tweens::Scale(node, kPopScale, kPopGrow).shared_from_this());
        pop->Insert(at + kPopGrow, bv::Tweens::Scale(node, 1.f, kPopSettle).shared_from_this());
    }
}

void MissionManager::MissionClaimed() {
    int reached = 0;
    int count = 0;
    if (GameManager::instance) {
        const auto& missions = GameManager::instance->Missions.Items;
        count = static_cast<int>(missions.size());
        for (int i = 0; i < count; ++i)
            if (missions[i].state == MissionState::Completed)
                reached += StarsAt(i, count);
    }
    if (BigRewardMission* big = BigReward.Get())
        big->SetBigMission(reached, StarsPerMission * count);
    BottomMenuManager::UpdateAll();
}

void MissionManager::PlayStarAnimation(int position) {
    bv::Figure* star = StarAnimation.Get();
    if (!star)
        return;
    star->GetNode()->SetActive(true);
    star->SetSkin(position == 0 ? "4" : position == 3 ? "6" : "5");
    star->Play("animation");
    bv::Ref<bv::Figure> figure(star);
    // Without this, a claim within 2 s of the last one would be cut short by the earlier timer.
    CancelInvoke("ClearStar");
    Invoke("ClearStar", StarAnimationSeconds, [figure] {
        if (bv::Figure* f = figure.Get()) {
            f->Stop();
            f->GetNode()->SetActive(false);
        }
    });
}

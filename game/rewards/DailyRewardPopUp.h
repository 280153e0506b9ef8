#pragma once
// The daily rewards dialog (resource "Dialogs/DailyRewardsDialog", built by DailyRewardsDialog,
// opened on the scene root by DailyRewardCheck) and its controller.
//
// Each time it is shown (OnEnable): a profile day counter or calendar slot of 0 or less is read
// as 1 (a day above 7 or a slot above 3, which no claim writes, is read as 1 too), the calendar
// of the slot is loaded and the seven day panels are set up in day order: days before today
// claimed with their inactive picture, today active ("Today", ActiveRewardIndex = its panel),
// later days with their active picture. 3.5 s later today's panel starts pulsing (a punch of
// 0.075 over 0.75 s, repeated) until the claim. The frame pops in, then the panels one after
// another 0.05 s apart, then the collect button.
//
// OnClaimBtnClick (the collect button, once): the pulse stops, the button stops taking taps,
// "LastDailyReward" = GameManager::ServerDateTime is stored and the active panel runs its claim
// (DailyReward::ClaimReward), which closes the dialog when it has granted the day.
//
// A calendar that cannot be loaded closes the dialog at once with nothing claimed or changed.
// Close shrinks the panels and the frame and destroys the dialog 0.7 s later. The back key is the
// collect button's second way in (there is no leaving without the day's gift). Main thread only; the dialog's
// tasks, calls and tweens end with it.
#include <memory>
#include <string>
#include <vector>

#include "engine/Behaviour.h"
#include "engine/Node.h"
#include "engine/Picture.h"
#include "engine/Tween.h"
#include "engine/UiComponents.h"
#include "game/rewards/DailyRewards.h"

class DailyReward;
class DailyRewardInterface;
class PopupAnimation;

class DailyRewardPopUp : public bv::Behaviour {
  public:
    static constexpr const char* Resource = "Dialogs/DailyRewardsDialog";
    static constexpr double PulseDelay = 3.5;
    static constexpr double PopInterval = 0.05;
    static constexpr double CloseSeconds = 0.7;

    bv::Ref<bv::Button> CollectBtn;
    bv::Ref<DailyRewardInterface> RewardInterface;
    std::vector<bv::Ref<DailyReward>> RewardPanel;  // day panels, in day order
    DailyRewardsData Rewards;                       // the calendar shown
    int ActiveRewardIndex = 0;
    std::weak_ptr<bv::Tween> RewardAnimation;  // today's pulse while it runs
    bv::Ref<PopupAnimation> popup;             // the frame's pop

    void OnEnable() override;

    // The picture of a kind: "coin", "heart", "power50%", "power2x" give their active or inactive
    // picture, "chest" always its inactive one, anything else none.
    bv::PicturePtr GetActiveSprite(const std::string& kind, bool isActive) const;
    void OnClaimBtnClick();
    void Close();

    bool Claimed() const { return claimed_; }
    bool Closing() const { return closing_; }

  private:
    bv::Task PopIn();
    void StartPulse();
    void StopPulse();

    bool claimed_ = false;
    bool closing_ = false;
};

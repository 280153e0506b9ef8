#pragma once
// The game's only door to the ads client (ServiceHub::Current().Ads()): one banner (320 x 50 at
// the top), one interstitial and one rewarded video. The interstitial and the rewarded video are
// loaded at start and again each time one is closed, so one of each is normally ready; a failed
// load is only logged and waits for the next show request or close.
//
// Player.NoAds above 0 switches the banner and interstitials off (LoadBanner and ShowInterstitial
// do nothing); rewarded videos stay available, since the player asks for them.
//
// Rewards: a screen passes its effect to ShowRewardedVideo; it runs with true once, on the
// earned-reward event of a video watched to its end. A video that was not loaded, fails to show or
// is closed early never calls it, and a later request replaces an earlier callback. The callback
// may run after the asking screen is gone (a scene change while the video plays), so it should
// hold a bv::Ref to its screen rather than a bare pointer. A screen with a declining path passes
// `closedEarly` too: it runs once when the video closes without its reward.
//
// FullScreenAdShowing() is true from the show of an interstitial or rewarded video until its
// close: the game holds its clocks meanwhile.
//
// Persistent: created in the start-up scene; a later copy destroys itself on enable. Reached as
// AdmobManager::Instance (null before the start-up scene and after the sign-out reset). Main
// thread only; the ads client delivers every event on the main thread.
#include <functional>
#include <memory>
#include <string>

#include "game/core/BaseManager.h"
#include "services/ads/AdsService.h"

class AdmobManager : public BaseManager {
  public:
    static AdmobManager* Instance;

    // The mediated network whose GDPR consent flag is set at start.
    static constexpr const char* kMediatedNetwork = "HouseAds";

    std::unique_ptr<bv::services::BannerAd> bannerView;
    std::unique_ptr<bv::services::InterstitialAd> interstitial;
    std::unique_ptr<bv::services::RewardedAd> rewardedAd;
    // True from the moment a rewarded video opens until its reward arrives.
    bool isRewardedVideoPlaying = false;
    // The callback of the last ShowRewardedVideo request; its result is ignored.
    std::function<bool(bool)> RewardedMethod;
    // Runs when the last requested video closes without its reward.
    std::function<void()> RewardedClosedEarly;

    // Shows the interstitial unless NoAds is set; with none loaded it starts a load instead.
    void ShowInterstitial();
    // Shows the rewarded video; `callback(true)` runs when the player earns the reward. With none
    // loaded nothing is shown, a load starts and the callback is not called.
    void ShowRewardedVideo(std::function<bool(bool)> callback, std::function<void()> closedEarly = {});
    // An interstitial or a rewarded video is on screen.
    bool FullScreenAdShowing() const { return fullScreenAdShowing_; }
    // Requests a banner ad unless NoAds is set (or no profile exists); it shows itself once loaded.
    void LoadBanner();
    void ShowBanner();
    void HideBanner();
    // Start loading a fresh ad.
    void RequestInterstitial();
    void RequestRewardedVideo();

    void OnEnable() override;
    void Start() override;
    void OnDestroy() override;

    // Banner events.
    void HandleAdLoaded();
    void HandleFailedToReceiveAd(const std::string& error);
    void HandleAdOpened();
    void HandleAdClosed();
    // Interstitial events.
    void HandleInterstitialLoaded();
    void HandleInterstitialFailedToLoad(const std::string& error);
    void HandleInterstitialOpened();
    void HandleInterstitialClosed();
    // Rewarded video events.
    void HandleRewardedAdLoaded();
    void HandleRewardedAdFailedToLoad(const std::string& error);
    void HandleRewardedAdOpening();
    void HandleRewardedAdFailedToShow(const std::string& message);
    void HandleUserEarnedReward(const bv::services::AdReward& reward);
    void HandleRewardedAdClosed();

  private:
    bool fullScreenAdShowing_ = false;
    bool rewardEarned_ = false;
};

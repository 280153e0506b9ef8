#pragma once
// AdsService for the game's own house ads: promotions of Brainvoy's modes and features, drawn
// with the engine's Image and Text on top of everything (children of the persistent root).
//
// Loading takes `loadDelay` seconds; with the "ads.house_no_fill" setting on it then fails with
// "No fill". Times are real time, so a paused game (time scale 0) still counts down.
// Shown screens, for scripts and tests:
//   HouseAd (full-screen overlay) with HouseAdTitle, HouseAdBody, AdCountdown (whole seconds left)
//   and the close control AdClose. An interstitial's AdClose appears when its countdown
//   (`interstitialSeconds`) ends. A rewarded video's AdClose is there from the start ("Skip");
//   the reward is earned when its countdown (`rewardedSeconds`) ends, and closing before that
//   gives closed with no reward. The back key does what AdClose does once AdClose shows; until
//   then the ad holds the key, so the screen under it never gets it.
//   HouseBanner: a strip at the top or bottom (the dp size scaled by 3 to the 1080-wide canvas),
//   text HouseBannerText; tapping it (HouseBannerOpen) opens a promotion with AdClose at once.
// Creating the service needs a current Engine (a node "HouseAds" drives the timers); destroying
// it removes every ad screen. Main thread only.
#include <memory>

#include "engine/Settings.h"
#include "services/ads/AdsService.h"

namespace bv::services {

struct HouseAdsSettings {
    static inline Setting<bool> NoFill{"ads.house_no_fill", false};
};

struct HouseAdsOptions {
    double loadDelay = 0.5;
    double interstitialSeconds = 5;
    double rewardedSeconds = 15;
    AdReward reward{10, "coins"};
};

class HouseAdsService : public AdsService {
  public:
    explicit HouseAdsService(HouseAdsOptions options = {});
    ~HouseAdsService() override;

    void Initialize(std::function<void(const std::map<std::string, int>& adapters)> done) override;
    void SetConsent(const std::string& network, bool consent) override;
    bool Consent(const std::string& network) const override;
    std::unique_ptr<BannerAd> CreateBanner(const std::string& unitId, Vec2 size,
                                           AdPosition position) override;
    std::unique_ptr<InterstitialAd> CreateInterstitial(const std::string& unitId) override;
    std::unique_ptr<RewardedAd> CreateRewarded(const std::string& unitId) override;

    struct Core;

  private:
    std::shared_ptr<Core> core_;
};

}  // namespace bv::services

// AdmobManager over the real house ads of the service hub, in virtual time: start-up loads,
// the banner at the top and the NoAds switch, an interstitial shown and closed through its close
// control, the rewarded video's reward rule (only a video watched to its end pays, and only the
// last request's callback), and the no-fill path.
#include "game/ads/AdmobManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "engine/UiComponents.h"
#include "game/core/GameManager.h"
#include "services/ads/HouseAdsService.h"
#include "tests/unit/game/GameFixture.h"

namespace {

// Starts the game for each test and steps it until the manager exists. Tests then call the manager
// directly and judge it by its log lines, by the ad nodes in the scene and by whether the reward
// callback ran.
class AdmobManagerTest : public GameFixture {
  protected:
    void SetUp() override {
        GameFixture::SetUp();
        StartGame();
        Frames(1);  // the manager's start
        ASSERT_NE(AdmobManager::Instance, nullptr);
    }
    void TearDown() override {
        // NoFill is a global setting, so leaving it on would make the loads of later tests fail.
        bv::services::HouseAdsSettings::NoFill.Reset();
        GameFixture::TearDown();
    }

    AdmobManager& Ads() { return *AdmobManager::Instance; }
    // The house ads load in 0.5 s.
    void WaitForLoads() { Frames(40); }
    // The cast rounds down and one step is added, so the full time has passed: 5 s is 301 steps.
    void Seconds(double s) { Frames(static_cast<int>(s * 60) + 1); }
    // Compares whole lines and counts from the start of the test, so expected numbers add up
    // across the loads and shows before them.
    int Count(const std::string& line) const {
        auto lines = log.Lines();
        return static_cast<int>(std::count(lines.begin(), lines.end(), line));
    }
    // A node that doesn't exist counts as not shown, so false covers both a hidden ad and a
    // removed one.
    bool Shown(const std::string& name) {
        bv::Node* node = engine->Find(name);
        return node && node->ActiveInHierarchy();
    }
    // A tap on a visible control.
    void Tap(const std::string& name) {
        // A failed ASSERT leaves only this helper, not the calling test. It comes first because
        // the lookup below would otherwise be used on a missing node.
        ASSERT_TRUE(Shown(name)) << name;
        ASSERT_TRUE(engine->Find(name)->Get<bv::Button>()->Click()) << name;
    }

    // As a member it exists before SetUp runs, so it also holds the lines logged at start-up.
    bv::LogCapture log;
};

TEST_F(AdmobManagerTest, StartSetsConsentLogsTheAdaptersAndLoadsTheFullScreenAdsButNoBanner) {
    WaitForLoads();
    EXPECT_TRUE(bv::services::ServiceHub::Current().Ads().Consent(AdmobManager::kMediatedNetwork));
    EXPECT_EQ(Count("Adapter: HouseAds is initialized."), 1);
    EXPECT_TRUE(Ads().interstitial->IsLoaded());
    EXPECT_TRUE(Ads().rewardedAd->IsLoaded());
    EXPECT_EQ(Count("HandleAdLoaded event received"), 1);  // the interstitial
    EXPECT_EQ(Count("HandleRewardedAdLoaded event received"), 1);
    // The banner object exists from the start, but nothing is loaded for it or put on screen until
    // LoadBanner.
    EXPECT_NE(Ads().bannerView, nullptr);
    EXPECT_EQ(engine->Find("HouseBanner"), nullptr);
    EXPECT_FALSE(Ads().isRewardedVideoPlaying);
}

TEST_F(AdmobManagerTest, ALoadedBannerShowsItselfAtTheTopAndCanBeHiddenAndShownAgain) {
    WaitForLoads();
    // No ShowBanner call follows: a banner appears by itself once its load is done.
    Ads().LoadBanner();
    WaitForLoads();
    EXPECT_EQ(Count("HandleAdLoaded event received"), 2);  // interstitial, then banner
    ASSERT_TRUE(Shown("HouseBanner"));
    bv::Node* banner = engine->Find("HouseBanner");
    EXPECT_FLOAT_EQ(banner->WorldRect().y, 0.f);  // the top edge of the canvas
    EXPECT_EQ(engine->Find("HouseBannerCreative")->transform.sizeDelta, (bv::Vec2{960, 150}));
    // Its strip is kept from the scene, which lays out below it while it shows.
    EXPECT_EQ(engine->TopStrip(), 150.f);
    EXPECT_FLOAT_EQ(engine->SceneRoot().WorldRect().y, 150.f);

    Ads().HideBanner();
    EXPECT_FALSE(Shown("HouseBanner"));
    EXPECT_EQ(engine->TopStrip(), 0.f);
    EXPECT_FLOAT_EQ(engine->SceneRoot().WorldRect().y, 0.f);
    // Showing it again brings back the hidden banner without another load.
    Ads().ShowBanner();
    EXPECT_TRUE(Shown("HouseBanner"));
    EXPECT_EQ(engine->TopStrip(), 150.f);
}

TEST_F(AdmobManagerTest, TheInterstitialShowsClosesThroughItsCloseControlAndLoadsTheNextAtOnce) {
    WaitForLoads();
    Ads().ShowInterstitial();
    Frames(1);
    EXPECT_EQ(Count("Show Ad"), 1);
    EXPECT_EQ(Count("HandleAdOpened event received"), 1);
    ASSERT_TRUE(Shown("HouseAd"));
    EXPECT_FALSE(Shown("AdClose"));  // not before its countdown ended

    Seconds(5);
    Tap("AdClose");
    Frames(1);
    EXPECT_EQ(Count("HandleAdClosed event received"), 1);
    EXPECT_EQ(engine->Find("HouseAd"), nullptr);
    // An interstitial is used up by one showing. The next one is requested on close but needs its
    // half second to load.
    EXPECT_FALSE(Ads().interstitial->IsLoaded());
    WaitForLoads();
    EXPECT_TRUE(Ads().interstitial->IsLoaded());
    EXPECT_EQ(Count("HandleAdLoaded event received"), 2);
}

TEST_F(AdmobManagerTest, AnInterstitialAskedForBeforeItLoadedShowsNothingAndLoadsOnlyOnce) {
    // Only one step after the start, so the interstitial is still loading.
    Ads().ShowInterstitial();
    WaitForLoads();
    // The line records the request, not a visible ad. The request is not kept either: nothing pops
    // up when the load completes.
    EXPECT_EQ(Count("Show Ad"), 1);
    EXPECT_EQ(engine->Find("HouseAd"), nullptr);
    EXPECT_TRUE(Ads().interstitial->IsLoaded());
    // Asking while a load is pending doesn't start a second one.
    EXPECT_EQ(Count("HandleAdLoaded event received"), 1);
}

struct NoAdsCase {
    // Values above 0 switch the ads off, while 0 and -1 leave them on.
    int noAds;
    bool bannerAndInterstitial;
};

class AdmobManagerNoAdsTest : public AdmobManagerTest, public ::testing::WithParamInterface<NoAdsCase> {};

TEST_P(AdmobManagerNoAdsTest, NoAdsSwitchesBannerAndInterstitialOffButRewardedVideosStillPay) {
    GameManager::instance->Player.NoAds = GetParam().noAds;
    bool on = GetParam().bannerAndInterstitial;
    WaitForLoads();

    Ads().LoadBanner();
    WaitForLoads();
    EXPECT_EQ(Shown("HouseBanner"), on);

    Ads().ShowInterstitial();
    Frames(1);
    EXPECT_EQ(Count("Show Ad"), on ? 1 : 0);
    EXPECT_EQ(Shown("HouseAd"), on);
    // Only these cases have an ad to close; without one, Tap would fail on the missing control.
    if (on) {
        Seconds(5);
        Tap("AdClose");
        Frames(1);
    }

    int paid = 0;
    // The bool is added as 0 or 1, so a call with false would leave paid at 0.
    Ads().ShowRewardedVideo([&](bool completed) { return paid += completed; });
    Seconds(15);
    EXPECT_EQ(paid, 1);
}

INSTANTIATE_TEST_SUITE_P(Values, AdmobManagerNoAdsTest,
                         ::testing::Values(NoAdsCase{0, true}, NoAdsCase{-1, true}, NoAdsCase{1, false},
                                           NoAdsCase{3, false}));

TEST_F(AdmobManagerTest, ARewardedVideoWatchedToItsEndPaysOnceWithTrue) {
    WaitForLoads();
    int calls = 0;
    bool completed = false;
    Ads().ShowRewardedVideo([&](bool done) {
        ++calls, completed = done;
        return true;
    });
    Frames(1);
    EXPECT_EQ(Count("HandleRewardedAdOpening event received"), 1);
    EXPECT_TRUE(Ads().isRewardedVideoPlaying);
    // With the step above this is 842 steps, about 14 s of the 15 s video; the next 61 steps pass
    // its end.
    Seconds(14);
    EXPECT_EQ(calls, 0);

    Seconds(1);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(completed);
    // The flag clears when the reward is given, with the ad still open, not when it is closed.
    EXPECT_FALSE(Ads().isRewardedVideoPlaying);
    EXPECT_EQ(Count("HandleRewardedAdRewarded event received for 10 coins"), 1);

    Tap("AdClose");
    WaitForLoads();
    // Closing after the reward must not run the callback a second time.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(Count("HandleRewardedAdClosed event received"), 1);
    EXPECT_TRUE(Ads().rewardedAd->IsLoaded());  // the next video, loaded on close
}

TEST_F(AdmobManagerTest, ARewardedVideoSkippedBeforeItsEndPaysNothing) {
    WaitForLoads();
    int calls = 0;
    Ads().ShowRewardedVideo([&](bool) { return ++calls; });
    Seconds(5);
    Tap("AdClose");
    // Runs past the moment the video would have ended, so a late reward would be caught.
    Seconds(15);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(Count("HandleRewardedAdClosed event received"), 1);
    EXPECT_EQ(Count("HandleRewardedAdRewarded event received for 10 coins"), 0);
    EXPECT_EQ(engine->Find("HouseAd"), nullptr);
    EXPECT_TRUE(Ads().rewardedAd->IsLoaded());
}

TEST_F(AdmobManagerTest, AVideoAskedForBeforeItLoadedShowsNothingAndOnlyTheLaterRequestIsPaid) {
    int first = 0, second = 0;
    Ads().ShowRewardedVideo([&](bool) { return ++first; });
    WaitForLoads();
    EXPECT_EQ(engine->Find("HouseAd"), nullptr);
    EXPECT_TRUE(Ads().rewardedAd->IsLoaded());
    // The finished load neither starts the video nor runs the callback of the early request.
    EXPECT_EQ(first, 0);

    Ads().ShowRewardedVideo([&](bool) { return ++second; });
    Seconds(15);
    // The second request replaced the first one's callback, so watching the video pays once, to
    // the later request.
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
}

TEST_F(AdmobManagerTest, WithNoFillEveryLoadFailsIsLoggedAndAShowRequestTriesAgain) {
    // Set one step after the manager's start, still in time to make its first loads fail.
    bv::services::HouseAdsSettings::NoFill.Set(true);
    WaitForLoads();
    const std::string interstitialFailed = "HandleFailedToReceiveAd event received with message: No fill";
    const std::string videoFailed = "HandleRewardedAdFailedToLoad event received with message: No fill";
    EXPECT_EQ(Count(interstitialFailed), 1);
    EXPECT_EQ(Count(videoFailed), 1);

    Ads().LoadBanner();
    WaitForLoads();
    EXPECT_EQ(Count(interstitialFailed), 2);  // the banner's failure reads the same
    EXPECT_EQ(engine->Find("HouseBanner"), nullptr);

    int paid = 0;
    // With nothing loaded, a show request starts a new load instead. NoFill is still on, so both
    // failure counts go up by one.
    Ads().ShowInterstitial();
    Ads().ShowRewardedVideo([&](bool) { return ++paid; });
    WaitForLoads();
    EXPECT_EQ(Count("Show Ad"), 1);
    EXPECT_EQ(Count(interstitialFailed), 3);
    EXPECT_EQ(Count(videoFailed), 2);
    EXPECT_EQ(engine->Find("HouseAd"), nullptr);

    // No retry on its own: only the next request loads again, and then it fills.
    bv::services::HouseAdsSettings::NoFill.Set(false);
    // Four times the load time, so a retry started by the manager itself would have finished by
    // now.
    Seconds(2);
    EXPECT_FALSE(Ads().rewardedAd->IsLoaded());
    // This request only starts the load; the video becomes ready but isn't shown, so paid stays 0.
    Ads().ShowRewardedVideo([&](bool) { return ++paid; });
    WaitForLoads();
    EXPECT_TRUE(Ads().rewardedAd->IsLoaded());
    EXPECT_EQ(paid, 0);
}

TEST_F(AdmobManagerTest, ALaterCopyRemovesItselfAndTheFirstKeepsItsAds) {
    WaitForLoads();
    AdmobManager* first = AdmobManager::Instance;
    // Held through a Ref because the copy destroys its own node: the Ref then tests false, where a
    // raw pointer would dangle.
    bv::Ref<bv::Node> copy = engine->SceneRoot().CreateChild("AdmobManager");
    copy->Add<AdmobManager>();
    Frames(1);
    EXPECT_FALSE(copy);
    EXPECT_EQ(AdmobManager::Instance, first);
    EXPECT_TRUE(first->interstitial->IsLoaded());
    // Still one line, so the copy left without initialising the ads again.
    EXPECT_EQ(Count("Adapter: HouseAds is initialized."), 1);
}

}  // namespace

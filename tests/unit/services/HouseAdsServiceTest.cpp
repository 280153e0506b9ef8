// House ads in virtual time: loading after the delay, no fill, the interstitial's countdown and
// close, a rewarded video that pays only when watched to its end, and the banner.
#include "services/ads/HouseAdsService.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/BackKey.h"
#include "engine/Engine.h"
#include "engine/LogCaptureFixture.h"
#include "engine/MainThreadQueue.h"
#include "tests/unit/services/ServiceScreen.h"

namespace bv::services {
namespace {

class HouseAdsServiceTest : public ::testing::Test {
  protected:
    void TearDown() override {
        // This switch is shared by the whole process, so a test that leaves it on would make the
        // next test's ads fail to load.
        HouseAdsSettings::NoFill.Reset();
        MainThreadQueue::Instance().Drain();
    }
    // Gives a rewarded ad that is ready to show, with its events written as text into `events`; a
    // reward reads as "reward 10 coins". The list is cleared at the end, so a test sees only what
    // happens from Show onwards.
    std::unique_ptr<RewardedAd> LoadedRewarded() {
        auto ad = ads.CreateRewarded("house-rewarded");
        ad->events.loaded = [this] { events.push_back("loaded"); };
        ad->events.opening = [this] { events.push_back("opening"); };
        ad->events.earnedReward = [this](const AdReward& r) {
            events.push_back("reward " + std::to_string(static_cast<int>(r.amount)) + " " + r.type);
        };
        ad->events.closed = [this] { events.push_back("closed"); };
        ad->events.failedToShow = [this](const std::string& m) { events.push_back("failed to show: " + m); };
        ad->Load();
        // Longer than the loading delay, which ends between 0.4 and 0.6 seconds.
        screen.Seconds(0.6);
        EXPECT_TRUE(ad->IsLoaded());
        events.clear();
        return ad;
    }

    LogCaptureFixture log;
    test::ServiceScreen screen;
    HouseAdsService ads;
    std::vector<std::string> events;
};

TEST_F(HouseAdsServiceTest, AnAdLoadsAfterTheDelayOrReportsNoFill) {
    auto interstitial = ads.CreateInterstitial("house-interstitial");
    interstitial->events.loaded = [this] { events.push_back("loaded"); };
    interstitial->events.failedToLoad = [this](const std::string& e) { events.push_back("failed: " + e); };
    interstitial->Load();
    // Nothing may have happened after 0.4 seconds. The 0.2 below brings the total to 0.6, past the
    // delay, so the two checks enclose it.
    screen.Seconds(0.4);
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(interstitial->IsLoaded());
    screen.Seconds(0.2);
    EXPECT_EQ(events, std::vector<std::string>{"loaded"});
    EXPECT_TRUE(interstitial->IsLoaded());

    // Set before the next ad loads. The failure arrives after the same delay as a success would,
    // so callers see one kind of timing.
    HouseAdsSettings::NoFill.Set(true);
    auto rewarded = ads.CreateRewarded("house-rewarded");
    rewarded->events.failedToLoad = [this](const std::string& e) { events.push_back("failed: " + e); };
    rewarded->events.failedToShow = [this](const std::string& m) {
        events.push_back("failed to show: " + m);
    };
    rewarded->Load();
    screen.Seconds(0.6);
    EXPECT_EQ(events.back(), "failed: No fill");
    EXPECT_FALSE(rewarded->IsLoaded());
    rewarded->Show();
    EXPECT_EQ(events.back(), "failed: No fill");  // events never run inside the call
    screen.Frames(1);
    EXPECT_EQ(events.back(), "failed to show: The ad is not ready.");
    EXPECT_EQ(screen.Visible("HouseAd"), nullptr);
}

TEST_F(HouseAdsServiceTest, ARewardedVideoPaysOnlyWhenWatchedToTheEnd) {
    auto ad = LoadedRewarded();
    ad->Show();
    screen.Frames(1);
    // Showing uses the ad up at once, while it is still on screen, so a second Show needs a new
    // Load.
    EXPECT_FALSE(ad->IsLoaded());
    ASSERT_NE(screen.Visible("HouseAd"), nullptr);
    EXPECT_NE(screen.TextOf("HouseAdTitle"), "");
    EXPECT_EQ(screen.TextOf("AdCountdown"), "15");
    EXPECT_EQ(screen.TextOf("AdClose"), "Skip");
    // About half a second of the 15 is left. The countdown rounds up and still reads "1", and no
    // reward has been given yet.
    screen.Seconds(14.5);
    EXPECT_EQ(events, std::vector<std::string>{"opening"});
    EXPECT_EQ(screen.TextOf("AdCountdown"), "1");
    // The total is now 15.5 seconds. The reward comes when the video ends, not when it is closed,
    // and "Skip" turns into "Close".
    screen.Seconds(1);
    EXPECT_EQ(events, (std::vector<std::string>{"opening", "reward 10 coins"}));
    EXPECT_EQ(screen.TextOf("AdClose"), "Close");
    ASSERT_TRUE(screen.Tap("AdClose"));
    screen.Frames(1);
    EXPECT_EQ(events, (std::vector<std::string>{"opening", "reward 10 coins", "closed"}));
    EXPECT_EQ(screen.Visible("HouseAd"), nullptr);
}

TEST_F(HouseAdsServiceTest, ClosingARewardedVideoEarlyPaysNothing) {
    auto ad = LoadedRewarded();
    ad->Show();
    screen.Seconds(5);
    ASSERT_TRUE(screen.Tap("AdClose"));
    // Five seconds were watched and 20 more pass, well beyond the 15. A countdown still running
    // after the close would pay in that time.
    screen.Seconds(20);
    EXPECT_EQ(events, (std::vector<std::string>{"opening", "closed"}));
    ad->Show();  // used up: it must load again
    screen.Frames(1);
    EXPECT_EQ(events.back(), "failed to show: The ad is not ready.");
}

TEST_F(HouseAdsServiceTest, AnInterstitialCanBeClosedOnceItsCountdownEnds) {
    auto ad = ads.CreateInterstitial("house-interstitial");
    ad->events.opening = [this] { events.push_back("opening"); };
    ad->events.closed = [this] { events.push_back("closed"); };
    ad->Load();
    screen.Seconds(0.6);
    ad->Show();
    // An interstitial has no close control at all during its countdown, unlike the rewarded video
    // with its "Skip". The countdown ends between 4.5 and 5.5 seconds.
    screen.Seconds(4.5);
    EXPECT_EQ(screen.Visible("AdClose"), nullptr);
    // Tap reports false when there is nothing to tap, so the ad cannot be closed through a hidden
    // control.
    EXPECT_FALSE(screen.Tap("AdClose"));
    screen.Seconds(1);
    ASSERT_TRUE(screen.Tap("AdClose"));
    screen.Frames(1);
    EXPECT_EQ(events, (std::vector<std::string>{"opening", "closed"}));
    EXPECT_EQ(screen.Visible("HouseAd"), nullptr);
}

// The back key closes an ad as its close control does, once that shows (an interstitial's after its
// countdown, a rewarded video's "Skip" at once, paying nothing); before that it is held, and the
// screen under the ad never gets it.
TEST_F(HouseAdsServiceTest, TheBackKeyClosesAnAdOnlyWhenItCanBeClosed) {
    // Stands for the game's own screen; its handler counts the presses that get past the ad.
    Node* screenBelow = screen.engine.SceneRoot().CreateChild("Below");
    int below = 0;
    auto interstitial = ads.CreateInterstitial("house-interstitial");
    interstitial->events.closed = [this] { events.push_back("closed"); };
    interstitial->Load();
    screen.Seconds(0.6);
    interstitial->Show();
    // Set after the ad is shown, so a rule that simply gave the key to the newest handler would
    // fail this test.
    BackKey::SetHandler(*screenBelow, [&] { ++below; });  // a screen opened under the ad
    screen.Frames(1);
    // The press counts as handled although the ad stays up. Were it reported as unhandled, the
    // caller could act on the key itself.
    EXPECT_TRUE(BackKey::Press());
    screen.Frames(1);
    EXPECT_NE(screen.Visible("HouseAd"), nullptr);
    // Carries the interstitial past its countdown, so the same key now closes it.
    screen.Seconds(5);
    EXPECT_TRUE(BackKey::Press());
    screen.Frames(1);
    EXPECT_EQ(screen.Visible("HouseAd"), nullptr);
    EXPECT_EQ(events, std::vector<std::string>{"closed"});
    // Neither the held press nor the closing one reached the screen below.
    EXPECT_EQ(below, 0);

    events.clear();
    auto rewarded = LoadedRewarded();
    rewarded->Show();
    screen.Frames(1);
    // "Skip" is there from the first frame, so the key closes this ad at once. The events below
    // hold no reward.
    EXPECT_TRUE(BackKey::Press());
    screen.Frames(1);
    EXPECT_EQ(screen.Visible("HouseAd"), nullptr);
    EXPECT_EQ(events, (std::vector<std::string>{"opening", "closed"}));
    EXPECT_TRUE(BackKey::Press());
    EXPECT_EQ(below, 1) << "with the ad gone the screen has the key";
    // The handler refers to the local counter `below`, so it must be removed before the test
    // returns.
    BackKey::ClearHandler(*screenBelow);
}

TEST_F(HouseAdsServiceTest, TheBannerShowsWhenLoadedAndOpensAPromotionWhenTapped) {
    auto banner = ads.CreateBanner("house-banner", {320, 50}, AdPosition::Top);
    // Loading does not put the banner on screen by itself; it appears because this handler calls
    // Show, which is therefore allowed from inside the event.
    banner->events.loaded = [&] {
        events.push_back("loaded");
        banner->Show();
    };
    banner->events.opening = [this] { events.push_back("opening"); };
    banner->events.closed = [this] { events.push_back("closed"); };
    banner->Load();
    EXPECT_EQ(screen.Visible("HouseBanner"), nullptr);
    screen.Seconds(0.6);
    ASSERT_NE(screen.Visible("HouseBanner"), nullptr);
    // The requested 320 by 50 is drawn at three times the size in the screen's units: 960 by 150.
    EXPECT_EQ(screen.Visible("HouseBannerCreative")->transform.sizeDelta, (Vec2{960, 150}));
    // A creative: its picture, headline, a line of text and the call to action.
    EXPECT_NE(screen.TextOf("HouseBannerText"), "");
    EXPECT_NE(screen.TextOf("HouseBannerBody"), "");
    EXPECT_NE(screen.TextOf("HouseAdActionText"), "");
    EXPECT_NE(screen.Visible("HouseBannerPicture"), nullptr);

    // The tap opens a full ad with its own close control, and that ad's opening and closing are
    // reported through the banner's events.
    ASSERT_TRUE(screen.Tap("HouseBannerOpen"));
    screen.Frames(1);
    ASSERT_TRUE(screen.Tap("AdClose"));
    screen.Frames(1);
    EXPECT_EQ(events, (std::vector<std::string>{"loaded", "opening", "closed"}));
    // Needed after the promotion has closed, because closing it does not remove the banner.
    banner->Hide();
    EXPECT_EQ(screen.Visible("HouseBanner"), nullptr);
}

// The wheel's promotion promises what the wheel pays: coins, lives and power-ups, never diamonds.
TEST_F(HouseAdsServiceTest, TheWheelsPromotionNamesItsPrizes) {
    auto ad = ads.CreateInterstitial("house-interstitial");
    std::string body;
    // Which promotion comes up is not assumed, so up to five are shown until the wheel's is found.
    // The ad is used up by each showing, so every round loads it again. If the wheel never comes,
    // the text stays empty and the last check fails.
    for (int shown = 0; shown < 5 && body.empty(); ++shown) {
        ad->Load();
        screen.Seconds(0.6);
        ad->Show();
        screen.Frames(1);
        if (screen.TextOf("HouseAdTitle") == "Spin the wheel")
            body = screen.TextOf("HouseAdBody");
        // Outlasts the countdown, so the close control is there to tap. The ad is closed in the
        // matching round too, since the loop tests `body` only at the start of a round.
        screen.Seconds(5.5);
        ASSERT_TRUE(screen.Tap("AdClose"));
        screen.Frames(1);
    }
    EXPECT_EQ(body, "A free spin every hour: coins, lives and power-ups.");
}

TEST_F(HouseAdsServiceTest, InitialisationReportsTheAdapterAndConsentIsKept) {
    std::map<std::string, int> adapters;
    ads.Initialize([&](const std::map<std::string, int>& a) { adapters = a; });
    // The result is checked a frame after the call, as the ad events are.
    screen.Frames(1);
    EXPECT_EQ(adapters, (std::map<std::string, int>{{"HouseAds", 1}}));
    // Consent is off until it is set, so the true read back below comes from SetConsent and not
    // from a default.
    EXPECT_FALSE(ads.Consent("HouseAds"));
    ads.SetConsent("HouseAds", true);
    EXPECT_TRUE(ads.Consent("HouseAds"));
}

}  // namespace
}  // namespace bv::services

/*
 * Creates the ads, routes their events to the Handle methods and decides when an ad may be shown.
 * OnEnable claims the single instance, Start builds the ads and attaches handlers before the first
 * load, and OnDestroy frees them. Show calls either show a loaded ad or start a load, and the
 * close handlers start the next load. fullScreenAdShowing_ and rewardEarned_ are set on the way
 * into a video and read when it closes, to decide whether the declining path runs.
 */
#include "game/ads/AdmobManager.h"

#include <charconv>
#include <utility>

#include "engine/Log.h"
#include "engine/Settings.h"
#include "engine/SingleInstance.h"
#include "game/core/GameManager.h"
#include "services/hub/ServiceHub.h"

AdmobManager* AdmobManager::Instance = nullptr;

namespace {

// Asks the hub anew on each call instead of keeping a reference, so the code here follows
// whichever hub is current.
bv::services::AdsService& Ads() {
    return bv::services::ServiceHub::Current().Ads();
}

// Null until a GameManager exists. The callers differ on that case: LoadBanner does nothing
// without a profile, while ShowInterstitial goes on.
const Player* Profile() {
    return GameManager::instance ? &GameManager::instance->Player : nullptr;
}

// The shortest text that reads back as the same amount: 10 prints as "10", 2.5 as "2.5".
std::string AmountText(double amount) {
    // The shortest form of a double needs at most 24 characters, so 32 are enough. to_chars writes
    // no terminating zero, hence the string built from the range up to end.
    char text[32];
    auto [end, error] = std::to_chars(std::begin(text), std::end(text), amount);
    return error == std::errc{} ? std::string(text, end) : std::to_string(amount);
}

}  // namespace

void AdmobManager::OnEnable() {
    if (!bv::ClaimSingleInstance(Instance, this))
        return;
    Ads().Initialize([](const std::map<std::string, int>&) {});  // nothing to do on completion
}

void AdmobManager::Start() {
    // A copy that lost the claim in OnEnable may still get here; it must not create a second set
    // of ads.
    if (Instance != this)
        return;
    Ads().SetConsent(kMediatedNetwork, true);
    Ads().Initialize([](const std::map<std::string, int>& adapters) {
        for (const auto& [name, state] : adapters)
            bv::Log::Info("Adapter: " + name + (state == 0 ? " not ready." : " is initialized."));
    });

    // The handlers capture a bare this, which works because the manager owns the ads and resets
    // them in OnDestroy. The banner is only created here; its load waits for LoadBanner, which
    // checks NoAds.
    bannerView =
        Ads().CreateBanner(bv::Settings::BannerAdUnitId.Get(), {320, 50}, bv::services::AdPosition::Top);
    bannerView->events.loaded = [this] { HandleAdLoaded(); };
    bannerView->events.failedToLoad = [this](const std::string& error) { HandleFailedToReceiveAd(error); };
    bannerView->events.opening = [this] { HandleAdOpened(); };
    bannerView->events.closed = [this] { HandleAdClosed(); };

    interstitial = Ads().CreateInterstitial(bv::Settings::InterstitialAdUnitId.Get());
    interstitial->events.loaded = [this] { HandleInterstitialLoaded(); };
    interstitial->events.failedToLoad = [this](const std::string& error) {
        HandleInterstitialFailedToLoad(error);
    };
    interstitial->events.opening = [this] { HandleInterstitialOpened(); };
    interstitial->events.closed = [this] { HandleInterstitialClosed(); };
    // Requested after the handlers are attached, so the loaded or failed event of this first load
    // is not missed.
    RequestInterstitial();

    rewardedAd = Ads().CreateRewarded(bv::Settings::RewardedAdUnitId.Get());
    rewardedAd->events.loaded = [this] { HandleRewardedAdLoaded(); };
    rewardedAd->events.failedToLoad = [this](const std::string& error) {
        HandleRewardedAdFailedToLoad(error);
    };
    rewardedAd->events.opening = [this] { HandleRewardedAdOpening(); };
    rewardedAd->events.failedToShow = [this](const std::string& message) {
        HandleRewardedAdFailedToShow(message);
    };
    rewardedAd->events.earnedReward = [this](const bv::services::AdReward& reward) {
        HandleUserEarnedReward(reward);
    };
    rewardedAd->events.closed = [this] { HandleRewardedAdClosed(); };
    RequestRewardedVideo();
}

void AdmobManager::OnDestroy() {
    // The ads go with their manager; events still queued for them are dropped by the client.
    bannerView.reset();
    interstitial.reset();
    rewardedAd.reset();
    bv::ReleaseSingleInstance(Instance, this);
}

void AdmobManager::LoadBanner() {
    const Player* player = Profile();
    if (!bannerView || !player || player->NoAds > 0)
        return;
    bannerView->Load();
}

void AdmobManager::ShowBanner() {
    if (bannerView)
        bannerView->Show();
}

void AdmobManager::HideBanner() {
    if (bannerView)
        bannerView->Hide();
}

void AdmobManager::ShowInterstitial() {
    // A missing profile does not block the ad: only a known NoAds above 0 does.
    if (const Player* player = Profile(); player && player->NoAds > 0)
        return;
    bv::Log::Info("Show Ad");
    if (!interstitial)
        return;
    if (interstitial->IsLoaded()) {
        // Raised before Show, so the game's clocks are already held when the ad's first event
        // arrives.
        fullScreenAdShowing_ = true;
        interstitial->Show();
    } else
        RequestInterstitial();
}

void AdmobManager::ShowRewardedVideo(std::function<bool(bool)> callback, std::function<void()> closedEarly) {
    // Both callbacks are stored before the ad is checked, so even a request that finds nothing
    // loaded drops those of the request before it.
    RewardedMethod = std::move(callback);
    RewardedClosedEarly = std::move(closedEarly);
    if (!rewardedAd)
        return;
    if (rewardedAd->IsLoaded()) {
        fullScreenAdShowing_ = true;
        // Cleared for each show; a reward left over from the previous video would otherwise keep
        // closedEarly from running.
        rewardEarned_ = false;
        rewardedAd->Show();
    } else
        RequestRewardedVideo();
}

void AdmobManager::RequestInterstitial() {
    if (interstitial)
        interstitial->Load();
}

void AdmobManager::RequestRewardedVideo() {
    if (rewardedAd)
        rewardedAd->Load();
}

void AdmobManager::HandleAdLoaded() {
    bv::Log::Info("HandleAdLoaded event received");
    ShowBanner();
}

void AdmobManager::HandleFailedToReceiveAd(const std::string& error) {
    bv::Log::Info("HandleFailedToReceiveAd event received with message: " + error);
}

void AdmobManager::HandleAdOpened() {
    bv::Log::Info("HandleAdOpened event received");
}

void AdmobManager::HandleAdClosed() {
    bv::Log::Info("HandleAdClosed event received");
}

void AdmobManager::HandleInterstitialLoaded() {
    bv::Log::Info("HandleAdLoaded event received");
}

void AdmobManager::HandleInterstitialFailedToLoad(const std::string& error) {
    bv::Log::Info("HandleFailedToReceiveAd event received with message: " + error);
}

void AdmobManager::HandleInterstitialOpened() {
    bv::Log::Info("HandleAdOpened event received");
}

void AdmobManager::HandleInterstitialClosed() {
    bv::Log::Info("HandleAdClosed event received");
    // Lowered before the next load is requested, since a load in the background must not hold the
    // game's clocks.
    fullScreenAdShowing_ = false;
    RequestInterstitial();
}

void AdmobManager::HandleRewardedAdLoaded() {
    bv::Log::Info("HandleRewardedAdLoaded event received");
}

void AdmobManager::HandleRewardedAdFailedToLoad(const std::string& error) {
    bv::Log::Info("HandleRewardedAdFailedToLoad event received with message: " + error);
}

void AdmobManager::HandleRewardedAdOpening() {
    bv::Log::Info("HandleRewardedAdOpening event received");
    isRewardedVideoPlaying = true;
}

void AdmobManager::HandleRewardedAdFailedToShow(const std::string& message) {
    bv::Log::Info("HandleRewardedAdFailedToShow event received with message: " + message);
    fullScreenAdShowing_ = false;
}

void AdmobManager::HandleUserEarnedReward(const bv::services::AdReward& reward) {
    bv::Log::Info("HandleRewardedAdRewarded event received for " + AmountText(reward.amount) + " " +
                  reward.type);
    isRewardedVideoPlaying = false;
    // Set before the callback runs and read by HandleRewardedAdClosed: a reward that arrives ahead
    // of the close event suppresses closedEarly.
    rewardEarned_ = true;
    if (RewardedMethod)
        RewardedMethod(true);
}

void AdmobManager::HandleRewardedAdClosed() {
    bv::Log::Info("HandleRewardedAdClosed event received");
    // Remembered because the flag has to be lowered before closedEarly runs. If closedEarly shows
    // another video, ShowRewardedVideo raises the flag again, and lowering it afterwards would
    // release the clocks under that video.
    bool wasShowing = fullScreenAdShowing_;
    fullScreenAdShowing_ = false;
    // Taken out first: the decline it runs may ask for another video.
    auto closedEarly = std::exchange(RewardedClosedEarly, nullptr);
    RequestRewardedVideo();
    if (wasShowing && !rewardEarned_ && closedEarly)
        closedEarly();
}

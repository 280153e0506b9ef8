#pragma once
// The mobile ads client, as the game sees it: initialisation, a consent flag, and three kinds of
// ad made from an ad unit ID: a banner (size and position; load, show, hide), an interstitial and
// a rewarded video (load, a loaded test, show).
//
// The caller sets the events it wants before calling Load. Every event runs later on the main
// thread, never inside the call that caused it. A shown interstitial or rewarded video is used up:
// IsLoaded() is false from Show on until the next Load has loaded.
// Main thread only.
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "engine/Math.h"

namespace bv::services {

struct AdReward {
    double amount = 0;
    std::string type;
};

enum class AdPosition { Top, Bottom };

struct BannerEvents {
    std::function<void()> loaded;
    std::function<void(const std::string& error)> failedToLoad;
    std::function<void()> opening;  // the player tapped the banner
    std::function<void()> closed;   // the player came back from it
};

struct InterstitialEvents {
    std::function<void()> loaded;
    std::function<void(const std::string& error)> failedToLoad;
    std::function<void()> opening;
    std::function<void()> closed;
};

struct RewardedEvents {
    std::function<void()> loaded;
    std::function<void(const std::string& error)> failedToLoad;
    std::function<void()> opening;
    std::function<void(const std::string& message)> failedToShow;
    std::function<void(const AdReward& reward)> earnedReward;  // only for a video watched to its end
    std::function<void()> closed;
};

class BannerAd {
  public:
    virtual ~BannerAd() = default;
    BannerEvents events;
    virtual void Load() = 0;
    virtual void Show() = 0;
    virtual void Hide() = 0;
};

class InterstitialAd {
  public:
    virtual ~InterstitialAd() = default;
    InterstitialEvents events;
    virtual void Load() = 0;
    virtual bool IsLoaded() const = 0;
    virtual void Show() = 0;
};

class RewardedAd {
  public:
    virtual ~RewardedAd() = default;
    RewardedEvents events;
    virtual void Load() = 0;
    virtual bool IsLoaded() const = 0;
    virtual void Show() = 0;
};

class AdsService {
  public:
    virtual ~AdsService() = default;

    // Reports each mediated adapter's state: 0 not ready, 1 ready.
    virtual void Initialize(std::function<void(const std::map<std::string, int>& adapters)> done) = 0;
    // The GDPR consent flag of a mediated network's adapter.
    virtual void SetConsent(const std::string& network, bool consent) = 0;
    virtual bool Consent(const std::string& network) const = 0;

    // `size` in density-independent pixels (320 x 50 for the standard banner).
    virtual std::unique_ptr<BannerAd> CreateBanner(const std::string& unitId, Vec2 size,
                                                   AdPosition position) = 0;
    virtual std::unique_ptr<InterstitialAd> CreateInterstitial(const std::string& unitId) = 0;
    virtual std::unique_ptr<RewardedAd> CreateRewarded(const std::string& unitId) = 0;
};

}  // namespace bv::services

#include "services/ads/HouseAdsService.h"

#include <cmath>
#include <utility>
#include <vector>

#include "engine/BackKey.h"
#include "engine/Behaviour.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/MainThreadQueue.h"
#include "engine/Node.h"
#include "engine/UiComponents.h"
#include "services/common/ServiceUi.h"

namespace bv::services {
namespace {

struct Promotion {
    const char* title;
    const char* body;
    const char* picture;
    const char* action;  // the call to action
    unsigned colour;     // the creative's own colour
};

// The game's own modes and features, shown in turn. No creative names a game's result, so none
// can read as one (an ad after a lost game never says "YOU WIN!").
constexpr Promotion kPromotions[] = {
    {"Race Against Time", "45 seconds, every continent. How far can you get?", "ui/star", "RACE NOW",
     0x7C3AED},
    {"Challenge a friend", "Seven questions, ten seconds each. Who knows the world better?", "ui/diamond",
     "CHALLENGE", 0x0E7490},
    {"Spin the wheel", "A free spin every hour: coins, lives and power-ups.", "ui/wheel", "SPIN", 0xC2410C},
    {"Daily rewards", "Come back every day for a bigger prize.", "ui/chest_closed", "CLAIM", 0x15803D},
    {"Classic mode", "Ten questions of one continent and a chest at the end of the track.", "ui/coin",
     "PLAY NOW", 0x1D4ED8},
};

const Color kCallToAction = Color::Rgb(0xFBBF24);
const Color kCallToActionInk = Color::Rgb(0x3B1D00);

// The creative's picture, or a disc in the call-to-action colour where the picture is missing.
void AddPicture(Node& node, const Promotion& promotion) {
    auto* image = node.Add<Image>();
    image->preserveAspect = true;
    image->raycastTarget = false;
    if (!image->SetPicture(promotion.picture))
        image->shape = Image::Shape::Circle, image->color = kCallToAction;
}

// The call to action: a pill drawn in the creative (the whole ad is what takes the tap).
void AddCallToAction(Node& parent, const Promotion& promotion, Vec2 anchor, Vec2 offset, Vec2 size,
                     int fontSize) {
    Node& pill = ui::Panel(parent, "HouseAdAction", anchor, offset, size, kCallToAction, size.y / 2);
    pill.Get<Image>()->raycastTarget = false;
    Text& label = ui::Label(pill, "HouseAdActionText", {0.5f, 0.5f}, {0, 0}, size - Vec2{20, 10},
                            promotion.action, fontSize, kCallToActionInk);
    label.bold = true;
    label.bestFit = true;
}

using Life = std::shared_ptr<int>;

// Runs `event` on the main thread later, unless the ad that sent it is gone by then.
void Emit(const Life& life, std::function<void()> event) {
    std::weak_ptr<int> alive = life;
    MainThreadQueue::Instance().Post([alive, event = std::move(event)] {
        if (alive.lock() && event)
            event();
    });
}

class HouseAdsDriver : public Behaviour {
  public:
    std::function<void(double)> tick;
    void Update() override {
        if (tick)
            tick(Engine::Current().GetScheduler().RealDeltaTime());
    }
};

}  // namespace

struct HouseAdsService::Core : std::enable_shared_from_this<Core> {
    HouseAdsOptions options;
    std::map<std::string, bool> consent;
    // Per-frame work of the ads; a ticker ends when it returns false or its owner is gone.
    std::vector<std::pair<std::weak_ptr<int>, std::function<bool(double)>>> tickers;
    Ref<Node> driver;
    size_t nextPromotion = 0;

    // The node that ticks the ads. It lives among the engine's persistent objects, so a game that
    // closes them all and starts again on the same services (a restart) takes it away: it is made
    // again for the next ad.
    void EnsureDriver() {
        if (driver || !Engine::HasCurrent())
            return;
        Node& node = *Engine::Current().PersistentRoot().CreateChild("HouseAds");
        std::weak_ptr<Core> weak = weak_from_this();
        node.Add<HouseAdsDriver>()->tick = [weak](double dt) {
            if (auto core = weak.lock())
                core->Tick(dt);
        };
        driver = &node;
    }
    void Add(const Life& owner, std::function<bool(double)> ticker) {
        EnsureDriver();
        tickers.emplace_back(owner, std::move(ticker));
    }
    void Tick(double dt) {
        auto snapshot = std::move(tickers);
        tickers.clear();
        for (auto& [owner, ticker] : snapshot)
            if (owner.lock() && ticker(dt))
                tickers.emplace_back(owner, std::move(ticker));
    }
    const Promotion& NextPromotion() { return kPromotions[nextPromotion++ % std::size(kPromotions)]; }

    // Loading: after the delay, `done` with an empty error, or "No fill".
    void Load(const Life& owner, std::function<void(const std::string& error)> done) {
        auto remaining = std::make_shared<double>(options.loadDelay);
        Add(owner, [remaining, done = std::move(done)](double dt) {
            *remaining -= dt;
            if (*remaining > 0)
                return true;
            done(HouseAdsSettings::NoFill.Get() ? "No fill" : "");
            return false;
        });
    }
};

namespace {

// One shown promotion: the full-screen overlay with its countdown and close control.
struct Overlay {
    Ref<Node> root;
    Ref<Node> close;
    Text* countdown = nullptr;
    Text* closeLabel = nullptr;

    static Overlay Build(const Promotion& promotion, bool closeAtStart, const char* closeText) {
        Overlay overlay;
        Node& root = *Engine::Current().PersistentRoot().CreateChild("HouseAd");
        root.transform.Stretch();
        ui::Cover(root, "HouseAdShade", Color::Rgb(0x101828, 0.96f));
        Node& card = ui::Panel(root, "HouseAdCard", {0.5f, 0.5f}, {0, 0}, {940, 1300},
                               Color::Rgb(promotion.colour), 40);
        // A lighter stage behind the picture, as an ad's key art.
        Node& stage =
            ui::Panel(card, "HouseAdStage", {0.5f, 0}, {0, 330}, {820, 560}, Color::Rgb(0xFFFFFF, 0.14f), 32);
        stage.Get<Image>()->raycastTarget = false;
        AddPicture(ui::Box(stage, "HouseAdPicture", {0.5f, 0.5f}, {0, 0}, {460, 460}), promotion);
        ui::Label(card, "HouseAdTitle", {0.5f, 0}, {0, 710}, {860, 110}, promotion.title, 64,
                  Color::Rgb(0xFFFFFF))
            .bold = true;
        ui::Label(card, "HouseAdBody", {0.5f, 0}, {0, 840}, {820, 160}, promotion.body, 40,
                  Color::Rgb(0xF1F5F9));
        AddCallToAction(card, promotion, {0.5f, 1}, {0, -200}, {560, 130}, 52);
        ui::Label(card, "HouseAdTag", {0.5f, 1}, {0, -70}, {820, 60}, "Ad \u00b7 Brainvoy", 30,
                  Color::Rgb(0xFFFFFF, 0.75f));
        overlay.countdown =
            &ui::Label(root, "AdCountdown", {1, 0}, {-110, 110}, {120, 120}, "", 56, Color::Rgb(0xFFFFFF));
        Button& close = ui::MakeButton(root, "AdClose", {0, 0}, {130, 110}, {200, 110}, closeText,
                                       "OnAdClose", {}, Color::Rgb(0x475467));
        overlay.closeLabel = close.GetNode()->Get<Text>();
        close.GetNode()->SetActive(closeAtStart);
        overlay.root = &root;
        overlay.close = close.GetNode();
        return overlay;
    }
    void Destroy() {
        if (Node* node = root.Get(); node && Engine::HasCurrent())
            Engine::Current().Destroy(*node);
        root.Reset();
    }
};

// The shared part of interstitials and rewarded videos: loading, showing, the countdown.
class FullScreenAd {
  protected:
    FullScreenAd(std::shared_ptr<HouseAdsService::Core> core, std::string unitId)
        : core_(std::move(core)), unitId_(std::move(unitId)) {}
    ~FullScreenAd() { overlay_.Destroy(); }

    void StartLoad(std::function<void()> loaded, std::function<void(const std::string&)> failed) {
        if (loading_)
            return;
        loading_ = true;
        core_->Load(life_,
                    [this, loaded = std::move(loaded), failed = std::move(failed)](const std::string& error) {
                        loading_ = false;
                        loaded_ = error.empty();
                        if (loaded_)
                            Emit(life_, loaded);
                        else
                            Emit(life_, [failed, error] { failed(error); });
                    });
    }

    // A load that only tells the ad's events (loaded, failedToLoad), as they stand when it ends.
    template <class Events>
    void StartLoad(Events& events) {
        StartLoad([&events] { events.loaded ? events.loaded() : void(); },
                  [&events](const std::string& e) { events.failedToLoad ? events.failedToLoad(e) : void(); });
    }

    // Shows the promotion; `ended` runs once when the countdown reaches zero, `closed` once when
    // the overlay goes (AdClose, or destroyed by anything else).
    void StartShow(double seconds, bool closeAtStart, std::function<void()> opening,
                   std::function<void()> ended, std::function<void()> closed) {
        loaded_ = false;
        showing_ = true;
        overlay_ = Overlay::Build(core_->NextPromotion(), closeAtStart, closeAtStart ? "Skip" : "Close");
        auto finish = [this, closed] {
            if (!showing_)
                return;
            showing_ = false;
            overlay_.Destroy();
            Emit(life_, closed);
        };
        overlay_.close->Get<Button>()->onClick = finish;
        // The back key closes the ad as its close control does, once that shows; until then the
        // key is held here, so it never reaches the screen under the ad.
        std::weak_ptr<int> alive = life_;
        BackKey::SetOverlayHandler(*overlay_.root, [this, alive, finish] {
            if (alive.lock() && overlay_.close && overlay_.close->ActiveSelf())
                finish();
        });
        Emit(life_, opening);
        auto remaining = std::make_shared<double>(seconds);
        auto counting = std::make_shared<bool>(true);
        overlay_.countdown->text = std::to_string(static_cast<int>(std::ceil(seconds)));
        core_->Add(life_, [this, remaining, counting, ended, finish](double dt) {
            if (!showing_)
                return false;
            if (!overlay_.root) {  // destroyed by something else, a sign-out reset for example
                finish();
                return false;
            }
            if (*counting) {
                *remaining -= dt;
                overlay_.countdown->text =
                    std::to_string(static_cast<int>(std::ceil(std::max(0.0, *remaining))));
                if (*remaining <= 0) {
                    *counting = false;
                    overlay_.countdown->GetNode()->SetActive(false);
                    overlay_.closeLabel->text = "Close";
                    overlay_.close->SetActive(true);
                    ended();
                }
            }
            return true;
        });
    }

    std::shared_ptr<HouseAdsService::Core> core_;
    std::string unitId_;
    Life life_ = std::make_shared<int>(0);
    bool loading_ = false;
    bool loaded_ = false;
    bool showing_ = false;
    Overlay overlay_;
};

class HouseInterstitial : public InterstitialAd, FullScreenAd {
  public:
    HouseInterstitial(std::shared_ptr<HouseAdsService::Core> core, std::string unitId)
        : FullScreenAd(std::move(core), std::move(unitId)) {}
    void Load() override { StartLoad(events); }
    bool IsLoaded() const override { return loaded_; }
    void Show() override {
        if (!loaded_ || showing_) {
            Log::Info("The interstitial " + unitId_ + " is not ready to show");
            return;
        }
        StartShow(
            core_->options.interstitialSeconds, false, [this] { events.opening ? events.opening() : void(); },
            [] {}, [this] { events.closed ? events.closed() : void(); });
    }
};

class HouseRewarded : public RewardedAd, FullScreenAd {
  public:
    HouseRewarded(std::shared_ptr<HouseAdsService::Core> core, std::string unitId)
        : FullScreenAd(std::move(core), std::move(unitId)) {}
    void Load() override { StartLoad(events); }
    bool IsLoaded() const override { return loaded_; }
    void Show() override {
        if (!loaded_ || showing_) {
            std::string message = showing_ ? "An ad is already showing." : "The ad is not ready.";
            Emit(life_, [this, message] { events.failedToShow ? events.failedToShow(message) : void(); });
            return;
        }
        AdReward reward = core_->options.reward;
        StartShow(
            core_->options.rewardedSeconds, true, [this] { events.opening ? events.opening() : void(); },
            [this, reward] {
                Emit(life_, [this, reward] { events.earnedReward ? events.earnedReward(reward) : void(); });
            },
            [this] { events.closed ? events.closed() : void(); });
    }
};

class HouseBanner : public BannerAd, FullScreenAd {
  public:
    HouseBanner(std::shared_ptr<HouseAdsService::Core> core, std::string unitId, Vec2 size,
                AdPosition position)
        : FullScreenAd(std::move(core), std::move(unitId)), size_(size * 3), position_(position) {}
    ~HouseBanner() {
        if (Node* strip = strip_.Get(); strip && Engine::HasCurrent())
            Engine::Current().Destroy(*strip);
        if (strip_.Get() || promotion_)
            Reserve(false);
    }
    void Load() override {
        StartLoad(
            [this] {
                promotion_ = &core_->NextPromotion();
                if (strip_)
                    Dress();
                if (events.loaded)
                    events.loaded();
            },
            [this](const std::string& e) { events.failedToLoad ? events.failedToLoad(e) : void(); });
    }
    void Show() override {
        if (!promotion_)
            return;  // nothing loaded yet
        if (!strip_)
            Build();
        strip_->SetActive(true);
        Reserve(true);
    }
    void Hide() override {
        if (strip_)
            strip_->SetActive(false);
        Reserve(false);
    }

  private:
    // A top banner keeps its strip of the canvas: the scene lays out below it while it shows.
    void Reserve(bool shown) {
        if (position_ == AdPosition::Top && Engine::HasCurrent())
            Engine::Current().SetTopStrip(shown ? size_.y : 0);
    }
    // The creative: the picture, the headline over a line of its text, the call to action.
    void Dress() {
        Node* creative = strip_ ? strip_->Find("HouseBannerCreative") : nullptr;
        if (!creative || !promotion_)
            return;
        creative->Get<Image>()->color = Color::Rgb(promotion_->colour);
        std::vector<Node*> old;
        for (auto& child : creative->Children())
            if (child->Name() != "HouseBannerOpen")
                old.push_back(child.get());
        for (Node* child : old)
            Engine::Current().DestroyImmediate(*child);
        const float h = size_.y;
        AddPicture(ui::Box(*creative, "HouseBannerPicture", {0, 0.5f}, {h / 2 + 6, 0}, {h - 24, h - 24}),
                   *promotion_);
        const float textWidth = size_.x - h - 300;
        Text& title = ui::Label(*creative, "HouseBannerText", {0, 0.5f}, {h + 10 + textWidth / 2, -26},
                                {textWidth, 56}, promotion_->title, 40, Color::Rgb(0xFFFFFF));
        title.bold = true;
        title.bestFit = true;
        Text& body = ui::Label(*creative, "HouseBannerBody", {0, 0.5f}, {h + 10 + textWidth / 2, 30},
                               {textWidth, 50}, promotion_->body, 28, Color::Rgb(0xF1F5F9));
        body.bestFit = true;
        AddCallToAction(*creative, *promotion_, {1, 0.5f}, {-140, 0}, {250, h - 50}, 34);
        if (Node* open = creative->Find("HouseBannerOpen"))
            open->SetAsLastSibling();
    }
    void Build() {
        bool top = position_ == AdPosition::Top;
        Node& root = Engine::Current().PersistentRoot();
        // The strip spans the canvas; the creative keeps the banner's own size in its middle.
        Node& strip = *root.CreateChild("HouseBanner");
        auto& t = strip.transform;
        t.anchorMin = {0, top ? 1.f : 0.f};
        t.anchorMax = {1, top ? 1.f : 0.f};
        t.pivot = {0.5f, top ? 1.f : 0.f};
        t.anchoredPosition = {0, 0};
        t.sizeDelta = {0, size_.y};
        auto* band = strip.Add<Image>();
        band->color = Color::Rgb(0x0F172A);
        Node& creative =
            ui::Panel(strip, "HouseBannerCreative", {0.5f, 0.5f}, {0, 0}, size_, Color::Rgb(0x1D4ED8), 0);
        Node& open = *creative.CreateChild("HouseBannerOpen");
        open.transform.Stretch();
        open.Add<Button>()->SetHandler("OnBannerClick", [this] {
            if (!showing_)
                StartShow(
                    0, true, [this] { events.opening ? events.opening() : void(); }, [] {},
                    [this] { events.closed ? events.closed() : void(); });
        });
        strip_ = &strip;
        Dress();
    }

    Vec2 size_;
    AdPosition position_;
    const Promotion* promotion_ = nullptr;
    Ref<Node> strip_;
};

}  // namespace

HouseAdsService::HouseAdsService(HouseAdsOptions options) : core_(std::make_shared<Core>()) {
    core_->options = options;
    core_->EnsureDriver();
}

HouseAdsService::~HouseAdsService() {
    if (Node* driver = core_->driver.Get(); driver && Engine::HasCurrent())
        Engine::Current().Destroy(*driver);
}

void HouseAdsService::Initialize(std::function<void(const std::map<std::string, int>& adapters)> done) {
    core_->EnsureDriver();
    std::map<std::string, int> adapters{{"HouseAds", core_->driver ? 1 : 0}};
    MainThreadQueue::Instance().Post([done = std::move(done), adapters] {
        if (done)
            done(adapters);
    });
}

void HouseAdsService::SetConsent(const std::string& network, bool consent) {
    core_->consent[network] = consent;
}

bool HouseAdsService::Consent(const std::string& network) const {
    auto it = core_->consent.find(network);
    return it != core_->consent.end() && it->second;
}

std::unique_ptr<BannerAd> HouseAdsService::CreateBanner(const std::string& unitId, Vec2 size,
                                                        AdPosition position) {
    return std::make_unique<HouseBanner>(core_, unitId, size, position);
}

std::unique_ptr<InterstitialAd> HouseAdsService::CreateInterstitial(const std::string& unitId) {
    return std::make_unique<HouseInterstitial>(core_, unitId);
}

std::unique_ptr<RewardedAd> HouseAdsService::CreateRewarded(const std::string& unitId) {
    return std::make_unique<HouseRewarded>(core_, unitId);
}

}  // namespace bv::services

/*
 * Drives the main menu: it copies the profile held by GameManager into the screen elements, moves
 * earned stars into the chest and routes the buttons to scenes and dialogs. Refresh redraws
 * everything on each enable, while Update repeats only the name and picture check, so a late
 * download still appears. The star transfer is a coroutine working on the same Player fields that
 * Refresh shows and ClaimChestReward spends, so Refresh stops the old transfer before it starts
 * another. Screen references may be empty, and the code tests them before use.
 */
#include "game/menus/MainMenuManager.h"

#include <algorithm>
#include <cstdio>

#include "engine/BackKey.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/PreferenceStore.h"
#include "engine/Tweens.h"
#include "game/ads/AdmobManager.h"
#include "game/core/GameManager.h"
#include "game/core/LevelManager.h"
#include "game/menus/BottomMenuManager.h"
#include "game/menus/ModeSelectAnimation.h"
#include "game/menus/SignOutConfirm.h"
#include "game/menus/SoundManager.h"
#include "game/rewards/DailyRewardCheck.h"
#include "game/rewards/GetServerTime.h"
#include "game/rewards/LifeManager.h"
#include "services/auth/AuthService.h"
#include "services/hub/ServiceHub.h"

MainMenuManager* MainMenuManager::instance = nullptr;
// Static, so a feature can set its counter before a menu exists, and the counter outlasts the menu
// that shows it.
MainMenuManager::CounterSource MainMenuManager::SpinWheelCounter;
MainMenuManager::CounterSource MainMenuManager::MiniGameCounter;

namespace {

constexpr const char* kAuthenticatedKey = "Authenticated";
// ShowTimedButton schedules and cancels its countdown by name, so the two names must differ or one
// button would stop the other's countdown.
constexpr const char* kSpinCountdown = "SpinWheelCountdown";
constexpr const char* kMiniGameCountdown = "MiniGameCountdown";
constexpr const char* kFigureClip = "animation";

void SetText(const bv::Ref<bv::Text>& text, const std::string& value) {
    if (bv::Text* t = text.Get())
        t->text = value;
}

void SetVisible(bv::Node* node, bool visible) {
    if (node)
        node->SetActive(visible);
}

void Load(const std::string& scene) {
    if (LevelManager::instance)
        LevelManager::instance->LoadLevel(scene);
    else
        bv::Log::Error("No LevelManager to open " + scene);
}

}  // namespace

void MainMenuManager::Awake() {
    instance = this;
    // A check assigned before Awake is kept; the default fills only an empty slot.
    if (!dailyRewardCheck)
        dailyRewardCheck = [] { DailyRewardCheck::Run(); };
}

void MainMenuManager::Start() {
    GameManager* game = GameManager::instance;
    if (!game)
        return;
    StartTask(game->SetImage());
    if (game->ServerDateTime <= 0) {
        bv::Ref<MainMenuManager> self(this);
        StartTask(GetServerTime::FetchServerTime([self] {
            if (MainMenuManager* menu = self.Get(); menu && menu->dailyRewardCheck)
                menu->dailyRewardCheck();
        }));
    }
}

void MainMenuManager::OnEnable() {
    Refresh();
    // The menu is where the game starts: the back key leaves nothing from the home page, and on
    // another page it goes home, as the home button does. What opens over the menu (the mode
    // chooser, dialogs) takes the key while it is open.
    bv::BackKey::SetHandler(*this, [this] { BackToHomePage(); });
}

void MainMenuManager::BackToHomePage() {
    // Without a canvas the bottom bar is looked for in the whole scene. If there is no bar, or the
    // home page is already active, the key press has no effect.
    bv::Node* root = canvas ? canvas.Get() : &bv::Engine::Current().SceneRoot();
    if (auto* bar = root->GetInChildren<BottomMenuManager>();
        bar && bar->ActivePage != BottomMenuManager::HomePage)
        bar->OnHomeBtnClick(BottomMenuManager::HomePage);
}

void MainMenuManager::Update() {
    ShowPlayer();
}

void MainMenuManager::OnDestroy() {
    bv::BackKey::ClearHandler(*this);
    // Another menu may already have put itself here in its own Awake; clearing the pointer without
    // this test would lose that menu.
    if (instance == this)
        instance = nullptr;
}

void MainMenuManager::Refresh() {
    GameManager* game = GameManager::instance;
    if (!game)
        return;
    Player& player = game->Player;
    if (game->FBSignInGift) {
        // The request is cleared before the paid mark is tested, so a sign-in whose gift was paid
        // earlier uses it up as well.
        game->FBSignInGift = false;
        // Once per profile: the mark travels with the cloud profile, so a sign-out and a new
        // sign-in, or another device, never pays it again.
        if (!player.FBSignInGiftPaid.value_or(false)) {
            // Coins and mark are both set before the single save, so they are stored together. The
            // cloud sync comes after it and needs a signed-in user.
            player.Coin += SignInGiftCoins;
            player.FBSignInGiftPaid = true;
            game->SavePlayer();
            if (auto user = bv::services::ServiceHub::Current().Auth().CurrentUser())
                game->Profile.SyncProfileData(user->uid, true);
        }
    }
    // Must come before ShowChest, which chooses between progress and READY by this number.
    if (player.ChestTarget != ChestTargetStars)
        player.ChestTarget = ChestTargetStars;
    SetText(CoinTxt, std::to_string(player.Coin));
    SetText(DiamondTxt, std::to_string(player.Diamond));
    SetText(StarTxt, std::to_string(player.Star));
    ShowChest();
    ShowTimedButton(SpinWheelCounter, SpinWheelIcon.Get(), SpinWheelFigure.Get(), SpinWheelTimerTxt.Get(),
                    false, kSpinCountdown);
    ShowTimedButton(MiniGameCounter, MiniGameIcon.Get(), MiniGameFigure.Get(), MiniGameTimerTxt.Get(), true,
                    kMiniGameCountdown);
    if (SoundManager::instance)
        SoundManager::instance->SetMusic(false);
    ShowPlayer();

    // Two transfers at once would both draw on Player.Star. Stopping the task also skips the
    // StopStarPulse at its end, so the pulse has to be stopped here separately.
    if (starTransfer_)
        StopTask(starTransfer_);
    StopStarPulse();
    starTransfer_ = StartTask(PlayChestStarAnimation());

    if (AdmobManager::Instance)
        AdmobManager::Instance->LoadBanner();
}

// Uses GameManager without a null test, so the caller must have made one, as Refresh does. With a
// target of 20, 19 stars show "19/20", while 20 or more show READY.
void MainMenuManager::ShowChest() {
    const Player& player = GameManager::instance->Player;
    bv::Figure* ready = ChestFigure.Get();
    if (player.ChestStar < player.ChestTarget) {
        SetVisible(ChestIcon.Get(), true);
        SetVisible(ready ? ready->GetNode() : nullptr, false);
        SetText(ChestTxt, std::to_string(player.ChestStar) + "/" + std::to_string(player.ChestTarget));
    } else {
        SetText(ChestTxt, "READY");
        SetVisible(ChestIcon.Get(), false);
        if (ready) {
            ready->GetNode()->SetActive(true);
            ready->Play(kFigureClip, true);
        }
    }
}

void MainMenuManager::ShowTimedButton(const CounterSource& source, bv::Image* icon, bv::Figure* figure,
                                      bv::Text* timer, bool figureWhileWaiting,
                                      const std::string& countdownName) {
    // Cancelled before the early returns below, or an old countdown would go on writing over READY
    // or the cleared text.
    CancelInvoke(countdownName);
    std::optional<TimedCounterState> state = source ? source() : std::nullopt;
    if (!state) {
        // The feature's manager is not in the game: a plain icon and no countdown.
        if (icon)
            icon->color = {1, 1, 1, 1};
        SetVisible(figure ? figure->GetNode() : nullptr, false);
        if (timer) {
            timer->text.clear();
            timer->GetNode()->SetActive(false);
        }
        return;
    }
    if (timer)
        timer->GetNode()->SetActive(true);
    if (state->count == state->max) {
        if (timer)
            timer->text = "READY";
        // Alpha 0 makes the icon invisible while its node stays active; the playing figure is seen
        // instead.
        if (icon)
            icon->color = {1, 1, 1, 0};
        if (figure) {
            figure->GetNode()->SetActive(true);
            figure->Play(kFigureClip, true);
        }
        return;
    }
    if (icon)
        icon->color = {1, 1, 1, 1};
    if (figure) {
        figure->Stop();
        figure->GetNode()->SetActive(figureWhileWaiting);
    }
    // The countdown outlives this call, so it captures its own copy of the source and a Ref to the
    // text. A tick that finds no text or no state leaves the last value standing.
    bv::Ref<bv::Text> text(timer);
    auto tick = [source, text] {
        std::optional<TimedCounterState> now = source();
        if (bv::Text* t = text.Get(); t && now)
            t->text = CountdownText(now->secondsRemaining);
    };
    // Fills the text now, ahead of the repeating calls. A tick rewrites only the text; icon and
    // figure change when Refresh runs again.
    tick();
    InvokeRepeating(countdownName, 1, 1, tick);
}

void MainMenuManager::ShowPlayer() {
    GameManager* game = GameManager::instance;
    if (!game)
        return;
    // value_or returns a temporary; binding it to a const reference keeps it alive until the
    // function ends.
    const std::string& name = game->Player.Name.value_or("");
    if (bv::Text* text = PlayerNameTxt.Get(); text && text->text != name)
        text->text = name;
    // This runs every frame, so the picture nodes are touched only when the pointer differs from
    // the one last shown.
    if (game->PlayerPic == shownPicture_)
        return;
    shownPicture_ = game->PlayerPic;
    if (bv::Image* picture = PlayerPicture.Get()) {
        picture->SetPicture(shownPicture_, "PlayerPic");
        picture->GetNode()->SetActive(shownPicture_ != nullptr);
    }
    if (bv::Text* initial = PlayerInitialTxt.Get())
        initial->GetNode()->SetActive(shownPicture_ == nullptr);
}

bv::Task MainMenuManager::PlayChestStarAnimation() {
    co_await bv::Seconds(StarTransferDelay);
    // GameManager may have gone during the wait, so it is looked up only now.
    if (!GameManager::instance)
        co_return;
    Player& player = GameManager::instance->Player;
    if (player.ChestTarget == 0)
        player.ChestTarget = ChestTargetStars;
    // Taken once, before any star moves: it picks the skin and bounds the loop. With 4 stars and
    // enough room, skin "4" plays and the four moves take 4 x 0.15 = 0.6 s.
    const int stars = player.Star;

    if (bv::Node* star = StarIcon.Get()) {
        // One swing out and back for each punch (vibrato 1, no elasticity); a punch ends where it
        // began, so the loops add up to nothing.
        auto pulse = bv::Tweens::NewSequence(*star);
        // The scale punch ends at 0.1 + 0.75 = 0.85 s and the rotation at 0.75 s, so one loop
        // lasts 0.85 s.
        pulse->Insert(0.1, bv::Tweens::PunchScale(*star, {0.15f, 0.15f}, 0.75, 1, 0).shared_from_this());
        pulse->Insert(0, bv::Tweens::PunchRotation(*star, 5, 0.75, 1, 0).shared_from_this());
        pulse->SetLoops(-1);
        starPulse_ = pulse;
    }
    // Only counts from 1 to 6 have a skin; a larger count still moves its stars, just without the
    // flying figure.
    if (bv::Figure* flying = ChestStar.Get(); flying && stars >= 1 && stars <= MaxStarSkin) {
        flying->GetNode()->SetActive(true);
        flying->SetSkin(std::to_string(stars));
        bv::Ref<bv::Node> node(flying->GetNode());
        flying->onComplete = [node](const std::string&) {
            if (bv::Node* n = node.Get())
                n->SetActive(false);
        };
        flying->Play(kFigureClip);
    }

    // Both counters are tested again on each pass, as they can change during the waits. A pass
    // moves one star, so the sum stays the same: 5 stars and a chest at 18/20 end as 3 stars and
    // 20/20, and the remaining passes do not wait.
    for (int i = 0; i < stars; ++i) {
        if (player.ChestStar >= player.ChestTarget || player.Star <= 0)
            continue;  // the chest is full: the rest stay in Player.Star
        --player.Star;
        ++player.ChestStar;
        SetText(ChestTxt, std::to_string(player.ChestStar) + "/" + std::to_string(player.ChestTarget));
        SetText(StarTxt, std::to_string(player.Star));
        co_await bv::Seconds(StarInterval);
    }
    StopStarPulse();
    if (GameManager::instance)
        GameManager::instance->SavePlayer();
}

// A punch killed midway would leave the star enlarged or tilted, and the next pulse would build on
// that, so scale and rotation are put back. Before the first pulse the weak pointer is empty and
// only this reset happens.
void MainMenuManager::StopStarPulse() {
    if (auto pulse = starPulse_.lock())
        pulse->Kill();
    starPulse_.reset();
    if (bv::Node* star = StarIcon.Get()) {
        star->transform.scale = {1, 1};
        star->transform.rotation = 0;
    }
}

std::string MainMenuManager::CountdownText(int seconds) {
    // Negative spans count as 0. For example, 3725 gives "01:02:05", and 90000 (25 hours) gives
    // "01:00:00" because the hours wrap at 24.
    seconds = std::max(0, seconds);
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", (seconds / 3600) % 24, (seconds / 60) % 60,
                  seconds % 60);
    return text;
}

void MainMenuManager::OpenModeSelectPanel() {
    if (bv::Node* chooser = ModeSelectPanel.Get())
        chooser->SetActive(true);
}

void MainMenuManager::CloseModeSelectPanel() {
    bv::Node* chooser = ModeSelectPanel.Get();
    // A hidden chooser is left alone. An open one with an animation is not deactivated here, since
    // OnClose does that itself after its exit has played.
    if (!chooser || !chooser->ActiveSelf())
        return;
    if (auto* animation = chooser->Get<ModeSelectAnimation>())
        animation->OnClose();
    else
        chooser->SetActive(false);
}

void MainMenuManager::SelectMode(GameType type) {
    GameManager* game = GameManager::instance;
    if (!game)
        return;
    // Stored before the life test, so the choice stays set even when the player is sent to the
    // out-of-life dialog.
    game->SelectedGameType = type;
    if (type == GameType::ChallangeMode) {
        Load("02_MatchMaking");
        return;
    }
    if (LifeManager::Life > 0) {
        if (type == GameType::RaceAgainstTime) {
            Player& player = game->Player;
            const int continents = static_cast<int>(game->QuizContinent.size());
            // A stored position outside the rotation starts it again instead of reading past it.
            player.QuizPlayed = player.QuizPlayed + 1;
            // With 5 entries, a stored 4 becomes 5 and wraps to 0; a stored -3 becomes -2 and also
            // restarts at 0.
            if (player.QuizPlayed >= continents || player.QuizPlayed < 0)
                player.QuizPlayed = 0;
            game->SelectedCategory = game->QuizContinent[player.QuizPlayed];
            game->SavePlayer();
            Load("06_Loading");
        } else {
            Load("05_Category");
        }
        return;
    }
    // The chooser disappears at once here, without the exit animation CloseModeSelectPanel would
    // play.
    SetVisible(ModeSelectPanel.Get(), false);
    if (bv::Node* parent = canvas.Get())
        bv::Engine::Current().Instantiate("Dialogs/OutOfLife", *parent);
}

void MainMenuManager::OpenSpinWheel() {
    bv::Node* parent = canvas.Get();
    if (!parent)
        return;
    // Without the spin wheel the engine logs the missing resource and nothing opens.
    bv::Engine::Current().Instantiate(SpinDialogResource, *parent);
}

void MainMenuManager::OpenMiniGame() {
    Load("03_MiniGame");
}

void MainMenuManager::ClaimChestReward() {
    GameManager* game = GameManager::instance;
    if (!game)
        return;
    Player& player = game->Player;
    if (player.ChestStar < player.ChestTarget)
        return;
    auto& engine = bv::Engine::Current();
    // The prize screen pays and saves; without it the stars must stay where they are.
    if (!engine.HasPrefab(ChestResource)) {
        bv::Log::Error(std::string("Claim Chest: ") + ChestResource +
                       " is not in the game; the chest stays full");
        return;
    }
    bv::Log::Info("Claim Chest");
    // Subtracting instead of clearing keeps any surplus: 23 stars against a target of 20 leave 3
    // for the next chest.
    player.ChestStar -= player.ChestTarget;
    player.ChestTarget = ChestTargetStars;
    SetVisible(ChestIcon.Get(), true);
    if (bv::Figure* ready = ChestFigure.Get())
        ready->GetNode()->SetActive(false);
    SetText(ChestTxt, std::to_string(player.ChestStar) + "/" + std::to_string(player.ChestTarget));
    engine.Instantiate(ChestResource, engine.SceneRoot());
}

void MainMenuManager::SignOut() {
    bv::Node* parent = canvas.Get();
    // The spin wheel needs a canvas to open, but this question falls back to the scene root and is
    // asked either way.
    if (!parent)
        parent = &bv::Engine::Current().SceneRoot();
    SignOutConfirm::Open(*parent);
}

void MainMenuManager::OnSelectTxtColor(bv::Text& text) {
    text.color = {1, 1, 1, 1};
}

void MainMenuManager::OnUnSelectTxtColor(bv::Text& text) {
    text.color = {0, 0, 0, 1};
}

void MainMenuManager::AddLife() {
    LifeManager::AddLife();
}

void MainMenuManager::AddCoins() {
    if (!GameManager::instance)
        return;
    // Sets the balance instead of adding to it: a player with 250 coins also ends with 100.
    GameManager::instance->Player.Coin = 100;
    GameManager::instance->SavePlayer();
    SetText(CoinTxt, "100");
}

void MainMenuManager::ResetPowerUps() {
    if (!GameManager::instance)
        return;
    Player& player = GameManager::instance->Player;
    // Each count becomes exactly 3, so a larger stock shrinks to that too.
    player.Power_2X = player.Power_Swap = player.Power_Reveal = player.Power_Eliminate = 3;
    GameManager::instance->SavePlayer();
}

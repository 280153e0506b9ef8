#pragma once
// The main menu's home page and the menu's actions, on "01_MainMenu".
//
// Once, when the menu scene starts (Start): the player's picture download (GameManager::SetImage)
// runs as this menu's own task, so leaving the menu cancels it; and while no network time is
// known (ServerDateTime <= 0) the network time fetch runs as a task too, followed by
// `dailyRewardCheck` once a time has arrived.
//
// Each time the menu is shown (OnEnable), and whenever another screen changed coins, lives,
// spins or the chest: Refresh. It pays a due sign-in gift (30 coins, saved once), forces the
// chest target to 20, shows coins, diamonds, the player's name, the chest ("ChestStar/20" or
// "READY"), the spin wheel and mini-game buttons (a ready figure or a countdown), requests the
// banner, and starts the star transfer: 0.5 s later the earned stars move one by one, 0.15 s
// apart, into the chest until it is full, with the star counter pulsing; the profile is saved at
// the end. A refresh during a transfer restarts it from the stars still left.
//
// Mode choice: SelectMode sets GameManager's mode and opens its scene: ChallangeMode
// "02_MatchMaking" (no life needed); RaceAgainstTime with a life advances the category rotation
// (Player.QuizPlayed, wrapping to 0) and opens "06_Loading"; ClassicMode with a life opens
// "05_Category"; without a life the chooser hides and "Dialogs/OutOfLife" opens on `canvas`.
// The back key closes the chooser while it is open; otherwise it goes back to the home page from
// the leaderboard, shop or missions page (BottomMenuManager::OnHomeBtnClick) and does nothing at
// home.
//
// Controls whose screens are not in the game yet keep their place and say so in the log: the
// chest's prize ("Canvas-Chest" not found: the stars stay in the chest). The spin and mini-game
// counters come from SpinWheelCounter / MiniGameCounter once their managers provide them (the
// spin wheel's does); until then a button shows no countdown.
//
// MainMenuManager::instance is the open menu (null elsewhere). Main thread only; every task,
// repeating countdown and tween belongs to the menu and ends with it.
#include <functional>
#include <optional>
#include <string>

#include "engine/Behaviour.h"
#include "engine/Figure.h"
#include "engine/Node.h"
#include "engine/Task.h"
#include "engine/Tween.h"
#include "engine/UiComponents.h"
#include "game/core/Enums.h"

class MainMenuManager : public bv::Behaviour {
  public:
    static MainMenuManager* instance;

    static constexpr int SignInGiftCoins = 30;
    static constexpr int ChestTargetStars = 20;
    static constexpr double StarTransferDelay = 0.5;
    static constexpr double StarInterval = 0.15;
    static constexpr int MaxStarSkin = 6;  // the flying-star figure has skins "1" to "6"
    static constexpr const char* SpinDialogResource = "Dialogs/DailySpinDialog";
    static constexpr const char* ChestResource = "Canvas-Chest";

    // A timed button's counter (free spins, free mini-game runs): the count, its cap and the
    // seconds until the next unit.
    struct TimedCounterState {
        int count = 0;
        int max = 0;
        int secondsRemaining = 0;
    };
    using CounterSource = std::function<std::optional<TimedCounterState>()>;
    // Set by the spin wheel and the mini-game when they start; empty: the feature is missing.
    static CounterSource SpinWheelCounter;
    static CounterSource MiniGameCounter;

    // Screen elements (the screen designer's, set when the menu is built).
    bv::Ref<bv::Text> CoinTxt, DiamondTxt, ChestTxt, SpinWheelTimerTxt, MiniGameTimerTxt;
    bv::Ref<bv::Image> SpinWheelIcon, MiniGameIcon;
    bv::Ref<bv::Figure> SpinWheelFigure, MiniGameFigure;
    bv::Ref<bv::Node> ChestIcon;
    bv::Ref<bv::Figure> ChestFigure;
    bv::Ref<bv::Node> StarIcon;     // the star counter; pulses during the transfer
    bv::Ref<bv::Text> StarTxt;      // its number: Player.Star
    bv::Ref<bv::Figure> ChestStar;  // stars flying into the chest
    bv::Ref<bv::Node> ModeSelectPanel;
    bv::Ref<bv::Node> canvas;
    bv::Ref<bv::Node> SpinWheelBtn, MiniGameBtn, LeaderboardManager;
    bv::Ref<bv::Text> PlayerNameTxt;
    bv::Ref<bv::Image> PlayerPicture;
    bv::Ref<bv::Text> PlayerInitialTxt;  // the drawn portrait's initial, shown while there is no picture

    // Runs once the first network time of the menu has arrived; by default the daily reward
    // check (DailyRewardCheck::Run), which may open the daily rewards dialog.
    std::function<void()> dailyRewardCheck;

    void Refresh();
    void OpenModeSelectPanel();
    void CloseModeSelectPanel();
    void SelectMode(GameType type);
    void OpenSpinWheel();
    void OpenMiniGame();
    // The full chest's prize: the chest counter pays ChestTarget stars and "Canvas-Chest" opens.
    // Below the target, or while the prize screen is missing, nothing changes.
    void ClaimChestReward();
    // Asks first: opens the sign-out confirmation (SignOutConfirm) on `canvas`, whose confirm
    // button signs out and returns to "00_Splash"; the local profile stays.
    void SignOut();
    void OnSelectTxtColor(bv::Text& text);
    void OnUnSelectTxtColor(bv::Text& text);
    void AddLife();
    void AddCoins();
    void ResetPowerUps();

    // The star transfer task (Refresh starts it).
    bv::Task PlayChestStarAnimation();
    // "HH:MM:SS" of a span in seconds: its hours within the day, minutes and seconds.
    static std::string CountdownText(int seconds);

    void Awake() override;
    void Start() override;
    void OnEnable() override;
    void Update() override;
    void OnDestroy() override;

  private:
    void ShowChest();
    void ShowTimedButton(const CounterSource& source, bv::Image* icon, bv::Figure* figure, bv::Text* timer,
                         bool figureWhileWaiting, const std::string& countdownName);
    void ShowPlayer();
    void StopStarPulse();
    void BackToHomePage();

    bv::TaskId starTransfer_ = 0;
    std::weak_ptr<bv::Tween> starPulse_;
    bv::PicturePtr shownPicture_;
};

#pragma once
// The card mini-game's scene controller ("03_MiniGame"), reachable as MiniGame::instance while
// the scene is open. It keeps the run's bank `miniGamePrizes` (one entry per prize type Diamond ..
// Power_Eliminate, in that order, starting at 0; it lives only in the scene) and the prize
// pictures `prizes` by PrizeType 0-5.
//
// While shown it mutes the background music (SoundManager::SetMusic(true); the main menu
// unpauses it) and owns the back key, which works as the visible close button of whatever is on
// top: the collect dialog collects, the deport dialog gives up, the leave confirmation stays,
// the play panel asks to leave, the entry panel goes back to the main menu. Main thread only.
#include <array>
#include <string>

#include "engine/Behaviour.h"
#include "engine/UiComponents.h"
#include "game/rewards/MiniGamePrize.h"

class MiniGameMain;
class MiniGamePlay;
class MiniGameDeport;
class MiniGameQuit;
class MiniGameCollectReward;

class MiniGame : public bv::Behaviour {
  public:
    static constexpr int PrizeKinds = 6;

    static MiniGame* instance;

    std::array<MiniGamePrize, PrizeKinds> miniGamePrizes;
    std::array<std::string, PrizeKinds> prizes{"ui/diamond",
                                               "ui/coin",
                                               "ui/power_2x_active",
                                               "ui/power_swap_active",
                                               "ui/power_reveal_active",
                                               "ui/power_eliminate_active"};

    // The scene's panels and dialogs (the screen designer's).
    bv::Ref<MiniGameMain> main;
    bv::Ref<MiniGamePlay> play;
    bv::Ref<MiniGameDeport> deport;
    bv::Ref<MiniGameQuit> quit;
    bv::Ref<MiniGameCollectReward> collect;
    // The player's coin and diamond counters on the screen.
    bv::Ref<bv::Text> CoinTxt, DiamondTxt;

    // Six zero entries, one per prize type in order.
    void ResetBank();
    // Adds a won prize to its type's entry (a deport card adds nothing).
    void AddToBank(const MiniGamePrize& prize);
    // The picture of a prize type ("" for None).
    std::string PictureOf(PrizeType type) const;
    // Shows the player's coins and diamonds.
    void ShowCounters();
    // An interstitial ad (AdmobManager).
    void ShowInterstitial();
    // The back key: the close control of the panel or dialog on top.
    void OnBack();

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
};

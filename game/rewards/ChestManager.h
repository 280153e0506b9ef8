#pragma once
// The chest prize, on the object made from "Canvas-Chest" (built by ChestScreenUi): a random
// bundle of a power-up, coins, and lives or diamonds, opened with a tap on the chest.
//
// When shown (OnEnable): the chest wears the skin "chest2" on a scene with a category screen
// (CategoryManager), else its default skin; isClaimed is cleared, the three prize pictures shrink
// to zero and the contents are drawn (Random::Range(a, b) is a whole number in [a, b)):
//   slot 1: PowerUpId = R(0, 4) (0 Power_2X, 1 Power_Eliminate, 2 Power_Reveal, 3 Power_Swap),
//           PowerCnt = R(2, 5);
//   slot 2: CoinCnt = 5 * R(2, 7);
//   slot 3: lives LifeCnt = R(3, 8) when R(0, 3) < 2, else diamonds DiamondCnt = R(1, 4); the
//           other of the two stays 0.
// Each slot shows its picture and "x" + amount; from the next frame the chest plays "fall" once
// and, 2 s later, "wait" in a loop (unless it was opened by then).
//
// OpenChest, once (later taps do nothing): "opening" plays, the open sound plays while sound
// effects are on, the prizes grow to 115 % (0.5 s to 0.8 s) and settle at 100 % (0.81 s to
// 0.91 s) while moving out by (-180, +270), (0, +340) and (+180, +280) canvas units (y up, 0.5 s
// to 0.8 s), followed by the reward sound. The grant is at once: the power-up += PowerCnt,
// Player.Coin += CoinCnt, Player.Diamond += DiamondCnt, LifeManager::AddPurchasedLife(LifeCnt),
// the profile saved and, with a signed-in user, synced to the cloud (save = true). 4 s after the
// tap the main menu and the category screen's progress row refresh (when open), `canvas` shrinks
// to zero over 0.5 s and is destroyed. Until it is opened the back key opens it.
//
// Contents live only in memory until the grant. Game time; main thread only; every tween and
// delayed call belongs to this object.
#include <array>
#include <string>

#include "engine/AudioSource.h"
#include "engine/Behaviour.h"
#include "engine/Figure.h"
#include "engine/Node.h"
#include "engine/Task.h"
#include "engine/UiComponents.h"

class ChestManager : public bv::Behaviour {
  public:
    static constexpr const char* Resource = "Canvas-Chest";
    static constexpr const char* CategorySkin = "chest2";
    static constexpr const char* DefaultSkin = "chest";
    static constexpr const char* OpenSkinSuffix = "_open";  // "chest_open": the skin once opened
    static constexpr double WaitAfterFall = 2.0;
    static constexpr double CloseDelay = 4.0;
    static constexpr double ShrinkSeconds = 0.5;
    static constexpr const char* OpenSound = "sounds/chest_open";
    static constexpr const char* RewardSound = "sounds/chest_reward";

    bv::Ref<bv::Figure> Chest;
    bv::Ref<bv::Image> Reward1, Reward2, Reward3;
    bv::Ref<bv::Text> Reward1Txt, Reward2Txt, Reward3Txt;
    // Picture resources, the power-ups in the order Power_2X, Power_Eliminate, Power_Reveal, Power_Swap.
    std::array<std::string, 4> PowerUp{"ui/power_2x_active", "ui/power_eliminate_active",
                                       "ui/power_reveal_active", "ui/power_swap_active"};
    // The lives picture is LifePicture: a member called Life would hide Object::Life().
    std::string Coin = "ui/coin", Diamond = "ui/diamond", LifePicture = "ui/heart";
    bv::Ref<bv::Node> canvas;
    bv::Ref<bv::AudioSource> OpenAudio, RewardAudio;

    int PowerUpId = 0;
    int PowerCnt = 0;
    int CoinCnt = 0;
    int LifeCnt = 0;
    int DiamondCnt = 0;
    bool isClaimed = false;

    void OnEnable() override;
    void OnDisable() override;
    void OpenChest();

  private:
    bv::Task Fall();
    void DrawContents();
    void ShowSlot(const bv::Ref<bv::Image>& picture, const bv::Ref<bv::Text>& text, const std::string& name,
                  int amount);
    void Grant();
    void Close();
};

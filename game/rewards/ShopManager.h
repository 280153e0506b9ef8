#pragma once
// The shop of the main menu (its page 1): diamonds for coins and coins for power-ups.
//
// Offers, each a button bound with its amount: RedeemCoin(5) pays 5 diamonds for 100 coins,
// RedeemCoin(10) 10 diamonds for 200 coins, RedeemCoin(20) 20 diamonds for 500 coins; any other
// diamond amount is no offer and changes nothing. RedeemPower2X(qty), RedeemPowerSwap(qty),
// RedeemPowerReveal(qty) and RedeemPowerEliminate(qty) pay PowerUpPrice coins, whatever qty is,
// and add qty to the power-up's count (qty below 1 changes nothing). With too few diamonds or
// coins nothing changes and nothing is shown. A purchase saves the profile (GameManager::SavePlayer)
// and then SavePurchase: the open main menu refreshes its counters, and a signed-in player's
// cloud profile is overwritten with the local one; nobody signed in: saved locally only.
//
// Created with the page (Awake): UserId is the signed-in user's id (empty when nobody is signed
// in), and every PriceText element with at least two children shows on its first child's text
// the text of its second child's (the plain label holding the price). Each time the page is
// shown (OnEnable), and after a purchase, the owned power-up counts are shown; one frame after
// the page is shown, the scroll content is laid out again and scrolled back to the top.
// Main thread only; the frame task belongs to the shop.
#include <string>
#include <vector>

#include "engine/Behaviour.h"
#include "engine/Node.h"
#include "engine/Task.h"
#include "engine/UiComponents.h"

class ShopManager : public bv::Behaviour {
  public:
    static constexpr int PowerUpPrice = 100;

    // The coins one exchange of `diamond` diamonds gives; 0 when no offer has that price.
    static int CoinsForDiamonds(int diamond);

    bv::Ref<bv::ScrollView> scrollRect;
    std::vector<bv::Ref<bv::Node>> PriceText;
    std::string UserId;
    // The owned counts of the power-ups shown on their offers (any of them may be missing).
    bv::Ref<bv::Text> Power2XTxt, PowerSwapTxt, PowerRevealTxt, PowerEliminateTxt;

    void Awake() override;
    void OnEnable() override;

    void RedeemCoin(int diamond);
    void RedeemPower2X(int qty);
    void RedeemPowerSwap(int qty);
    void RedeemPowerReveal(int qty);
    void RedeemPowerEliminate(int qty);
    void SavePurchase();

    // Writes the owned power-up counts into their texts.
    void ShowCounts();

  private:
    void RedeemPower(int qty, int& count, const char* name);
    bv::Task ResetScroll();
};

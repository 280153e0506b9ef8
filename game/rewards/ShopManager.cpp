/*
 * Exchanges diamonds for coins and coins for power-ups, then brings the displays and the cloud
 * copy up to date. A purchase checks the offer and the balance, changes Player, saves it and ends
 * in SavePurchase; a failed check returns before Player is touched. UserId is read once in Awake
 * and decides whether purchases are also written to the cloud.
 */
#include "game/rewards/ShopManager.h"

#include <string>
#include <utility>

#include "engine/Log.h"
#include "game/core/GameManager.h"
#include "game/menus/MainMenuManager.h"
#include "services/auth/AuthService.h"
#include "services/hub/ServiceHub.h"

// The rate is 20 coins per diamond for 5 and 10, and 25 for 20. RedeemCoin takes the 0 for other
// amounts as a refusal.
int ShopManager::CoinsForDiamonds(int diamond) {
    switch (diamond) {
        case 5:
            return 100;
        case 10:
            return 200;
        case 20:
            return 500;
        default:
            return 0;
    }
}

void ShopManager::Awake() {
    auto user = bv::services::ServiceHub::Current().Auth().CurrentUser();
    UserId = user ? user->uid : std::string();
    for (auto& element : PriceText) {
        bv::Node* price = element.Get();
        if (!price || price->Children().size() < 2)
            continue;
        // Child 0 takes its text from child 1, so a price has to be set only on child 1. Entries
        // with fewer than two children are left alone.
        bv::Text* styled = price->Children()[0]->Get<bv::Text>();
        bv::Text* plain = price->Children()[1]->Get<bv::Text>();
        if (styled && plain)
            styled->text = plain->text;
    }
}

void ShopManager::OnEnable() {
    ShowCounts();
    StartTask(ResetScroll());
}

bv::Task ShopManager::ResetScroll() {
    // The page has its final size only once the frame that showed it has run.
    co_await bv::NextFrame();
    bv::ScrollView* view = scrollRect.Get();
    if (!view || !view->content)
        co_return;
    // The layout is applied first, so the scroll works with the content's current size.
    bv::Layout::Apply(*view->content);
    view->ScrollToStart();
}

void ShopManager::RedeemCoin(int diamond) {
    if (!GameManager::instance)
        return;
    int coins = CoinsForDiamonds(diamond);
    if (coins == 0) {
        bv::Log::Error("Shop: no offer for " + std::to_string(diamond) + " diamonds");
        return;
    }
    Player& player = GameManager::instance->Player;
    // An exact balance is enough: 20 diamonds become 0 and bring 500 coins.
    if (player.Diamond < diamond)
        return;
    player.Coin += coins;
    player.Diamond -= diamond;
    GameManager::instance->SavePlayer();
    SavePurchase();
}

// `count` refers to a field of the Player charged here, so the charge and the added power-ups go
// into the same save. Callers must have checked GameManager::instance, which is used here
// untested. The price is PowerUpPrice whatever the quantity.
void ShopManager::RedeemPower(int qty, int& count, const char* name) {
    // Refused before the charge, as a quantity of 0 would take coins for nothing and a negative
    // one would even remove power-ups.
    if (qty < 1) {
        bv::Log::Error(std::string("Shop: ") + name + " offer of " + std::to_string(qty) +
                       " power-ups refused");
        return;
    }
    Player& player = GameManager::instance->Player;
    if (player.Coin < PowerUpPrice)
        return;
    player.Coin -= PowerUpPrice;
    count += qty;
    GameManager::instance->SavePlayer();
    SavePurchase();
}

void ShopManager::RedeemPower2X(int qty) {
    if (GameManager::instance)
        RedeemPower(qty, GameManager::instance->Player.Power_2X, "Power_2X");
}

void ShopManager::RedeemPowerSwap(int qty) {
    if (GameManager::instance)
        RedeemPower(qty, GameManager::instance->Player.Power_Swap, "Power_Swap");
}

void ShopManager::RedeemPowerReveal(int qty) {
    if (GameManager::instance)
        RedeemPower(qty, GameManager::instance->Player.Power_Reveal, "Power_Reveal");
}

void ShopManager::RedeemPowerEliminate(int qty) {
    if (GameManager::instance)
        RedeemPower(qty, GameManager::instance->Player.Power_Eliminate, "Power_Eliminate");
}

// Callers save the player first; this handles only the screen and the cloud. UserId is empty when
// no user was signed in at Awake, and the cloud write is then skipped.
void ShopManager::SavePurchase() {
    ShowCounts();
    if (MainMenuManager::instance)
        MainMenuManager::instance->Refresh();
    if (!UserId.empty() && GameManager::instance)
        GameManager::instance->Profile.SyncProfileData(UserId, true);
}

void ShopManager::ShowCounts() {
    if (!GameManager::instance)
        return;
    const Player& player = GameManager::instance->Player;
    const std::pair<bv::Text*, int> counts[] = {{Power2XTxt.Get(), player.Power_2X},
                                                {PowerSwapTxt.Get(), player.Power_Swap},
                                                {PowerRevealTxt.Get(), player.Power_Reveal},
                                                {PowerEliminateTxt.Get(), player.Power_Eliminate}};
    for (const auto& [text, count] : counts)
        if (text)
            text->text = std::to_string(count);
}

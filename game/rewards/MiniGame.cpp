/*
 * Holds the prizes won in a run, shows the player's totals and sends the back key to whatever
 * panel is on top. The panels reach it through the static `instance`, which is set on waking and
 * enabling and cleared on destruction. Bank entries are found by the number of their PrizeType.
 */
#include "game/rewards/MiniGame.h"

#include "engine/BackKey.h"
#include "engine/Node.h"
#include "game/ads/AdmobManager.h"
#include "game/core/GameManager.h"
#include "game/menus/SoundManager.h"
#include "game/rewards/MiniGameCollectReward.h"
#include "game/rewards/MiniGameDeport.h"
#include "game/rewards/MiniGameMain.h"
#include "game/rewards/MiniGamePlay.h"
#include "game/rewards/MiniGameQuit.h"

MiniGame* MiniGame::instance = nullptr;

namespace {

// A reference that yields null counts as not showing, so OnBack can test panels that were never
// set.
template <class T>
bool Showing(const bv::Ref<T>& ref) {
    T* behaviour = ref.Get();
    return behaviour && behaviour->GetNode()->ActiveInHierarchy();
}

}  // namespace

void MiniGame::Awake() {
    instance = this;
    ResetBank();
}

void MiniGame::OnEnable() {
    instance = this;
    if (SoundManager::instance)
        SoundManager::instance->SetMusic(true);
    bv::BackKey::SetHandler(*this, [this] { OnBack(); });
    ShowCounters();
}

void MiniGame::OnDisable() {
    bv::BackKey::ClearHandler(*this);
}

void MiniGame::OnDestroy() {
    // Another controller may have taken over `instance` by now; it must stay reachable.
    if (instance == this)
        instance = nullptr;
}

void MiniGame::ResetBank() {
    // Entry i gets prize type i, which is what lets AddToBank use the type as the index.
    for (int i = 0; i < PrizeKinds; ++i)
        miniGamePrizes[i] = MiniGamePrize{static_cast<PrizeType>(i), 0};
}

void MiniGame::AddToBank(const MiniGamePrize& prize) {
    const int index = static_cast<int>(prize.prizeType);
    // A type numbered outside 0 to 5 is dropped here, before it could index past the array.
    if (index >= 0 && index < PrizeKinds)
        miniGamePrizes[index].qty += prize.qty;
}

std::string MiniGame::PictureOf(PrizeType type) const {
    const int index = static_cast<int>(type);
    return index >= 0 && index < PrizeKinds ? prizes[index] : std::string();
}

void MiniGame::ShowCounters() {
    GameManager* game = GameManager::instance;
    if (!game)
        return;
    if (bv::Text* coins = CoinTxt.Get())
        coins->text = std::to_string(game->Player.Coin);
    if (bv::Text* diamonds = DiamondTxt.Get())
        diamonds->text = std::to_string(game->Player.Diamond);
}

void MiniGame::ShowInterstitial() {
    if (AdmobManager::Instance)
        AdmobManager::Instance->ShowInterstitial();
}

void MiniGame::OnBack() {
    // The dialogs are tested before the play panel because it stays active beneath them; tested
    // first, it would take the key from an open dialog.
    if (Showing(collect))
        collect.Get()->FlyOut();
    else if (Showing(deport))
        deport.Get()->FlyOut(false);
    else if (Showing(quit))
        quit.Get()->OnClose(false);
    else if (Showing(play))
        play.Get()->OnCollectBtnClick();
    else if (MiniGameMain* entry = main.Get())
        entry->OnCloseBtnClick();
}

/*
 * Lets the player go on after a deport card for a video or coins, or give up the bank. Each choice
 * ends in FlyOut, whose flag decides what follows the shrink, and `closing_` shuts out further
 * choices meanwhile. The price and the videos left carry over between showings until ResetDialog.
 */
#include "game/rewards/MiniGameDeport.h"

#include "game/ads/AdmobManager.h"
#include "game/core/GameManager.h"
#include "game/menus/PopupAnimation.h"
#include "game/rewards/MiniGame.h"
#include "game/rewards/MiniGameMain.h"
#include "game/rewards/MiniGamePlay.h"
#include "game/rewards/PrizeItem.h"

void MiniGameDeport::Show(const std::array<MiniGamePrize, 6>& bank) {
    for (int i = 0; i < 6; ++i)
        if (PrizeItem* item = prizeItems[i].Get())
            item->Set(bank[i].qty);
    GetNode()->SetActive(true);
}

void MiniGameDeport::ResetDialog() {
    VideoAdCount = Videos;
    // Half of the first price asked, because OnEnable doubles before it shows: 50 becomes 100,
    // then 200.
    CoinToContinue = StartPrice;
}

void MiniGameDeport::OnEnable() {
    closing_ = false;
    CoinToContinue *= 2;
    if (bv::Text* price = CoinToContinueTxt.Get())
        price->text = std::to_string(CoinToContinue);
    if (bv::Node* video = VideoAdBtn.Get())
        video->SetActive(VideoAdCount > 0);
}

void MiniGameDeport::OnVideoAdBtnClick() {
    if (closing_ || VideoAdCount <= 0 || !AdmobManager::Instance)
        return;
    // The reward may come after the dialog has closed or gone, so the callback holds a Ref and
    // checks again. A late reward neither uses up a video nor goes on.
    bv::Ref<MiniGameDeport> self(this);
    AdmobManager::Instance->ShowRewardedVideo([self](bool) {
        MiniGameDeport* dialog = self.Get();
        if (dialog && !dialog->closing_ && dialog->GetNode()->ActiveInHierarchy()) {
            dialog->VideoAdCount -= 1;
            dialog->FlyOut(true);
        }
        return true;
    });
}

void MiniGameDeport::OnCoinToContinueBtnClick() {
    GameManager* game = GameManager::instance;
    // Exactly enough is accepted: 100 coins at a price of 100 leave 0.
    if (closing_ || !game || game->Player.Coin < CoinToContinue)
        return;
    game->Player.Coin -= CoinToContinue;
    game->SavePlayer();
    if (MiniGame::instance)
        MiniGame::instance->ShowCounters();
    FlyOut(true);
}

void MiniGameDeport::FlyOut(bool survive) {
    if (closing_)
        return;
    closing_ = true;
    if (PopupAnimation* animation = popup.Get())
        animation->Fly(false);
    Invoke("FlyOut", PopupAnimation::Duration, [this, survive] {
        GetNode()->SetActive(false);
        MiniGamePlay* panel = play.Get();
        // Going on leaves the play panel active and only asks it for the next page.
        if (survive) {
            if (panel)
                panel->SwipeNext();
            return;
        }
        if (panel)
            panel->GetNode()->SetActive(false);
        if (MiniGameMain* entry = main.Get())
            entry->GetNode()->SetActive(true);
    });
}

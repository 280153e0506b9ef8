/*
 * Shows the bank at the end of a run and pays it into the player's profile. Show fills the
 * displays and opens the dialog, FlyOut shrinks it, and OnCollectBtnClick then pays, saves and
 * returns to the entry panel. The amounts paid are read back from the displays, not from the bank.
 */
#include "game/rewards/MiniGameCollectReward.h"

#include "game/core/GameManager.h"
#include "game/menus/PopupAnimation.h"
#include "game/rewards/MiniGame.h"
#include "game/rewards/MiniGameMain.h"
#include "game/rewards/MiniGamePlay.h"
#include "game/rewards/PrizeItem.h"

void MiniGameCollectReward::Show(const std::array<MiniGamePrize, 6>& bank) {
    bool any = false;
    for (int i = 0; i < 6; ++i) {
        // Display i takes bank entry i but is later paid by its own prizeType, so the displays
        // must be set up in the bank's order.
        if (PrizeItem* item = prizeItems[i].Get())
            item->Set(bank[i].qty);
        any = any || bank[i].qty > 0;
    }
    if (bv::Node* empty = EmptyTxt.Get())
        empty->SetActive(!any);
    GetNode()->SetActive(true);
}

void MiniGameCollectReward::FlyOut() {
    // A second press during the shrink is ignored; it would otherwise schedule another payment.
    // OnEnable clears the flag for the next showing.
    if (closing_)
        return;
    closing_ = true;
    if (PopupAnimation* animation = popup.Get())
        animation->Fly(false);
    Invoke("FlyOut", PopupAnimation::Duration, [this] { OnCollectBtnClick(); });
}

// Adds the displayed totals each time it runs and has no guard of its own, so the button has to go
// through FlyOut.
void MiniGameCollectReward::OnCollectBtnClick() {
    if (GameManager* game = GameManager::instance) {
        Player& player = game->Player;
        for (const bv::Ref<PrizeItem>& ref : prizeItems) {
            PrizeItem* item = ref.Get();
            if (!item || item->qty <= 0)
                continue;
            switch (item->prizeType) {
                case PrizeType::Diamond:
                    player.Diamond += item->qty;
                    break;
                case PrizeType::Coin:
                    player.Coin += item->qty;
                    break;
                case PrizeType::Power_2X:
                    player.Power_2X += item->qty;
                    break;
                case PrizeType::Power_Swap:
                    player.Power_Swap += item->qty;
                    break;
                case PrizeType::Power_Reveal:
                    player.Power_Reveal += item->qty;
                    break;
                case PrizeType::Power_Eliminate:
                    player.Power_Eliminate += item->qty;
                    break;
                case PrizeType::None:
                    break;
            }
        }
        // One save after the loop stores all the prizes together.
        game->SavePlayer();
    }
    if (MiniGame::instance)
        MiniGame::instance->ShowCounters();
    // Enabling the entry panel resets the run, so this comes after the payment.
    if (MiniGameMain* entry = main.Get())
        entry->GetNode()->SetActive(true);
    if (MiniGamePlay* panel = play.Get())
        panel->GetNode()->SetActive(false);
    GetNode()->SetActive(false);
}

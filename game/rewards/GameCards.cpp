/*
 * Deals four prizes onto a page's cards and plays out the single pick. A tap is turned into a
 * position, RevealCards opens the cards in timed steps, and the prize is handed to the owning
 * panel at the end. `prizeCards` has to match the screen order throughout, since positions
 * identify the picked card.
 */
#include "game/rewards/GameCards.h"

#include <utility>

#include "engine/Log.h"
#include "game/rewards/MiniGame.h"
#include "game/rewards/MiniGamePlay.h"

void GameCards::OnSetup(const std::array<MiniGamePrize, 4>& prizes, bool gold) {
    for (int i = 0; i < 4; ++i) {
        PrizeCard* card = prizeCards[i].Get();
        if (!card)
            continue;
        const MiniGamePrize& prize = prizes[i];
        // A deport card has no prize picture to look up, and without a MiniGame instance no card
        // gets one.
        std::string picture = prize.IsDeport() || !MiniGame::instance
                                  ? std::string()
                                  : MiniGame::instance->PictureOf(prize.prizeType);
        card->OnSetup(prize, gold ? OpenCardGold : OpenCard, gold ? CloseCardGold : CloseCard, picture);
    }
}

void GameCards::SetClickable(bool clickable) {
    for (const bv::Ref<PrizeCard>& ref : prizeCards)
        if (PrizeCard* card = ref.Get())
            if (bv::Button* button = card->button.Get())
                button->interactable = clickable;
}

void GameCards::OnCardClick(int index) {
    if (revealing_ || index < 0 || index >= 4)
        return;
    // Set before the task starts, so a second tap cannot begin another pick.
    revealing_ = true;
    StartTask(RevealCards(index));
}

void GameCards::OnCardClick(const PrizeCard& card) {
    for (int i = 0; i < 4; ++i)
        if (prizeCards[i].Get() == &card)
            OnCardClick(i);
}

bv::Task GameCards::RevealCards(int index) {
    MiniGamePlay* panel = play.Get();
    PrizeCard* picked = prizeCards[index].Get();
    if (!picked)
        co_return;
    if (panel && panel->PlayCnt < 2 && picked->miniGamePrize.IsDeport()) {
        bv::Log::Info("Saving Deport");
        const int neighbour = (index + 1) % 4;
        if (PrizeCard* other = prizeCards[neighbour].Get()) {
            std::swap(picked->GetNode()->transform.anchoredPosition,
                      other->GetNode()->transform.anchoredPosition);
            // The array is swapped along with the screen positions, so `index` still names the
            // opened card when the loop below skips it. Picking card 3 swaps it with card 0.
            std::swap(prizeCards[index], prizeCards[neighbour]);
            picked = other;
        }
    }
    SetClickable(false);
    picked->OnOpen(true);
    // Copied, so the report does not depend on the card outlasting the waits.
    const MiniGamePrize prize = picked->miniGamePrize;
    co_await bv::Seconds(OpenWait);
    if (!prize.IsDeport()) {
        for (int i = 0; i < 4; ++i)
            if (PrizeCard* card = prizeCards[i].Get(); card && i != index)
                card->OnOpen(false);
        co_await bv::Seconds(OpenWait);
    }
    revealing_ = false;
    // Looked up again because the panel may have gone during the waits.
    if (MiniGamePlay* report = play.Get())
        report->OnButtonClick(prize);
}

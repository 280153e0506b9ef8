/*
 * Keeps one total's number, text and visibility in step; Add goes through Set, so both obey the
 * same rule at 0.
 */
#include "game/rewards/PrizeItem.h"

#include "engine/Node.h"
#include "engine/Tweens.h"

void PrizeItem::ResetItem() {
    qty = 0;
    if (bv::Text* text = qtyTxt.Get())
        text->text = "x0";
    GetNode()->SetActive(false);
}

void PrizeItem::Add(int amount) {
    Set(qty + amount);
}

void PrizeItem::Set(int amount) {
    qty = amount;
    if (bv::Text* text = qtyTxt.Get())
        text->text = "x" + std::to_string(qty);
    if (qty <= 0) {
        GetNode()->SetActive(false);
        return;
    }
    // A total already on screen must not run Show again, or it would drop to alpha 0 on each gain.
    if (!GetNode()->ActiveSelf())
        Show();
}

void PrizeItem::Show() {
    GetNode()->SetActive(true);
    if (bv::CanvasGroup* fade = group.Get()) {
        fade->alpha = 0;
        bv::Tweens::Fade(*fade, 1, FadeSeconds);
    }
}

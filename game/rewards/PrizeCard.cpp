/*
 * Dresses a card for its prize and plays its turn when it opens. OnSetup settles all that the
 * prize determines while the card is closed; OnOpen later adds only what depends on the pick.
 * open_ is raised when the turn begins, so IsOpen is already true while the closed face still
 * shows, and a second OnOpen does nothing until OnSetup clears the flag.
 */
#include "game/rewards/PrizeCard.h"

#include "engine/Tweens.h"

namespace {

// Chosen over the template for node references, since a node is switched directly while a
// component is reached through GetNode.
void SetVisible(const bv::Ref<bv::Node>& node, bool visible) {
    if (bv::Node* n = node.Get())
        n->SetActive(visible);
}

template <class T>
void SetVisible(const bv::Ref<T>& component, bool visible) {
    if (T* c = component.Get())
        c->GetNode()->SetActive(visible);
}

}  // namespace

void PrizeCard::OnSetup(const MiniGamePrize& prize, const std::string& openFace, const std::string& closeFace,
                        const std::string& picture) {
    miniGamePrize = prize;
    open_ = false;
    if (bv::Image* face = OpenCard.Get())
        face->SetPicture(openFace);
    if (bv::Image* face = CloseCard.Get())
        face->SetPicture(closeFace);
    SetVisible(CloseCard, true);
    SetVisible(OpenCard, false);
    SetVisible(BottomEffect, false);
    SetVisible(IconEffect, false);
    SetVisible(UnSelected, false);
    const bool deport = prize.IsDeport();
    SetVisible(Deport, deport);
    SetVisible(Prize, !deport);
    SetVisible(Quantity, !deport);
    if (!deport) {
        if (bv::Image* image = Prize.Get())
            image->SetPicture(picture);
        if (bv::Text* text = Quantity.Get())
            text->text = "x" + std::to_string(prize.qty);
    }
}

void PrizeCard::OnOpen(bool isSelected) {
    if (open_)
        return;
    open_ = true;
    bv::Node& node = *GetNode();
    // Read before the turn, so that the card returns to the size it had.
    const bv::Vec2 scale = node.transform.scale;
    bv::Ref<PrizeCard> self(this);
    auto turn = bv::Tweens::NewSequence(*this);
    turn->Append(bv::Tweens::Scale(node, bv::Vec2{0, scale.y}, TurnSeconds).shared_from_this());
    // The faces swap while the width is 0, so the change itself is not seen.
    turn->AppendCallback([self, isSelected] {
        PrizeCard* card = self.Get();
        if (!card)
            return;
        SetVisible(card->CloseCard, false);
        SetVisible(card->OpenCard, true);
        SetVisible(card->BottomEffect, isSelected);
        SetVisible(card->IconEffect, isSelected);
        SetVisible(card->UnSelected, !isSelected);
    });
    turn->Append(bv::Tweens::Scale(node, scale, TurnSeconds).shared_from_this());
    turn->AppendCallback([self] {
        PrizeCard* card = self.Get();
        if (!card)
            return;
        bv::Tweens::PunchScale(*card->GetNode(), {0.1f, 0.1f}, PunchSeconds);
        // Hidden parts are skipped: a deport card shows no prize picture, and the rays are active
        // only on the picked card.
        for (bv::Node* part :
             {card->Prize.Get() ? card->Prize.Get()->GetNode() : nullptr, card->IconEffect.Get()})
            if (part && part->ActiveSelf())
                bv::Tweens::PunchScale(*part, {0.2f, 0.2f}, PunchSeconds);
    });
}

/*
 * Animates a dialog body and two of its children by placing pops in one sequence, on showing and
 * again on hiding. Both passes take 0.43 s, and the hiding pass runs the parts in the reverse
 * order of the showing pass.
 */
#include "game/multiplayer/ChallangeAnimationPopUp.h"

#include "engine/Tweens.h"
#include "game/multiplayer/MatchTweens.h"

namespace {

bv::Node* Child(bv::Node* node, size_t index) {
    return node && node->Children().size() > index ? node->Children()[index].get() : nullptr;
}

}  // namespace

void ChallangeAnimationPopUp::OnEnable() {
    if (!Parent)
        Parent = GetNode();
    bv::Node* body = PopUp.Get();
    bv::Node* first = Child(body, 0);
    bv::Node* third = Child(body, 2);
    // Zeroed here because the first pop starts only at 0.05 s; without this the parts would be
    // visible at full size until then.
    for (bv::Node* node : {body, first, third})
        if (node)
            node->transform.scale = {0, 0};
    auto sequence = bv::Tweens::NewSequence(*GetNode());
    MatchTweens::Pop(*sequence, body, 1.1f, 0.05, 0.15, 0.21, 0.07);
    MatchTweens::Pop(*sequence, third, 1.1f, 0.15, 0.15, 0.31, 0.07);
    MatchTweens::Pop(*sequence, first, 1.15f, 0.20, 0.15, 0.36, 0.07);
}

// Showing just activates Parent; the pop-in is left to OnEnable.
void ChallangeAnimationPopUp::Fly(bool show) {
    if (show) {
        if (Parent)
            Parent->SetActive(true);
        return;
    }
    bv::Node* body = PopUp.Get();
    auto sequence = bv::Tweens::NewSequence(*GetNode());
    // Each step: up to the peak in 0.07 s, back down in 0.15 s.
    MatchTweens::Pop(*sequence, body, 1.1f, 0.20, 0.07, 0.28, 0.15);
    MatchTweens::Pop(*sequence, Child(body, 2), 1.1f, 0.14, 0.07, 0.22, 0.15);
    MatchTweens::Pop(*sequence, Child(body, 0), 1.15f, 0.10, 0.07, 0.18, 0.15);
    // The callback holds its own reference and tests it, since the dialog may be gone when the
    // sequence ends.
    bv::Ref<bv::Node> parent = Parent;
    sequence->OnComplete([parent] {
        if (parent)
            parent->SetActive(false);
    });
}

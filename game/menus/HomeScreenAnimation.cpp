/*
 * Plays the home page's entrance as one sequence on this node and starts the endless emblem bob
 * from that sequence's completion callback. Both tweens are held as weak pointers, so StopAll can
 * kill whichever still runs without keeping either alive. Awake has to record the emblem's rest
 * position first, because OnEnable and StopAll put the emblem back there.
 */
#include "game/menus/HomeScreenAnimation.h"

#include "engine/Tweens.h"

namespace {

void PopInto(bv::Sequence& sequence, bv::Node& node, double growAt, double growFor, double settleAt,
             double settleFor) {
    // The caller's times keep the two scalings apart: the emblem's growth ends at 0.1 + 0.2 = 0.3,
    // before settling begins at 0.32.
    sequence.Insert(growAt, bv::Tweens::Scale(node, 1.15f, growFor).shared_from_this());
    sequence.Insert(settleAt, bv::Tweens::Scale(node, 1.f, settleFor).shared_from_this());
}

}  // namespace

void HomeScreenAnimation::Awake() {
    if (passport)
        passportHome_ = passport->transform.anchoredPosition;
}

void HomeScreenAnimation::OnEnable() {
    StopAll();
    auto sequence = bv::Tweens::NewSequence(*GetNode());
    if (bv::Node* emblem = passport.Get()) {
        emblem->transform.scale = {0, 0};
        emblem->transform.anchoredPosition = passportHome_;
        PopInto(*sequence, *emblem, 0.1, 0.2, 0.32, 0.1);
    }
    if (bv::Node* play = playButton.Get()) {
        play->transform.scale = {0, 0};
        PopInto(*sequence, *play, 0.25, 0.2, 0.46, 0.1);
    }
    bv::Ref<HomeScreenAnimation> self(this);
    sequence->OnComplete([self] {
        HomeScreenAnimation* me = self.Get();
        bv::Node* emblem = me ? me->passport.Get() : nullptr;
        if (!emblem)
            return;
        // One swing up and back (vibrato 1, no elasticity); the punch returns to where it began,
        // so each loop starts from the same place.
        me->bob_ = bv::Tweens::PunchPosition(*emblem, {0, BobHeight}, BobSeconds, 1, 0)
                       .SetEase(bv::Ease::InOutCirc)
                       .SetLoops(-1)
                       .shared_from_this();
    });
    entrance_ = sequence;
}

void HomeScreenAnimation::OnDisable() {
    StopAll();
}

void HomeScreenAnimation::StopAll() {
    if (auto entrance = entrance_.lock())
        entrance->Kill();
    if (auto bob = bob_.lock())
        bob->Kill();
    // A bob killed in mid-swing leaves the emblem off its place, and the next bob would start from
    // there.
    if (bv::Node* emblem = passport.Get())
        emblem->transform.anchoredPosition = passportHome_;
}

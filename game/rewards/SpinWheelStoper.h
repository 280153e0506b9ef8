#pragma once
// The prize wheel's pointer. It stays where the screen designer put it (`restPosition`, the
// anchored position it is put back to every frame) and ticks against the wheel's pegs: the
// wheel's children whose names begin with "Node". The engine has no physics, so a contact is an
// angle test: each frame the pegs' directions from the wheel's centre are compared, before and
// after the wheel's last turn, with the pointer's own direction, and each peg that swept past
// the pointer writes "Play Sound" to the log.
//
// Directions are degrees clockwise from 12 o'clock on screen, taken from the centres of the
// nodes' rectangles (canvas space). Main thread only.
#include <vector>

#include "engine/Behaviour.h"
#include "engine/Math.h"
#include "engine/Node.h"

class SpinWheelStoper : public bv::Behaviour {
  public:
    bv::Ref<bv::Node> wheel;
    bv::Vec2 restPosition{0, 0};

    // The pointer's direction seen from the wheel's centre (0 when either is missing).
    float Direction() const;
    // Contacts counted since the dialog opened.
    int Contacts() const { return contacts_; }
    // Takes the wheel's rotation as it is now as the last one seen (after the wheel was turned by
    // whole turns, which moves no peg).
    void Resync();

    // The number of pegs at picture angles `pegs` that pass `pointer` while the wheel's rotation
    // goes from `fromRotation` to `toRotation` (either way round, several turns included).
    static int PegsPassing(const std::vector<float>& pegs, float pointer, float fromRotation,
                           float toRotation);
    // A peg's picture angle from its anchored position (y up) about the wheel's centre.
    static float PegAngle(bv::Vec2 anchoredPosition);

    void OnEnable() override;
    void Update() override;

  private:
    std::vector<float> Pegs() const;
    float lastRotation_ = 0;
    int contacts_ = 0;
};

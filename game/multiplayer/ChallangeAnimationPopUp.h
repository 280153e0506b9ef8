#pragma once
// The animation of the result screen's rematch-received dialog: when the dialog is shown, PopUp
// (the dialog body) and its first and third child pop in from zero; Fly(false) pulses them and
// hides the dialog (Parent, this node when not set) when the pulse ends. Main thread only.
#include "engine/Behaviour.h"
#include "engine/Node.h"

class ChallangeAnimationPopUp : public bv::Behaviour {
  public:
    bv::Ref<bv::Node> PopUp;
    bv::Ref<bv::Node> Parent;

    void Fly(bool show);

    void OnEnable() override;
};

#pragma once
// The mini-game's leave confirmation. OnClose(collect): the stay button passes false, the
// leave-and-collect button true; the panel shrinks and the confirmation hides 0.2 s after the
// press, and with collect the play panel opens the collect dialog with the bank
// (MiniGamePlay::OnLeaveGame). Presses while it closes are ignored. Main thread only.
#include "engine/Behaviour.h"
#include "engine/Node.h"

class MiniGamePlay;
class PopupAnimation;

class MiniGameQuit : public bv::Behaviour {
  public:
    static constexpr double HideDelay = 0.2;

    bv::Ref<MiniGamePlay> play;
    bv::Ref<PopupAnimation> popup;

    void OnClose(bool collect);

    void OnEnable() override { closing_ = false; }

  private:
    bool closing_ = false;
};

#pragma once
// The game mode chooser's entrance and exit. Each time it is shown: every option, the first two
// children of each option, the panel, the close button and the header start at scale 0, the
// option texts turn black and the overlay hides; then the overlay shows, the panel pops to 1.1
// (at 0.1 s, over 0.15 s) and settles to 1 (at 0.26 s, 0.07 s), the close button and header pop
// to 1.15 (0.23 s, 0.15 s) and settle (0.39 s, 0.07 s); after 0.27 s the options follow one by
// one 0.075 s apart, each popping to 1.1 (0.1 s, 0.15 s) and settling (0.26 s, 0.07 s) while its
// two children pop to 1.15 (0.34 s, 0.15 s) and settle (0.5 s, 0.07 s).
// OnClose: the panel to 1.1 (0.22 s, 0.1 s) then 0 (0.33 s, 0.2 s), the close button to 1.15
// (0.15 s, 0.1 s) then 0 (0.26 s, 0.2 s), the header to 1.15 (0.1 s, 0.07 s) then 0 (0.19 s,
// 0.15 s); the chooser's node is deactivated 0.6 s later. Times are game time from the call.
// While shown and not closing, the back key closes it (OnClose).
#include <vector>

#include "engine/Behaviour.h"
#include "engine/Node.h"
#include "engine/Task.h"
#include "engine/UiComponents.h"

class ModeSelectAnimation : public bv::Behaviour {
  public:
    static constexpr double CloseSeconds = 0.6;

    std::vector<bv::Ref<bv::Node>> options;
    std::vector<bv::Ref<bv::Text>> optionTexts;
    bv::Ref<bv::Node> panel;
    bv::Ref<bv::Node> closeBtn;
    bv::Ref<bv::Node> header;
    bv::Ref<bv::Node> overlay;  // the dimming image behind the chooser

    void OnEnable() override;
    void OnDisable() override;
    void OnClose();
    void ResetTxtColor();

  private:
    bv::Task Open();
};

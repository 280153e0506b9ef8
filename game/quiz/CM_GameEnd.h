#pragma once
// The controller of the ClassicMode end dialogs and of the quit dialog (built by GameEndDialogs):
//   "Dialogs/CM_GameWonDialog"  all questions gone through; confirm = OnConfirmClick(1)
//   "Dialogs/CM_GameOverDialog" the continue offer declined, timed out or used up;
//                               confirm = OnConfirmClick(0)
//   "Dialogs/AreYouSureDialog"  a question panel's close button, any mode; stay =
//                               OnCloseBtnClick, quit = OnConfirmClick(0)
//
// - SetValue(content) (quit dialog only): remembers the panel whose close button opened it and
//   comes to the front. While the quit dialog is open and not closing the game holds
//   (QuizManager::IsHeld): no clock moves and a question change stands still.
// - The back key: on the won and lost dialogs their confirm (`onBack`); on the quit dialog "stay"
//   in a single-player game (SetValue).
// - OnCloseBtnClick (Stay): the hold ends, so the clock and the question change go on from where
//   they stood; the dialog then plays its closing animation and destroys itself. Taps after that
//   do nothing.
// - OnConfirmClick(cnt): Player.CM_State += cnt (the ClassicMode progress track), profile and
//   missions saved, an interstitial, then ClassicMode goes back to the category screen
//   (QuizManager::GoToCategory) and the other modes to the main menu (QuizManager::GoToHome).
//
// Shown: the panel pops in (PopupAnimation); `popElements` grow from zero 0.05 s apart, `ribbon`
// widens from zero, and 0.3 s after showing the title figure plays "animation". Main thread only.
#include <functional>
#include <vector>

#include "engine/Behaviour.h"
#include "engine/Figure.h"
#include "engine/Node.h"

class PopupAnimation;
class QuizContent;

class CM_GameEnd : public bv::Behaviour {
  public:
    static constexpr const char* WonResource = "Dialogs/CM_GameWonDialog";
    static constexpr const char* LostResource = "Dialogs/CM_GameOverDialog";
    static constexpr const char* QuitResource = "Dialogs/AreYouSureDialog";
    // Progress-track steps each dialog's confirm button passes.
    static constexpr int WonSteps = 1, LostSteps = 0, QuitSteps = 0;
    static constexpr double PopInterval = 0.05, TitleDelay = 0.3;

    bv::Ref<QuizContent> content;
    std::vector<bv::Ref<bv::Node>> popElements;
    bv::Ref<bv::Node> ribbon;
    bv::Ref<bv::Figure> title;
    bv::Ref<PopupAnimation> popup;
    // What the back key does on a game's end dialog (the won and lost dialogs: their confirm);
    // empty for the quit dialog, whose SetValue decides.
    std::function<void()> onBack;

    void SetValue(QuizContent& content);
    void OnCloseBtnClick();
    void OnConfirmClick(int cnt);

    bool Closing() const { return closing_; }
    // Seconds from OnCloseBtnClick until the dialog is destroyed.
    double CloseSeconds() const;

    void OnEnable() override;

  private:
    bv::Task PopIn();
    bool closing_ = false;
};

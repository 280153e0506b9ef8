#pragma once
// The sign-out confirmation, resource "Dialogs/SignOutConfirm": the hub's sign-out button
// (MainMenuManager::SignOut) and the settings panel's (Settings::OnLogOutClick) open it, so a
// stray tap never signs the player out.
//
// SignOut (the confirm button) signs out: the stored "Authenticated" method is logged, the
// authentication service signs out, "Authenticated" is deleted and GameManager::ResetGame returns
// to "00_Splash"; the local profile stays. OnClose (the cancel button, the close button and the
// back key) pops the dialog out and destroys it 0.2 s later, changing nothing. Main thread only;
// the dialog lives with its scene.
#include "engine/Behaviour.h"
#include "engine/Node.h"

class PopupAnimation;

class SignOutConfirm : public bv::Behaviour {
  public:
    static constexpr const char* Resource = "Dialogs/SignOutConfirm";

    bv::Ref<PopupAnimation> popup;

    // Opens the confirmation over `canvas`; nullptr when the resource is missing.
    static SignOutConfirm* Open(bv::Node& canvas);
    void SignOut();
    void OnClose();

    void OnEnable() override;
    void OnDisable() override;

  private:
    bool closing_ = false;
};

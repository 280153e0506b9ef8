#pragma once
// The settings panel of the main menu, resource "Dialogs/Settings": who is signed in, the sound,
// music and notification switches, sign-out and the privacy policy and terms links.
//
// Each time it is shown (OnEnable): wasNotificationChanged is cleared; UserName shows the
// profile's Name for a social network or Google player, else its GuestName; ProfilePic shows
// GameManager::PlayerPic when there is one; each switch's off-mark (the first child of its
// button; its CanvasGroup, else its Image, carries the alpha) is set at once to 0 when the
// setting is on and 1 when it is off.
//
// The sound and music switches are stored at once (SoundManager) and applied to every
// SoundCheck / MusicCheck present. The notification switch flips OneSignalManager::isEnabled at
// once but is stored ("Notification", and the profile's OneSignalId from "OneSignalId", saved
// and synced to the cloud profile for a signed-in user) only by OnClose; closing any other way
// drops it. OnClose pops the panel out and destroys the dialog 0.2 s later.
//
// OnLogOutClick asks first: it opens the sign-out confirmation (SignOutConfirm) over the panel,
// whose confirm button signs out and returns to "00_Splash"; the local profile stays. Main thread
// only; the dialog lives with its scene.
#include "engine/Behaviour.h"
#include "engine/Node.h"
#include "engine/UiComponents.h"

class PopupAnimation;

class Settings : public bv::Behaviour {
  public:
    static constexpr const char* Resource = "Dialogs/Settings";
    static constexpr const char* NotificationKey = "Notification";
    static constexpr const char* OneSignalIdKey = "OneSignalId";

    // Screen elements (the screen designer's).
    bv::Ref<bv::Node> SoundButton, MusicButton, VibrateButton;
    bv::Ref<bv::Image> ProfilePic;
    bv::Ref<bv::Text> UserName;
    bv::Ref<PopupAnimation> popup;

    bool wasNotificationChanged = false;

    void SetSoundState();
    void SetMusicState();
    void SetNotificationState();
    void OnLogOutClick();
    void PrivacyPolicy();
    void TermsOfService();
    void OnClose();

    // Opens the panel over `canvas` (the main menu's settings control).
    static Settings* Open(bv::Node& canvas);
    // The alpha of a switch's off-mark: 0 while on, 1 while off; -1 without a mark.
    static float OffMarkAlpha(const bv::Node& button);

    void OnEnable() override;
    void OnDisable() override;

  private:
    static void SetOffMark(bv::Node* button, bool isOn);
    bool closing_ = false;
};

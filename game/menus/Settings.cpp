/*
 * Runs the settings panel from opening to its delayed removal. OnEnable fills the panel from the
 * game's current state, and the switch handlers then flip that state and redraw their off-marks.
 * Sound and music take full effect at the tap, while a notification change is only noted and is
 * stored by OnClose. The back key leads to OnClose as well, and closing_ lets only the first close
 * through.
 */
#include "game/menus/Settings.h"

#include <string>

#include "engine/BackKey.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/OpenUrl.h"
#include "engine/PreferenceStore.h"
#include "engine/Settings.h"
#include "game/cloud/FBConnection.h"
#include "game/core/GameManager.h"
#include "game/menus/MusicCheck.h"
#include "game/menus/PopupAnimation.h"
#include "game/menus/SignOutConfirm.h"
#include "game/menus/SoundCheck.h"
#include "game/menus/SoundManager.h"
#include "game/multiplayer/OneSignalManager.h"
#include "services/auth/AuthService.h"
#include "services/hub/ServiceHub.h"

namespace {

constexpr const char* kAuthenticatedKey = "Authenticated";

// Without a manager, notifications read as off.
bool NotificationsOn() {
    return OneSignalManager::instance && OneSignalManager::instance->isEnabled;
}

}  // namespace

Settings* Settings::Open(bv::Node& canvas) {
    bv::Node* node = bv::Engine::Current().Instantiate(Resource, canvas);
    return node ? node->Get<Settings>() : nullptr;
}

void Settings::OnEnable() {
    wasNotificationChanged = false;
    closing_ = false;
    // The handler captures this object, so OnDisable has to remove it before the panel goes away.
    bv::BackKey::SetHandler(*this, [this] { OnClose(); });
    GameManager* game = GameManager::instance;
    if (game) {
        auto& prefs = bv::PreferenceStore::Current();
        const bool social = FBConnection::Instance && FBConnection::Instance->isSignedIn();
        // The two sign-in routes are recognised differently: the social one by asking its live
        // connection, Google by the method stored at sign-in.
        const bool google = prefs.GetString(kAuthenticatedKey) == "Google";
        if (bv::Text* name = UserName.Get())
            name->text =
                (social || google) ? game->Player.Name.value_or("") : game->Player.GuestName.value_or("");
        // Without a player picture the image keeps what it already shows.
        if (bv::Image* picture = ProfilePic.Get(); picture && game->PlayerPic) {
            picture->SetPicture(game->PlayerPic, "PlayerPic");
            picture->GetNode()->SetActive(true);
        }
    }
    SetOffMark(SoundButton.Get(), SoundManager::isSoundEnabled);
    SetOffMark(MusicButton.Get(), SoundManager::isMusicEnabled);
    SetOffMark(VibrateButton.Get(), NotificationsOn());
}

// The mark means "off", so its alpha runs opposite to the setting. A button with no child, or a
// mark with neither component, is left as it is.
void Settings::SetOffMark(bv::Node* button, bool isOn) {
    if (!button || button->Children().empty())
        return;
    bv::Node& mark = *button->Children().front();
    const float alpha = isOn ? 0.f : 1.f;
    if (auto* group = mark.Get<bv::CanvasGroup>())
        group->alpha = alpha;
    else if (auto* image = mark.Get<bv::Image>())
        image->color.a = alpha;
}

float Settings::OffMarkAlpha(const bv::Node& button) {
    if (button.Children().empty())
        return -1;
    const bv::Node& mark = *button.Children().front();
    if (auto* group = mark.Get<bv::CanvasGroup>())
        return group->alpha;
    if (auto* image = mark.Get<bv::Image>())
        return image->color.a;
    return -1;
}

void Settings::SetSoundState() {
    if (!SoundManager::instance)
        return;
    const bool on = !SoundManager::isSoundEnabled;
    SoundManager::instance->SetSoundState(on);
    SetOffMark(SoundButton.Get(), on);
    // Must follow the change of the switch, because each check reads the shared flag when it is
    // applied.
    SoundCheck::ApplyAll();
}

void Settings::SetMusicState() {
    if (!SoundManager::instance)
        return;
    const bool on = !SoundManager::isMusicEnabled;
    SoundManager::instance->SetMusicState(on);
    SetOffMark(MusicButton.Get(), on);
    MusicCheck::ApplyAll();
}

void Settings::SetNotificationState() {
    if (!OneSignalManager::instance)
        return;
    OneSignalManager::instance->isEnabled = !OneSignalManager::instance->isEnabled;
    SetOffMark(VibrateButton.Get(), OneSignalManager::instance->isEnabled);
    // Stays set even if a second tap restores the first state; OnClose then simply stores the same
    // value again.
    wasNotificationChanged = true;
}

void Settings::OnLogOutClick() {
    // Opened beside the panel under the same parent, or inside the panel when it has none.
    bv::Node* parent = GetNode()->Parent();
    SignOutConfirm::Open(parent ? *parent : *GetNode());
}

void Settings::PrivacyPolicy() {
    bv::OpenUrl(bv::Settings::PrivacyPolicyUrl.Get());
}

void Settings::TermsOfService() {
    bv::OpenUrl(bv::Settings::TermsUrl.Get());
}

void Settings::OnDisable() {
    bv::BackKey::ClearHandler(*this);
}

void Settings::OnClose() {
    // The dialog stays alive while it shrinks, so a second tap or back key can still arrive here.
    if (closing_)
        return;
    closing_ = true;
    if (wasNotificationChanged) {
        wasNotificationChanged = false;
        auto& prefs = bv::PreferenceStore::Current();
        const bool on = NotificationsOn();
        prefs.SetInt(NotificationKey, on ? 1 : 0);
        prefs.Flush();
        if (GameManager* game = GameManager::instance) {
            // Turning notifications off empties the profile's push ID; turning them on copies it
            // from the store.
            game->Player.OneSignalId = on ? prefs.GetString(OneSignalIdKey) : std::string();
            game->SavePlayer();
            // Friend challenges find this device through the push ID in the cloud profile.
            auto user = bv::services::ServiceHub::Current().Auth().CurrentUser();
            // Without a signed-in user the change stays on this device.
            if (user && !user->uid.empty())
                game->Profile.SyncProfileData(user->uid, true);
        }
    }
    // Kept last: without a popup the node is destroyed at once, so nothing of this object may be
    // used afterwards.
    PopupAnimation::FlyOutAndDestroy(*this, popup.Get());
}

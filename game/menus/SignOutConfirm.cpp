/*
 * Puts a question between the player and signing out. SignOut and OnClose share closing_, so
 * whichever runs first wins and the other does nothing until the dialog is shown again.
 */
#include "game/menus/SignOutConfirm.h"

#include <string>

#include "engine/BackKey.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/PreferenceStore.h"
#include "game/core/GameManager.h"
#include "game/menus/PopupAnimation.h"
#include "services/auth/AuthService.h"
#include "services/hub/ServiceHub.h"

namespace {
constexpr const char* kAuthenticatedKey = "Authenticated";
}

SignOutConfirm* SignOutConfirm::Open(bv::Node& canvas) {
    bv::Node* node = bv::Engine::Current().Instantiate(Resource, canvas);
    return node ? node->Get<SignOutConfirm>() : nullptr;
}

void SignOutConfirm::OnEnable() {
    closing_ = false;
    bv::BackKey::SetHandler(*this, [this] { OnClose(); });
}

void SignOutConfirm::OnDisable() {
    bv::BackKey::ClearHandler(*this);
}

void SignOutConfirm::SignOut() {
    if (closing_)
        return;
    closing_ = true;
    // The stored method is logged before it is deleted, and the deletion is flushed before
    // ResetGame leads back to the start, so that no old sign-in is found there.
    auto& prefs = bv::PreferenceStore::Current();
    bv::Log::Info(std::string("Authenticated : ") +
                  (prefs.HasKey(kAuthenticatedKey) ? prefs.GetString(kAuthenticatedKey) : std::string()));
    bv::services::ServiceHub::Current().Auth().SignOut();
    prefs.DeleteKey(kAuthenticatedKey);
    prefs.Flush();
    if (GameManager::instance)
        GameManager::instance->ResetGame();
}

void SignOutConfirm::OnClose() {
    if (closing_)
        return;
    closing_ = true;
    // Dropped now instead of in OnDisable, so the back key no longer reaches this dialog while it
    // shrinks.
    bv::BackKey::ClearHandler(*this);
    PopupAnimation::FlyOutAndDestroy(*this, popup.Get());
}

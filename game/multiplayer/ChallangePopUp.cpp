/*
 * Fills a challenge dialog and turns its buttons into calls on the messaging and match managers.
 * OnSetup must run before OnAccept, because it stores the ID that accepting challenges. Accepting
 * and declining both end by destroying the dialog's node.
 */
#include "game/multiplayer/ChallangePopUp.h"

#include "engine/BackKey.h"
#include "engine/Engine.h"
#include "game/cloud/FBConnection.h"
#include "game/multiplayer/MultiplayerManager.h"
#include "game/multiplayer/OneSignalManager.h"

void ChallangePopUp::OnEnable() {
    bv::BackKey::SetHandler(*this, [this] { OnDecline(); });
}

void ChallangePopUp::OnDisable() {
    bv::BackKey::ClearHandler(*this);
}

void ChallangePopUp::OnSetup(const std::string& message, const std::string& id) {
    FBConnection* fb = FBConnection::Instance;
    if (fb && fb->FriendsList) {
        for (const auto& user : *fb->FriendsList)
            if (user && user->facebook_user_id == id && image && user->UserImage)
                image->SetPicture(user->UserImage, "friend/" + id);
    }
    // Cuts out each "[id]": with ID 42, "Hi [42]" becomes "Hi " and the space stays. The mark has
    // at least its two brackets, so every pass shortens the text and the loop ends.
    std::string text = message;
    const std::string mark = "[" + id + "]";
    for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark))
        text.erase(at, mark.size());
    if (content)
        content->text = text;
    challanger = id;
}

// The challenge starts first; OnDecline then merely closes the dialog and sends no refusal.
void ChallangePopUp::OnAccept() {
    if (OneSignalManager::instance)
        OneSignalManager::instance->StartMultiplayer(challanger);
    OnDecline();
}

void ChallangePopUp::OnDecline() {
    bv::Engine::Current().Destroy(*GetNode());
}

void ChallangePopUp::OnButtonClick() {
    if (MultiplayerManager::Instance)
        MultiplayerManager::Instance->CloseRoom(false);
}

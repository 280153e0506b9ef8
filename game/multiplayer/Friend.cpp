/*
 * Shows one friend and carries a challenge through two steps: SendRequest asks the profile for the
 * friend's push ID, and RetrievedOneSignalId notifies the friend and hands the row's data to the
 * matchmaking screen. SetFriendData must come first, since the lookup and the picture key use the
 * stored ID.
 */
#include "game/multiplayer/Friend.h"

#include "engine/Log.h"
#include "game/core/GameManager.h"
#include "game/multiplayer/MatchMakingManager.h"
#include "game/multiplayer/OneSignalManager.h"

void Friend::SetFriendData(const std::string& id, const std::string& name, bv::PicturePtr img, bool) {
    fid = id;
    if (Name)
        Name->text = name;
    if (Pic && img)
        Pic->SetPicture(std::move(img), "friend/" + id);
}

void Friend::FollowPicture(std::weak_ptr<const Facebook_UserData> user) {
    awaited_ = std::move(user);
}

void Friend::Update() {
    // With nothing awaited, or once the user's record is gone, lock gives null and the frame costs
    // no more than this test.
    auto user = awaited_.lock();
    if (!user || !user->UserImage)
        return;
    // Dropped once the picture has come, so that later frames do no further work.
    awaited_.reset();
    if (Pic && Pic->picture != user->UserImage)
        Pic->SetPicture(user->UserImage, "friend/" + fid);
}

void Friend::SendRequest() {
    if (button) {
        // Off until the screen is built again, and drawn so: a press that finds no push ID shows.
        button->interactable = false;
        bv::Node* node = button->GetNode();
        // An existing group is reused; one is added just when the button has none.
        auto* group = node->Get<bv::CanvasGroup>();
        (group ? group : node->Add<bv::CanvasGroup>())->alpha = 0.5f;
    }
    if (GameManager::instance)
        GameManager::instance->Profile.GetOneSignalIdOfPlayer(fid, this);
}

void Friend::RetrievedOneSignalId(const std::string& id) {
    std::string own = GameManager::instance ? GameManager::instance->Player.Name.value_or("") : "";
    if (OneSignalManager::instance)
        OneSignalManager::instance->SendPushNotification(id, "You have a challenge from " + own);
    MatchMakingManager* screen = MatchMakingManager::Instance;
    // The name and picture are taken from the row itself, so the opponent's card shows what the
    // player pressed; a missing element gives an empty name or no picture.
    if (screen && !screen->ChallangeStarted)
        screen->SendFriendChallange(fid, Name ? Name->text : std::string(), Pic ? Pic->picture : nullptr);
}

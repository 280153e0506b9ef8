#pragma once
// One row of the matchmaking screen's friends tab: the friend's picture, name and the button that
// challenges them (SendRequest). Challenging looks the friend's push ID up in the profile database;
// with one found it sends the challenge notification and starts the friend search on the
// matchmaking screen (when its search has not started). A friend without a push ID gets nothing
// and the row's button stays off until the screen is built again. A friend's picture arrives after
// the friends list, so a row made before it shows it once it is there (FollowPicture). Lives with
// its screen; main thread only.
#include <memory>
#include <string>

#include "engine/Behaviour.h"
#include "engine/Node.h"
#include "engine/Picture.h"
#include "engine/UiComponents.h"
#include "game/cloud/FBConnection.h"

class Friend : public bv::Behaviour {
  public:
    std::string fid;
    bv::Ref<bv::Text> Name;
    bv::Ref<bv::Image> Pic;
    bv::Ref<bv::Button> button;

    void SetFriendData(const std::string& id, const std::string& name, bv::PicturePtr img, bool isPlayer);
    void SendRequest();
    void RetrievedOneSignalId(const std::string& id);
    // Shows `user`'s picture as soon as it has one.
    void FollowPicture(std::weak_ptr<const Facebook_UserData> user);

    void Update() override;

  private:
    std::weak_ptr<const Facebook_UserData> awaited_;
};

#pragma once
// The social network connection over ServiceHub::Current().Social(): login with read permissions
// (handing the access token to the sign-in), the friends who also play with their pictures,
// invitations for friends who do not play yet, the logged-in state and ID, and log-out.
//
// Persistent: created in the start-up scene, a later copy destroys itself on start. Every
// result of the social network and every picture download is applied on the main thread; a
// result that arrives after this manager is gone is dropped. Access tokens never reach the log.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Picture.h"
#include "engine/Task.h"
#include "game/core/BaseManager.h"

namespace bv::services {
struct LoginResult;
struct SocialResult;
class SocialService;
}  // namespace bv::services

// One friend who plays. `UserImage` stays empty until the picture download delivers it.
struct Facebook_UserData {
    std::string facebook_user_id;
    std::string facebook_first_name;
    std::string facebook_last_name;  // never filled
    std::string facebook_name;
    std::string facebook_email;  // never filled
    bv::PicturePtr UserImage;
};

// Shared entries, so a picture that arrives late lands in its friend even when the list was
// handed to a screen meanwhile.
using FriendList = std::vector<std::shared_ptr<Facebook_UserData>>;

class FBConnection : public BaseManager {
  public:
    static FBConnection* Instance;

    // Absent until the first friends download succeeded; replaced by each later download.
    std::optional<FriendList> FriendsList;
    // True once a friends download ended, with any outcome; never reset during the run.
    bool FriendListRetrieved = false;

    // The first page of friends asked for (at most 100: larger friend lists are cut there).
    static constexpr const char* kFriendsQuery = "me/friends?fields=id,name,first_name&limit=100";

    // Logs in (quietly with the kept login when possible, else through the network's login
    // screen), then signs in to the game with the token and downloads the friends.
    void LoginWithReadPermission();
    void CheckFBLoginComplete() { LoginWithReadPermission(); }
    bool isSignedIn() const;
    // The logged-in user's social network ID, "" when nobody is logged in.
    std::string GetFBID() const;
    // Downloads the first page of friends; nothing when logged out.
    void FetchFBFriends();
    // Opens the invitation dialog for friends who do not play yet; nothing when logged out.
    void Invite();
    // Friends' pictures are kept at this side (pixels), the largest they are drawn at in a list,
    // so a full friends list of pictures costs about 6.5 MB instead of 100 MB.
    static constexpr int DrawnPictureSide = 128;

    // Downloads the 512 x 512 profile picture of `id` and hands its 500 x 500 top-left corner,
    // shrunk to DrawnPictureSide on the download's worker, to `callback`. A failed download (or
    // an answer that is no picture) is logged and the callback is not called. The download is a
    // task of this manager.
    void LoadImgFromId(const std::string& id, std::function<void(bv::PicturePtr)> callback);
    void SignOut();
    // Applies a friends answer of the graph service (what FetchFBFriends' request hands back).
    void OnFriends(const bv::services::SocialResult& result);

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

  private:
    static bv::services::SocialService& Social();
    void OnLoginStatus(const bv::services::LoginResult& result);
    void AuthCallback(const bv::services::LoginResult& result);
    bv::Task LoadImgEnumerator(std::string id, std::function<void(bv::PicturePtr)> callback);
};

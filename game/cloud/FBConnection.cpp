/*
 * Runs the social login and what follows from it. A login request first asks for the status of a
 * kept login and opens the network's login screen when that does not serve; both ways end in one
 * callback, which passes the token to the splash screen and starts the friends download. The
 * friends answer builds a new list and starts a picture task for each entry with an ID, so entries
 * exist before their pictures do. Answers meant for the manager go through a bv::Ref and pictures
 * through a weak pointer, because either target can be gone by then.
 */
#include "game/cloud/FBConnection.h"

#include <algorithm>
#include <ctime>

#include "engine/HttpClient.h"
#include "engine/Log.h"
#include "engine/PictureOps.h"
#include "engine/Settings.h"
#include "engine/SingleInstance.h"
#include "game/cloud/SplashScreenManager.h"
#include "services/hub/ServiceHub.h"
#include "services/social/SocialService.h"

FBConnection* FBConnection::Instance = nullptr;

namespace {

const std::vector<std::string> kReadPermissions{"public_profile", "email", "user_friends"};
constexpr int kPictureSide = 500;

std::string UtcText(int64_t seconds) {
    std::time_t time = static_cast<std::time_t>(seconds);
    std::tm parts{};
    // gmtime_r returns null when the year does not fit into std::tm; the bare number is then
    // returned so that the log line still says something. A value of 0 gives "1970-01-01 00:00:00
    // UTC".
    if (!gmtime_r(&time, &parts))
        return std::to_string(seconds);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &parts);
    return text;
}

// A graph answer's field as text; IDs may come as numbers from other graph services.
std::optional<std::string> TextField(const bv::Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    if (it->is_string())
        return it->get<std::string>();
    // dump() writes an integer as plain digits, so the number 12345 and the string "12345" give
    // the same ID. Fractions, booleans, lists and objects count as absent.
    if (it->is_number_integer() || it->is_number_unsigned())
        return it->dump();
    return std::nullopt;
}

// The top-left 500 x 500 of the downloaded picture, shrunk to the size friends are drawn at.
bv::PicturePtr FriendPicture(const bv::Picture& downloaded, const std::string& name) {
    bv::Picture corner = bv::CropPicture(downloaded, 0, 0, kPictureSide, kPictureSide);
    // An empty crop leaves nothing to shrink, so the result is a null picture, which receivers
    // have to check for.
    if (corner.Empty())
        return nullptr;
    auto picture = std::make_shared<bv::Picture>(bv::ShrinkPicture(corner, FBConnection::DrawnPictureSide));
    picture->name = name;
    return picture;
}

}  // namespace

bv::services::SocialService& FBConnection::Social() {
    return bv::services::ServiceHub::Current().Social();
}

void FBConnection::Awake() {
    bv::Log::Info("FBAwake");
    auto& social = Social();
    if (social.IsInitialized()) {
        social.ActivateApp();
    } else {
        // The callback captures nothing and fetches the service anew, so it does not depend on
        // this manager still existing when initialisation ends.
        social.Init([] { bv::services::ServiceHub::Current().Social().ActivateApp(); });
    }
}

void FBConnection::Start() {
    bv::Log::Info("FBStart");
    // The flag is reset only when the claim succeeds, so a copy that loses the claim leaves its
    // own members alone.
    if (bv::ClaimSingleInstance(Instance, this))
        FriendListRetrieved = false;
}

void FBConnection::OnDestroy() {
    bv::ReleaseSingleInstance(Instance, this);
}

bool FBConnection::isSignedIn() const {
    return Social().IsLoggedIn();
}

std::string FBConnection::GetFBID() const {
    auto& social = Social();
    if (!social.IsLoggedIn())
        return "";
    auto token = social.CurrentAccessToken();
    // Being logged in does not guarantee a token here; without one the answer is the same "" as
    // when logged out.
    return token ? token->userId : "";
}

void FBConnection::LoginWithReadPermission() {
    bv::Ref<FBConnection> self(this);
    Social().GetLoginStatus([self](const bv::services::LoginResult& result) {
        if (FBConnection* me = self.Get())
            me->OnLoginStatus(result);
    });
}

void FBConnection::OnLoginStatus(const bv::services::LoginResult& result) {
    auto& social = Social();
    // A status marked as failed still counts when the service reports a login and there is no
    // error text. With an error text the login screen is opened even if the service says somebody
    // is logged in.
    if (result.error.empty() && (!result.failed || social.IsLoggedIn())) {
        AuthCallback(result);
        auto token = social.CurrentAccessToken();
        bv::Log::Info("Success: " + (token ? token->userId : std::string()));
        return;
    }
    if (result.error.empty()) {
        bv::Log::Info("Failure: Access Token could not be retrieved");
    } else {
        bv::Log::Info("Error: " + result.error);
    }
    bv::Ref<FBConnection> self(this);
    // This is the second step, reached only when the status check gave no usable login. Its answer
    // goes straight to AuthCallback and not back to OnLoginStatus, so a refused login cannot open
    // the screen again in a loop.
    social.LogInWithReadPermissions(kReadPermissions, [self](const bv::services::LoginResult& login) {
        if (FBConnection* me = self.Get())
            me->AuthCallback(login);
    });
}

// The result parameter is unnamed on purpose: the outcome is read from the service's current
// state, so the status check and the login screen can share this method whatever their results
// hold.
void FBConnection::AuthCallback(const bv::services::LoginResult&) {
    auto& social = Social();
    SplashScreenManager* splash = SplashScreenManager::instance;
    if (social.IsLoggedIn()) {
        auto token = social.CurrentAccessToken();
        bv::Log::Info("Access token expires " + UtcText(token ? token->expirationTime : 0));
        if (splash && token)
            splash->FacebookSignIn(token->tokenString);
        FetchFBFriends();
    } else {
        bv::Log::Info("User cancelled login");
        if (splash)
            splash->LoginFailed();
    }
    // Runs after both outcomes, so the blocker does not stay over the splash screen when the login
    // was cancelled.
    if (splash && splash->BlockerScreen)
        splash->BlockerScreen->SetActive(false);
}

void FBConnection::FetchFBFriends() {
    if (!isSignedIn())
        return;
    bv::Ref<FBConnection> self(this);
    Social().Graph(kFriendsQuery, [self](const bv::services::SocialResult& result) {
        if (FBConnection* me = self.Get())
            me->OnFriends(result);
    });
}

void FBConnection::OnFriends(const bv::services::SocialResult& result) {
    if (!result.error.empty()) {
        bv::Log::Info("Error fetching friends : " + result.error);
        // Each way out of this method sets the flag, since it means that the download ended, not
        // that it worked. Whether there is a list has to be read from FriendsList itself.
        FriendListRetrieved = true;
        return;
    }
    bv::Log::Info("=== friends : " + result.rawResult);
    const bv::Json& answer = result.resultDictionary;
    auto data = answer.is_object() ? answer.find("data") : answer.end();
    if (!answer.is_object() || data == answer.end()) {
        FriendListRetrieved = true;
        return;
    }
    if (!data->is_array()) {
        bv::Log::Error("The friends answer's data is not a list; the friends list stays as it was");
        FriendListRetrieved = true;
        return;
    }
    // Reached only with a real array, so a failed or malformed answer keeps the previous list. An
    // empty array still gives a list that is present and has no entries.
    FriendsList.emplace();
    for (const bv::Json& entry : *data) {
        if (!entry.is_object())
            continue;
        auto user = std::make_shared<Facebook_UserData>();
        if (auto name = TextField(entry, "name"))
            user->facebook_name = *name;
        if (auto firstName = TextField(entry, "first_name"))
            user->facebook_first_name = *firstName;
        if (auto id = TextField(entry, "id")) {
            user->facebook_user_id = *id;
            // The picture callback must not keep the entry alive: once a later download has
            // replaced the list and no screen holds the entry, lock() fails and the picture is
            // dropped.
            std::weak_ptr<Facebook_UserData> friendOf = user;
            LoadImgFromId(*id, [friendOf](bv::PicturePtr picture) {
                auto user = friendOf.lock();
                if (!user)
                    return;
                if (!picture) {
                    bv::Log::Info("pictureTexture null...");
                    return;
                }
                user->UserImage = std::move(picture);
            });
        }
        // An entry without an ID is listed too; it just never gets a picture.
        FriendsList->push_back(std::move(user));
        bv::Log::Info("=== count : " + std::to_string(FriendsList->size()));
    }
    FriendListRetrieved = true;
}

void FBConnection::LoadImgFromId(const std::string& id, std::function<void(bv::PicturePtr)> callback) {
    StartTask(LoadImgEnumerator(id, std::move(callback)));
}

// Both parameters are taken by value because the coroutine frame outlives the call; references
// could dangle after the first co_await.
bv::Task FBConnection::LoadImgEnumerator(std::string id, std::function<void(bv::PicturePtr)> callback) {
    auto request = bv::HttpClient::GetPicture(
        bv::Settings::SocialGraphHost.Get() + id + "/picture?width=512&height=512",
        [id](const bv::Picture& downloaded) { return FriendPicture(downloaded, id); });
    // The wait holds a plain pointer (the frame keeps the request): GCC 12 releases a captured
    // shared pointer of an awaited temporary once too often.
    const bv::HttpRequest* pending = request.get();
    co_await bv::Until([pending] { return pending->Done(); });
    if (!request->Ok()) {
        bv::Log::Error("LoadImgEnumerator Error: " + request->Error() + " Id: " + id);
        co_return;
    }
    if (callback)
        callback(request->Picture());
}

void FBConnection::Invite() {
    if (!isSignedIn())
        return;
    bv::services::AppRequestParams params;
    params.message = "join us in amazing world of Brainvoy!";
    params.filters = {"app_non_users"};
    params.title = "Invite to Brainvoy!";
    Social().AppRequest(params, [](const bv::services::SocialResult& result) {
        // An answer with neither raw text nor fields carries nothing to report. After that,
        // cancellation is tested before the error, so a cancelled dialog that also has an error
        // text is logged as cancelled.
        if (result.rawResult.empty() && result.resultDictionary.empty())
            return;
        if (result.cancelled) {
            bv::Log::Info("Invite cancelled");
        } else if (!result.error.empty()) {
            bv::Log::Info("Invite Error: " + result.error);
        } else if (result.resultDictionary.is_object() && result.resultDictionary.contains("request")) {
            bv::Log::Info("Request sent");
        }
    });
}

void FBConnection::SignOut() {
    Social().LogOut();
}

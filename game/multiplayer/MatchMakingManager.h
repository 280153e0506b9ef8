#pragma once
// The controller of the matchmaking screen "02_MatchMaking": the player's and the opponent's
// cards, the challenge button that starts a search for anyone, the friends tab (rows that
// challenge a friend, or the invitation to sign in to the social network), and the search
// display (cards moving together, the VS picture with its ten-second countdown, the caption).
//
// Lifecycle: lives and dies with its scene; reached through Instance while it exists. Each time
// it is shown (OnEnable) the search flags are cleared, the player's card and (when signed in) the
// friends are shown, the caption starts changing (after 1 s, then every 2 s) and the screen pops
// in. A search (OnChallangeBtnClick, or SendFriendChallange) runs once per screen: its animation,
// then the opponent task and the countdown side by side; when the multiplayer manager knows the
// next quiz (isReadyToPlay), the opponent's card shows for 1 s and "06_Loading" opens.
//
// Ways back: the close button and the back key (OnClose) go to the main menu before a search and
// to a fresh matchmaking screen during one. Main thread only.
#include <string>
#include <vector>

#include "engine/AudioSource.h"
#include "engine/Behaviour.h"
#include "engine/Node.h"
#include "engine/Picture.h"
#include "engine/Task.h"
#include "engine/UiComponents.h"
#include "game/cloud/FBConnection.h"

class Friend;

class MatchMakingManager : public bv::Behaviour {
  public:
    using RowTemplate = std::function<Friend*(bv::Node& parent)>;

    static MatchMakingManager* Instance;
    static constexpr double SignInLockSeconds = 4.0;

    bool ChallangeStarted = false;
    bool IsFriendChallange = false;
    std::string FriendId;
    bool lockButton = false;

    // Screen elements (the screen designer's); any may be missing.
    bv::Ref<bv::Image> P1_Pic, P1_Flag, P2_Pic, P2_Flag, VS;
    bv::Ref<bv::Text> P1_Name, P2_Name, VSTimer, LoadingTxt;
    // The VS picture without and with its letters; null: the screen's label VSLabel shows them.
    bv::PicturePtr VSNoText, VSText;
    bv::Ref<bv::Node> VSLabel;
    bv::Ref<bv::Node> Title, CloseBtn, ChallangeBtn, Player1, Player2, Line, FBTab, FBConnectPanel,
        FBConnectPanelBG, FBConnectLeftBtn, FBConnectRightBtn, LoadingBar;
    bv::Ref<bv::Image> BackgroundColor;
    bv::Ref<bv::Node> FriendPanel, FriendParent, FBLoginPanel;
    RowTemplate FriendRow;
    std::vector<std::string> LoadingTxts;
    bv::Ref<bv::Node> canvas;
    bv::Ref<bv::AudioSource> searchAudio;
    // Parts that pop in when the screen shows, beyond the named ones (the player names).
    bv::Ref<bv::Node> P1_Text, P2_Text;

    void OnChallangeBtnClick();
    void SendFriendChallange(const std::string& id, const std::string& name, bv::PicturePtr pic);
    void PlayerNotAnswering();
    void SetOpponentFlag(const std::string& name, const std::string& country, const std::string& fbid,
                         const std::string& pic);
    void LoadFriendsList(const FriendList& friends);
    void OnClose();
    void FacebookSignIn();
    void OnButtonPointerDown(bv::Node& btn);
    // Scales the button back; the challenge button then starts the search.
    void OnButtonPointerUp(bv::Node& btn);

    // The caption shown now, without its "..".
    const std::string& Caption() const { return caption_; }

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

  private:
    void StartSearch();
    void ChangeCaption();
    void MatchMakingAnimation();
    bv::Task OpponentTask();
    bv::Task CountdownTask();
    void ShowVS(bool withText);

    std::string caption_;
    float leftButtonX_ = 0, rightButtonX_ = 0;
};

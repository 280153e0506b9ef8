#pragma once
// The main menu's four pages side by side (0 leaderboard, 1 shop, 2 home, 3 missions) and the
// bottom bar that switches them, by its buttons or by a swipe.
//
// Each time the menu is shown (OnEnable): no change runs, the home page is shown at (0, 0) at
// full size and the others are hidden, ActivePage = 2, the home button wears its active look,
// and the mission badge is recounted (UpdateState).
//
// A bottom bar button is called with its own page index; a press on the page already shown or
// during a change is ignored. Otherwise the change runs as a task: the old page slides one
// screen width out (to the left when going to a higher index, else to the right) while the new
// page comes in from the other side, each slide 0.4 s; the old page's MainMenuTransition zooms it
// to 0 and the new page's to 1; 0.45 s after the start the old page is hidden and the change has
// ended. The pressed button shows its active look, which rises from (0, -44) to (0, 33) in
// 0.2 s; the other three show their inactive looks.
//
// Swipes: OnTouch takes the touches of the screen (positions in screen pixels, y up); while the
// menu is shown it listens to every touch (bv::Touches: the window's drags and the automation's
// `swipe` alike). A
// horizontal move longer than SWIPE_THRESHOLD and longer than the vertical one goes one page
// left or right (through the matching button operation), never past page 0 or page 3; vertical
// swipes are only logged. Times are game time; tasks and tweens end with the menu. Main thread.
#include <string>

#include "engine/Behaviour.h"
#include "engine/Math.h"
#include "engine/Node.h"
#include "engine/Task.h"
#include "engine/Touches.h"
#include "engine/UiComponents.h"

class BottomMenuManager : public bv::Behaviour {
  public:
    static constexpr int LeaderboardPage = 0, ShopPage = 1, HomePage = 2, MissionPage = 3;
    static constexpr double SlideSeconds = 0.4;
    static constexpr double ChangeSeconds = 0.45;
    static constexpr double LookSlideSeconds = 0.2;
    static constexpr bv::Vec2 LookStart{0, -44}, LookEnd{0, 33};

    int ActivePage = HomePage;
    bool isTransitioning = false;

    bv::Ref<bv::Node> LeaderboardScreen, ShopScreen, HomeScreen, MissionScreen;
    bv::Ref<bv::Node> LeaderboardActive, ShopActive, HomeActive, MissionActive;
    bv::Ref<bv::Node> LeaderboardInactive, ShopInactive, HomeInactive, MissionInactive;
    // The mission badge numbers on the inactive and the active mission button; each sits on its
    // badge (the text's parent), shown only while a mission waits to be claimed.
    bv::Ref<bv::Text> MissionTxt, MissionActiveTxt;

    bv::Vec2 fingerDown{0, 0}, fingerUp{0, 0};
    bool detectSwipeOnlyAfterRelease = false;
    float SWIPE_THRESHOLD = 20;

    void OnEnable() override;
    void OnDisable() override;

    void OnLeaderboardBtnClick(int page);
    void OnShopBtnClick(int page);
    void OnHomeBtnClick(int page);
    void OnMissionBtnClick(int page);

    // Recounts the day's missions whose progress reached their target and whose reward has not
    // been taken; both badges show the count, or hide at 0.
    void UpdateState();
    // UpdateState on every bottom bar of the running scene (after a mission's progress changed).
    static void UpdateAll();
    // 0 leaderboard, 1 shop, 3 missions, any other index the home page.
    bv::Node* GetScreen(int index) const;

    using TouchPhase = bv::TouchPhase;
    void OnTouch(TouchPhase phase, bv::Vec2 position);

  private:
    enum Look { LeaderboardLook, ShopLook, HomeLook, MissionLook };
    void PressPageButton(int page, Look look);
    void ShowLooks(Look active);
    bv::Task PageChange(int current, int next);
    void CheckSwipe();
    void GoToPage(int page);
};

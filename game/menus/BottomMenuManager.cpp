/*
 * Switches between the menu's pages and keeps the bar's looks and mission badges in step with
 * them. Button handlers and swipes both end in PressPageButton, which starts PageChange and swaps
 * the looks. ActivePage takes the new page as soon as a change starts, while isTransitioning stays
 * true until the old page is hidden and blocks further changes meanwhile. Touches reach OnTouch
 * between OnEnable and OnDisable, and CheckSwipe measures them from the last point it accepted.
 */
#include "game/menus/BottomMenuManager.h"

#include <cmath>
#include <vector>

#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Tweens.h"
#include "game/core/GameManager.h"
#include "game/menus/MainMenuTransition.h"

namespace {

void SetVisible(const bv::Ref<bv::Node>& node, bool visible) {
    if (bv::Node* n = node.Get())
        n->SetActive(visible);
}

// A page without a MainMenuTransition takes its final scale at once, so a leaving one shrinks to 0
// before its slide has run.
void Zoom(bv::Node& page, bool isActive) {
    if (auto* transition = page.Get<MainMenuTransition>())
        transition->PageSwipe(isActive);
    else
        page.transform.scale = isActive ? bv::Vec2{1, 1} : bv::Vec2{0, 0};
}

}  // namespace

void BottomMenuManager::OnEnable() {
    StopAllTasks();
    // A PageChange stopped midway cannot clear this flag itself, and while it stays true presses
    // and swipes are ignored.
    isTransitioning = false;
    for (int page = 0; page < 4; ++page)
        if (bv::Node* screen = GetScreen(page); screen && page != HomePage)
            screen->SetActive(false);
    if (bv::Node* home = HomeScreen.Get()) {
        home->transform.anchoredPosition = {0, 0};
        home->transform.scale = {1, 1};
        home->SetActive(true);
    }
    ActivePage = HomePage;
    ShowLooks(HomeLook);
    // Set directly because no slide runs here, and an earlier one may have left the look
    // elsewhere.
    if (bv::Node* look = HomeActive.Get())
        look->transform.anchoredPosition = LookEnd;
    UpdateState();
    // Canvas pixels (y down) read as screen pixels with y up.
    bv::Touches::Listen(*this, [this](bv::TouchPhase phase, bv::Vec2 at) { OnTouch(phase, {at.x, -at.y}); });
}

void BottomMenuManager::OnDisable() {
    bv::Touches::StopListening(*this);
}

// The caller supplies the page while the handler fixes the look, so a button has to pass the index
// that belongs to its handler.
void BottomMenuManager::OnLeaderboardBtnClick(int page) {
    PressPageButton(page, LeaderboardLook);
}

void BottomMenuManager::OnShopBtnClick(int page) {
    PressPageButton(page, ShopLook);
}

void BottomMenuManager::OnHomeBtnClick(int page) {
    PressPageButton(page, HomeLook);
}

void BottomMenuManager::OnMissionBtnClick(int page) {
    PressPageButton(page, MissionLook);
}

void BottomMenuManager::PressPageButton(int page, Look look) {
    if (page == ActivePage || isTransitioning)
        return;
    // The task runs at once up to its first wait, so the change counts as running from here.
    StartTask(PageChange(ActivePage, page));
    // Changed after StartTask, which needs the old value as the page to leave.
    ActivePage = page;
    ShowLooks(look);
    // Indexed by Look, so the order must match that enum; the same holds for the arrays in
    // ShowLooks.
    const bv::Ref<bv::Node>* actives[] = {&LeaderboardActive, &ShopActive, &HomeActive, &MissionActive};
    if (bv::Node* active = actives[look]->Get()) {
        active->transform.anchoredPosition = LookStart;
        bv::Tweens::Move(*active, LookEnd, LookSlideSeconds);
    }
}

void BottomMenuManager::ShowLooks(Look active) {
    const bv::Ref<bv::Node>* actives[] = {&LeaderboardActive, &ShopActive, &HomeActive, &MissionActive};
    const bv::Ref<bv::Node>* inactives[] = {&LeaderboardInactive, &ShopInactive, &HomeInactive,
                                            &MissionInactive};
    for (int look = 0; look < 4; ++look) {
        SetVisible(*actives[look], look == active);
        SetVisible(*inactives[look], look != active);
    }
}

bv::Task BottomMenuManager::PageChange(int current, int next) {
    isTransitioning = true;
    const float width = bv::Engine::Current().CanvasSize().x;
    bv::Node* from = GetScreen(current);
    bv::Node* to = GetScreen(next);
    // On a canvas 1000 wide, going from page 2 to 3 gives -1000: the old page leaves to the left
    // and the new one starts at +1000. Going from 2 to 1 mirrors this.
    const float out = current < next ? -width : width;
    if (from) {
        bv::Tweens::Move(*from, {out, 0}, SlideSeconds);
        Zoom(*from, false);
    }
    if (to) {
        to->transform.anchoredPosition = {-out, 0};
        to->SetActive(true);
        bv::Tweens::Move(*to, {0, 0}, SlideSeconds);
        Zoom(*to, true);
    }
    // The page could be destroyed during the wait, so it is looked up again through a Ref instead
    // of the raw pointer.
    bv::Ref<bv::Node> leaving(from);
    // Slightly longer than the slide, so the old page is off the screen before it is hidden.
    co_await bv::Seconds(ChangeSeconds);
    if (bv::Node* page = leaving.Get())
        page->SetActive(false);
    isTransitioning = false;
}

// Without a GameManager the count stays 0 and the badges hide.
void BottomMenuManager::UpdateState() {
    int count = 0;
    if (GameManager::instance)
        for (const Mission& mission : GameManager::instance->Missions.Items)
            if (mission.quantityReached >= mission.quantity && mission.state != MissionState::Completed)
                ++count;
    for (const bv::Ref<bv::Text>* badge : {&MissionTxt, &MissionActiveTxt}) {
        bv::Text* text = badge->Get();
        if (!text)
            continue;
        text->text = std::to_string(count);
        if (bv::Node* holder = text->GetNode()->Parent())
            holder->SetActive(count > 0);
    }
}

void BottomMenuManager::UpdateAll() {
    if (!bv::Engine::HasCurrent())
        return;
    std::vector<BottomMenuManager*> bars;
    bv::Engine::Current().SceneRoot().GetAllInChildren(bars);
    for (BottomMenuManager* bar : bars)
        bar->UpdateState();
}

bv::Node* BottomMenuManager::GetScreen(int index) const {
    switch (index) {
        case LeaderboardPage:
            return LeaderboardScreen.Get();
        case ShopPage:
            return ShopScreen.Get();
        case MissionPage:
            return MissionScreen.Get();
        default:
            return HomeScreen.Get();
    }
}

void BottomMenuManager::OnTouch(TouchPhase phase, bv::Vec2 position) {
    switch (phase) {
        case TouchPhase::Began:
            // Both points start equal, so a new touch measures no distance from the previous one.
            fingerUp = fingerDown = position;
            break;
        case TouchPhase::Moved:
            if (detectSwipeOnlyAfterRelease)
                break;
            fingerDown = position;
            CheckSwipe();
            break;
        case TouchPhase::Ended:
            fingerDown = position;
            CheckSwipe();
            break;
    }
}

// Equal horizontal and vertical distances count as neither direction. A drag from (100, 200) to
// (70, 205) gives dx = -30 and dy = 5, a left swipe, which leads from page 2 to page 3.
void BottomMenuManager::CheckSwipe() {
    const float dy = fingerDown.y - fingerUp.y;
    const float dx = fingerDown.x - fingerUp.x;
    if (std::fabs(dy) > SWIPE_THRESHOLD && std::fabs(dy) > std::fabs(dx)) {
        bv::Log::Info(dy > 0 ? "Swipe UP" : "Swipe Down");
    } else if (std::fabs(dx) > std::fabs(dy) && std::fabs(dx) > SWIPE_THRESHOLD) {
        if (dx > 0) {
            bv::Log::Info("Swipe Right");
            if (ActivePage > LeaderboardPage && !isTransitioning)
                GoToPage(ActivePage - 1);
        } else {
            bv::Log::Info("Swipe Left");
            // HomePage is 2, so the last step allowed leads to page 3.
            if (ActivePage <= HomePage && !isTransitioning)
                GoToPage(ActivePage + 1);
        }
    } else {
        return;  // no swipe yet: the drag goes on from the same start
    }
    // A recognised swipe uses up its distance even if no page changed, so a drag during a change
    // is dropped, not queued. A finger still moving afterwards must cover the threshold again.
    fingerUp = fingerDown;
}

// Using the button handlers gives a swipe the same looks and checks as a press; other indices do
// nothing.
void BottomMenuManager::GoToPage(int page) {
    switch (page) {
        case LeaderboardPage:
            OnLeaderboardBtnClick(page);
            break;
        case ShopPage:
            OnShopBtnClick(page);
            break;
        case HomePage:
            OnHomeBtnClick(page);
            break;
        case MissionPage:
            OnMissionBtnClick(page);
            break;
    }
}

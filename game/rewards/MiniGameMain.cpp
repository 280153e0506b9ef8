/*
 * Presents the free or the paid run, takes the price and hands over to the play panel. OnEnable
 * chooses the offer, resets the run and pops the elements in; OnPlayBtnClick checks and pays, then
 * switches panels once the elements have shrunk. A one-second timer runs only while the free run
 * is awaited, and `starting_` keeps one press from starting two runs.
 */
#include "game/rewards/MiniGameMain.h"

#include "engine/Tweens.h"
#include "game/core/GameManager.h"
#include "game/core/LevelManager.h"
#include "game/menus/MainMenuManager.h"
#include "game/rewards/MiniGame.h"
#include "game/rewards/MiniGameManager.h"
#include "game/rewards/MiniGamePlay.h"

namespace {

constexpr const char* kTimer = "MiniGameTimer";

void SetVisible(const bv::Ref<bv::Node>& node, bool visible) {
    if (bv::Node* n = node.Get())
        n->SetActive(visible);
}

bool FreeRunHeld() {
    return MiniGameManager::MiniGame >= MiniGameManager::maxMiniGame;
}

}  // namespace

void MiniGameMain::OnEnable() {
    starting_ = false;
    ShowOffer();
    if (MiniGamePlay* panel = play.Get())
        panel->ResetPlay();
    if (bv::Image* paid = PlayBtn2.Get()) {
        const int diamonds = GameManager::instance ? GameManager::instance->Player.Diamond : 0;
        // 10 diamonds give the ready colour and 9 the grey one. This only paints the button;
        // OnPlayBtnClick checks the diamonds itself.
        paid->color = diamonds > PaidPrice - 1 ? PaidReady : PaidGrey;
    }
    if (MiniGame::instance)
        MiniGame::instance->ShowCounters();
    // Delays run 0, 0.05, 0.10 and so on. A missing element is skipped without using up a delay,
    // so the rhythm has no gap.
    double at = 0;
    for (const bv::Ref<bv::Node>& ref : popElements) {
        bv::Node* element = ref.Get();
        if (!element)
            continue;
        element->transform.scale = {0, 0};
        bv::Tweens::Scale(*element, 1.f, PopSeconds).SetEase(bv::Ease::OutBack).SetDelay(at);
        at += PopInterval;
    }
}

void MiniGameMain::OnDisable() {
    CancelInvoke(kTimer);
}

void MiniGameMain::ShowOffer() {
    // Stopping the old timer first lets this be called again without two countdowns running.
    CancelInvoke(kTimer);
    if (FreeRunHeld()) {
        if (bv::Text* timer = MiniGameTimerTxt.Get())
            timer->text = "READY";
        SetVisible(InitPanel, true);
        SetVisible(PaidPanel, false);
        return;
    }
    SetVisible(InitPanel, false);
    SetVisible(PaidPanel, true);
    InvokeRepeating(kTimer, 0, 1, [this] {
        if (FreeRunHeld()) {
            // The free run came back while the panel was open: this call stops the very timer it
            // runs in and takes the READY branch above.
            ShowOffer();
            return;
        }
        if (bv::Text* timer = MiniGameTimerTxt.Get())
            timer->text = MainMenuManager::CountdownText(MiniGameManager::SecondsRemaining());
    });
}

void MiniGameMain::OnPlayBtnClick(int Diamond) {
    GameManager* game = GameManager::instance;
    if (starting_ || !game)
        return;
    Player& player = game->Player;
    if (Diamond > 0 && player.Diamond < Diamond)
        return;
    // The free button passes 0, which the diamond check lets through, so the free run needs its
    // own test.
    if (Diamond <= 0 && !FreeRunHeld())
        return;
    // Set before paying, so a second press during the 0.2 s shrink cannot charge again.
    starting_ = true;
    if (Diamond > 0) {
        player.Diamond -= Diamond;
        game->SavePlayer();
        if (MiniGame::instance)
            MiniGame::instance->ShowCounters();
    }
    for (const bv::Ref<bv::Node>& ref : popElements)
        if (bv::Node* element = ref.Get())
            bv::Tweens::Scale(*element, 0.f, CloseSeconds).SetEase(bv::Ease::InBack);
    // Diamonds are taken at the press, but the free run is spent only here, once the play panel
    // has opened.
    Invoke("Start", CloseSeconds, [this] {
        GetNode()->SetActive(false);
        if (MiniGamePlay* panel = play.Get())
            panel->GetNode()->SetActive(true);
        MiniGameManager::SubtractMiniGame();
    });
}

void MiniGameMain::OnCloseBtnClick() {
    if (GameManager::instance)
        GameManager::instance->SavePlayer();
    if (LevelManager::instance)
        LevelManager::instance->LoadLevel("01_MainMenu");
}

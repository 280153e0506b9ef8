/*
 * Animates the dialog in and out and carries out its answers. OnEnable zeroes the parts and starts
 * PopIn; OnCloseBtnClick stops that, shrinks the parts in reverse order and schedules the node's
 * destruction, while OnConfirmClick saves and moves on to another screen. closing_ ties them
 * together: once closing has begun, neither answer acts any more. onBack has to be set before the
 * node is enabled, because OnEnable is where it is looked at.
 */
#include "game/quiz/CM_GameEnd.h"

#include "engine/BackKey.h"
#include "engine/Engine.h"
#include "engine/Tweens.h"
#include "game/ads/AdmobManager.h"
#include "game/core/GameManager.h"
#include "game/core/LevelManager.h"
#include "game/menus/PopupAnimation.h"
#include "game/quiz/QuizContent.h"
#include "game/quiz/QuizManager.h"

namespace {

constexpr float kOvershoot = 1.12f;
constexpr double kGrowSeconds = 0.14, kSettleSeconds = 0.08, kShrinkSeconds = 0.12;

GameType Mode() {
    return GameManager::instance ? GameManager::instance->SelectedGameType : GameType::ClassicMode;
}

}  // namespace

void CM_GameEnd::OnEnable() {
    closing_ = false;
    if (onBack)
        bv::BackKey::SetHandler(*this, [this] { onBack(); });
    for (auto& element : popElements)
        if (element)
            element->transform.scale = {0, 0};
    if (ribbon)
        ribbon->transform.scale = {0, 1};
    StartTask(PopIn());
}

bv::Task CM_GameEnd::PopIn() {
    if (bv::Node* band = ribbon.Get())
        bv::Tweens::Scale(*band, 1.f, PopupAnimation::Duration + 0.1).SetEase(bv::Ease::OutBack);
    Invoke("PlayTitle", TitleDelay, [this] {
        if (bv::Figure* figure = title.Get())
            figure->Play("animation");
    });
    co_await PopupAnimation::PopContents(popElements,
                                         {kOvershoot, kGrowSeconds, kSettleSeconds, PopInterval});
}

void CM_GameEnd::SetValue(QuizContent& panel) {
    content = &panel;
    GetNode()->SetAsLastSibling();
    // In a single-player game the back key answers the quit question with "stay".
    if (QuizManager* qm = QuizManager::Instance; qm && qm->Mode() != GameType::ChallangeMode)
        bv::BackKey::SetHandler(*this, [this] { OnCloseBtnClick(); });
}

void CM_GameEnd::OnCloseBtnClick() {
    if (closing_)
        return;
    // Closing ends the game's hold (QuizManager::IsHeld): the clock and the question change go on
    // from where they stood.
    closing_ = true;
    // PopIn may still be running and would go on growing parts that the loop below shrinks. The
    // title's start is a separate Invoke, so it is cancelled by name.
    StopAllTasks();
    CancelInvoke("PlayTitle");
    double at = 0;
    // Missing parts advance `at` too, so it ends at size * 0.025 s, in step with CloseSeconds.
    // Four parts start at 0, 0.025, 0.05 and 0.075 s, the panel leaves at 0.1 s, and the node is
    // destroyed PopupAnimation::Duration later.
    for (auto it = popElements.rbegin(); it != popElements.rend(); ++it, at += PopInterval / 2)
        if (bv::Node* node = it->Get())
            bv::Tweens::Scale(*node, 0.f, kShrinkSeconds).SetDelay(at);
    Invoke("ShrinkPanel", at, [this] {
        if (PopupAnimation* panelPop = popup.Get())
            panelPop->Fly(false);
    });
    Invoke("Destroy", CloseSeconds(), [this] { bv::Engine::Current().Destroy(*GetNode()); });
}

double CM_GameEnd::CloseSeconds() const {
    return static_cast<double>(popElements.size()) * PopInterval / 2 + PopupAnimation::Duration;
}

void CM_GameEnd::OnConfirmClick(int cnt) {
    if (closing_)
        return;
    if (GameManager::instance) {
        GameManager::instance->Player.CM_State += cnt;
        GameManager::instance->SavePlayer();
        GameManager::instance->SaveMission();
    }
    if (AdmobManager::Instance)
        AdmobManager::Instance->ShowInterstitial();
    bool classic = Mode() == GameType::ClassicMode;
    // Without a QuizManager the same two destinations are loaded by scene name.
    if (QuizManager* game = QuizManager::Instance) {
        if (classic)
            game->GoToCategory();
        else
            game->GoToHome();
    } else if (LevelManager::instance) {
        LevelManager::instance->LoadLevel(classic ? "05_Category" : "01_MainMenu");
    }
}

/*
 * Turns a press on the category screen into a saved rotation step and, after a short delay, a
 * scene change or the out-of-lives dialog. OnCategoryButtonClick does the bookkeeping at once and
 * leaves the decision to SelectCategory through a named Invoke, which OnBackButton can cancel.
 * selecting_ and leaving_ guard that path, and OnEnable resets both.
 */
#include "game/quiz/CategoryManager.h"

#include "engine/BackKey.h"
#include "engine/Engine.h"
#include "engine/Tweens.h"
#include "game/core/GameManager.h"
#include "game/core/LevelManager.h"
#include "game/menus/SoundManager.h"
#include "game/rewards/LifeManager.h"
#include "game/rewards/OutOfLife.h"

namespace {

constexpr float kOvershoot = 1.1f;
constexpr double kGrowSeconds = 0.16, kSettleSeconds = 0.08;

// The music settings belong to SoundManager; while it has no SetMusic the music is left alone.
template <class Sound = SoundManager>
void UnpauseMusic() {
    // The test has to depend on the template parameter: in an ordinary function a missing SetMusic
    // would be a compile error, not a false condition.
    if constexpr (requires(Sound & sound) { sound.SetMusic(false); }) {
        if (Sound::instance)
            Sound::instance->SetMusic(false);
    }
}

}  // namespace

void CategoryManager::OnEnable() {
    selecting_ = leaving_ = false;
    UnpauseMusic();
    bv::BackKey::SetHandler(*this, [this] { OnBackButton(); });
    for (auto& element : popElements)
        if (element)
            element->transform.scale = {0, 0};
    StartTask(PopIn());
}

void CategoryManager::OnDisable() {
    bv::BackKey::ClearHandler(*this);
}

bv::Task CategoryManager::PopIn() {
    for (auto& element : popElements) {
        if (bv::Node* node = element.Get()) {
            auto sequence = bv::Tweens::NewSequence(*node);
            sequence->Append(bv::Tweens::Scale(*node, kOvershoot, kGrowSeconds).shared_from_this());
            sequence->Append(bv::Tweens::Scale(*node, 1.f, kSettleSeconds).shared_from_this());
        }
        // Waits for the interval, not the sequence, so the pops overlap: each takes 0.24 s while
        // the next starts after 0.04 s. A missing element still uses up its interval.
        co_await bv::Seconds(PopInterval);
    }
}

void CategoryManager::OnCategoryButtonClick(bv::Image* passportImage) {
    GameManager* game = GameManager::instance;
    if (!game || selecting_ || leaving_)
        return;
    const int count = static_cast<int>(game->QuizContinent.size());
    if (count == 0)
        return;
    int& played = game->Player.QuizPlayed;
    // `played` refers to the profile's own field, so SavePlayer below stores the step. With 6
    // entries, a stored 5 becomes 6 and wraps to 0; a stored -3 becomes -2 and also restarts at 0.
    played += 1;
    if (played >= count || played < 0)
        played = 0;
    game->SelectedCategory = game->QuizContinent[played];
    game->SavePlayer();
    game->PassportSprite = passportImage ? passportImage->picture : nullptr;
    selecting_ = true;
    Invoke("SelectCategory", SelectDelay, [this] { SelectCategory(); });
}

void CategoryManager::SelectCategory() {
    selecting_ = false;
    // Lives are only checked here; LoadingManager spends one after it has read the question bank.
    if (LifeManager::Life > 0) {
        if (LevelManager::instance)
            LevelManager::instance->LoadLevel("06_Loading");
        return;
    }
    if (showNextCategory)
        showNextCategory();
    bv::Node* parent = canvas ? canvas.Get() : GetNode();
    // Instantiate logs a missing resource itself; the screen stays usable either way.
    bv::Engine::Current().Instantiate(OutOfLife::Resource, *parent);
}

void CategoryManager::OnBackButton() {
    if (leaving_)
        return;
    leaving_ = true;
    // A pending choice would otherwise load its own scene during the exit. The rotation step it
    // saved stays.
    CancelInvoke("SelectCategory");
    selecting_ = false;
    StopAllTasks();
    // The last shrink starts one step before the halfway mark, so all end within LeaveSeconds:
    // five parts start 0.04 s apart, the last at 0.16 s, and it ends at 0.36 s. An empty list
    // avoids the division by zero.
    const double step = popElements.empty() ? 0 : LeaveSeconds / 2 / static_cast<double>(popElements.size());
    double at = 0;
    for (auto it = popElements.rbegin(); it != popElements.rend(); ++it, at += step)
        if (bv::Node* node = it->Get())
            bv::Tweens::Scale(*node, 0.f, LeaveSeconds / 2).SetDelay(at).SetEase(bv::Ease::InBack);
    Invoke("LoadMainMenu", LeaveSeconds, [] {
        if (LevelManager::instance)
            LevelManager::instance->LoadLevel("01_MainMenu");
    });
}

void CategoryManager::OnButtonPointerDown(bv::Node& btn) {
    bv::Tweens::Scale(btn, PressedScale, PressSeconds);
}

void CategoryManager::OnButtonPointerUp(bv::Node& btn) {
    bv::Tweens::Scale(btn, 1.f, PressSeconds);
}

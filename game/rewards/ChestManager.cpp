/*
 * Runs the chest screen from the falling chest to the paid-out prize. OnEnable draws the three
 * prizes and hides their pictures before the chest falls, so opening only reveals what is already
 * decided. OpenChest, reached by a press or the back key, starts the reveal, has Grant pay out the
 * drawn amounts and schedules Close, which refreshes the displays and removes the screen.
 * isClaimed ties these steps together: it lets one opening through and keeps Fall from disturbing
 * it.
 */
#include "game/rewards/ChestManager.h"

#include <vector>

#include "engine/BackKey.h"
#include "engine/Engine.h"
#include "engine/Random.h"
#include "engine/Tweens.h"
#include "game/core/GameManager.h"
#include "game/menus/MainMenuManager.h"
#include "game/quiz/CategoryManager.h"
#include "game/quiz/QuizManager.h"
#include "game/rewards/LifeCountdown.h"
#include "game/rewards/LifeManager.h"
#include "game/rewards/StateManager.h"
#include "services/auth/AuthService.h"
#include "services/hub/ServiceHub.h"

namespace {

constexpr float kGrowScale = 1.15f;
constexpr double kGrowAt = 0.5, kGrowSeconds = 0.3;
// Settling starts just after growing ends (0.5 + 0.3 = 0.8), so two scale tweens never pull at the
// same picture.
constexpr double kSettleAt = 0.81, kSettleSeconds = 0.1;
// Offsets from each slot's resting position, in the order Reward1, Reward2, Reward3.
const bv::Vec2 kSlotMoves[3] = {{-180, 270}, {0, 340}, {180, 280}};

bool SceneHasCategoryScreen() {
    std::vector<CategoryManager*> screens;
    bv::Engine::Current().SceneRoot().GetAllInChildren(screens);
    return !screens.empty();
}

}  // namespace

void ChestManager::OnEnable() {
    if (bv::Figure* chest = Chest.Get())
        chest->SetSkin(SceneHasCategoryScreen() ? CategorySkin : DefaultSkin);
    isClaimed = false;
    for (const bv::Ref<bv::Image>* slot : {&Reward1, &Reward2, &Reward3})
        if (bv::Image* picture = slot->Get())
            picture->GetNode()->transform.scale = {0, 0};
    DrawContents();
    if (bv::Figure* chest = Chest.Get())
        chest->GetNode()->SetActive(true);
    StartTask(Fall());
    // The chest covers the screen until it is opened; the back key opens it too, so no way out
    // leaves its prize behind.
    bv::BackKey::SetHandler(*this, [this] { OpenChest(); });
}

void ChestManager::OnDisable() {
    bv::BackKey::ClearHandler(*this);
}

bv::Task ChestManager::Fall() {
    // The chest figure wakes after this object is enabled and takes its resting place then; a
    // clip started before that would become its resting place.
    co_await bv::NextFrame();
    bv::Figure* chest = Chest.Get();
    if (!chest)
        co_return;
    chest->Play("fall");
    co_await bv::Seconds(WaitAfterFall);
    // The chest may have been opened, or be gone, by the end of the wait; without the isClaimed
    // check the idle loop would replace the opening clip.
    if (bv::Figure* figure = Chest.Get(); figure && !isClaimed)
        figure->Play("wait", true);
}

void ChestManager::DrawContents() {
    PowerUpId = bv::Random::Range(0, 4);
    PowerCnt = bv::Random::Range(2, 5);
    // Coins come in steps of five: a draw of 4 gives 20.
    CoinCnt = 5 * bv::Random::Range(2, 7);
    // The third slot holds either lives or diamonds. The kind not drawn stays 0, so Grant can add
    // both without knowing which it was.
    LifeCnt = DiamondCnt = 0;
    const bool lives = bv::Random::Range(0, 3) < 2;
    if (lives)
        LifeCnt = bv::Random::Range(3, 8);
    else
        DiamondCnt = bv::Random::Range(1, 4);
    ShowSlot(Reward1, Reward1Txt, PowerUp[PowerUpId], PowerCnt);
    ShowSlot(Reward2, Reward2Txt, Coin, CoinCnt);
    ShowSlot(Reward3, Reward3Txt, lives ? LifePicture : Diamond, lives ? LifeCnt : DiamondCnt);
}

void ChestManager::ShowSlot(const bv::Ref<bv::Image>& picture, const bv::Ref<bv::Text>& text,
                            const std::string& name, int amount) {
    if (bv::Image* image = picture.Get())
        image->SetPicture(name);
    if (bv::Text* label = text.Get())
        label->text = "x" + std::to_string(amount);
}

void ChestManager::OpenChest() {
    if (isClaimed)
        return;
    // Set before anything is paid, so a second press or back key during the animation grants
    // nothing more.
    isClaimed = true;
    bv::BackKey::ClearHandler(*this);
    if (bv::Figure* chest = Chest.Get()) {
        // The design's open look of the worn skin, when it has one.
        chest->SetSkin(chest->Skin() + OpenSkinSuffix);
        chest->Play("opening");
    }
    // Read once, so the opening and reward sounds follow the same setting even if it changes in
    // between.
    const bool sound = QuizManager::SoundEnabled();
    if (bv::AudioSource* audio = OpenAudio.Get(); audio && sound)
        audio->Play();

    auto sequence = bv::Tweens::NewSequence(*this);
    const bv::Ref<bv::Image>* slots[] = {&Reward1, &Reward2, &Reward3};
    for (int i = 0; i < 3; ++i) {
        bv::Image* picture = slots[i]->Get();
        if (!picture)
            continue;
        bv::Node& node = *picture->GetNode();
        // Targets are taken from where the slot rests now: a first slot at (0, 0) ends at (-180,
        // 270).
        const bv::Vec2 to = node.transform.anchoredPosition + kSlotMoves[i];
        sequence->Insert(kGrowAt, bv::Tweens::Scale(node, kGrowScale, kGrowSeconds).shared_from_this());
        sequence->Insert(kSettleAt, bv::Tweens::Scale(node, 1.f, kSettleSeconds).shared_from_this());
        sequence->Insert(kGrowAt, bv::Tweens::Move(node, to, kGrowSeconds).shared_from_this());
    }
    bv::Ref<bv::AudioSource> reward(RewardAudio);
    sequence->OnComplete([reward, sound] {
        if (bv::AudioSource* audio = reward.Get(); audio && sound)
            audio->Play();
    });

    // Paid and saved now rather than when the animation ends, so leaving the screen early doesn't
    // cost the player the prize.
    Grant();
    Invoke("Close", CloseDelay, [this] { Close(); });
}

void ChestManager::Grant() {
    GameManager* game = GameManager::instance;
    if (!game)
        return;
    Player& player = game->Player;
    // The order must match the pictures in PowerUp, since PowerUpId indexes both: an id of 2 adds
    // to Power_Reveal, so PowerUp[2] has to show that power-up.
    int* powerUps[] = {&player.Power_2X, &player.Power_Eliminate, &player.Power_Reveal, &player.Power_Swap};
    *powerUps[PowerUpId] += PowerCnt;
    player.Coin += CoinCnt;
    player.Diamond += DiamondCnt;
    LifeManager::AddPurchasedLife(LifeCnt);
    // Saved after all the amounts are added, so one save covers the whole prize; the profile is
    // synced only when a user is signed in.
    game->SavePlayer();
    if (auto user = bv::services::ServiceHub::Current().Auth().CurrentUser())
        game->Profile.SyncProfileData(user->uid, true);
}

void ChestManager::Close() {
    // The lives displays too: the hub's refresh leaves a top bar at the cap showing the old count.
    LifeCountdown::RefreshAll();
    if (MainMenuManager::instance)
        MainMenuManager::instance->Refresh();
    std::vector<StateManager*> rows;
    bv::Engine::Current().SceneRoot().GetAllInChildren(rows);
    for (StateManager* row : rows)
        row->Refresh();
    bv::Node* root = canvas.Get();
    if (!root)
        return;
    // The shrink outlives this call, so the canvas is held by a Ref and looked up again before it
    // is destroyed.
    bv::Ref<bv::Node> target(root);
    bv::Tweens::Scale(*root, 0.f, ShrinkSeconds).OnComplete([target] {
        if (bv::Node* node = target.Get())
            bv::Engine::Current().Destroy(*node);
    });
}

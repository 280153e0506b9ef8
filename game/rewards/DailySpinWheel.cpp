/*
 * Runs one opening of the prize wheel dialog, from its entrance animation to its own destruction.
 * A press goes to StartRotation, which settles how the spin is paid; DoSpin turns the wheel,
 * getItemName reads the sector under the pointer and pays it, and OnCollectBtnClick frees the
 * dialog for another spin. busy_ spans that whole path and blocks a second spin, while
 * awaitingCollect_ covers only the stretch from decision to collect. Once closing_ is set, further
 * spins, collects and closes do nothing.
 */
#include "game/rewards/DailySpinWheel.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/BackKey.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/Tweens.h"
#include "game/ads/AdmobManager.h"
#include "game/core/GameManager.h"
#include "game/menus/BottomMenuManager.h"
#include "game/menus/MainMenuManager.h"
#include "game/menus/PopupAnimation.h"
#include "game/rewards/LifeCountdown.h"
#include "game/rewards/SpinWheelManager.h"
#include "game/rewards/SpinWheelStoper.h"

namespace {

constexpr bv::Color kWhite{1, 1, 1, 1};
constexpr bv::Color kGrey{0.5f, 0.5f, 0.5f, 1};
constexpr const char* kMissionId = "8";
constexpr float kOvershoot = 1.1f;
constexpr double kGrowSeconds = 0.12, kSettleSeconds = 0.06, kShrinkSeconds = 0.12;
constexpr double kStandSeconds = 0.5, kTicketSeconds = 0.4;
constexpr float kTicketTurn = 60;

void SetShown(const bv::Ref<bv::Button>& button, bool shown) {
    if (bv::Button* b = button.Get())
        b->GetNode()->SetActive(shown);
}

// A button usable and white, or unusable and grey: its picture and its label.
void SetUsable(const bv::Ref<bv::Button>& button, bool usable) {
    bv::Button* b = button.Get();
    if (!b)
        return;
    b->interactable = usable;
    bv::Color color = usable ? kWhite : kGrey;
    if (auto* image = b->GetNode()->Get<bv::Image>())
        image->color = color;
    if (bv::Node* label = b->GetNode()->Find("Label"))
        if (auto* text = label->Get<bv::Text>())
            text->color = color;
}

double DeltaTime() {
    return bv::Engine::Current().GetScheduler().DeltaTime();
}

}  // namespace

void DailySpinWheel::OnEnable() {
    // The back key closes the dialog as its close button does, and not while that button is off.
    bv::BackKey::SetHandler(*this, [this] {
        // A running spin turns the close button off, so this test also keeps the back key from
        // ending the dialog before the prize is collected.
        if (bv::Button* close = closeButton.Get(); close && !close->interactable)
            return;
        OnSpinClose();
        ShowInterstitial();
    });
    for (auto& image : items)
        if (bv::Image* i = image.Get())
            i->color = kWhite;
    spinning = false;
    isCollected = false;
    isVideoActive = true;
    didSpin = false;
    busy_ = awaitingCollect_ = closing_ = false;
    if (bv::Node* panel = CollectPanel.Get())
        panel->SetActive(false);
    // Must follow the flag resets above, because the choice between video and diamond button reads
    // isVideoActive.
    SetBtns();

    // The position found here is taken as the resting place, so the stand has to be at rest when
    // the dialog is enabled. With a rest y of 100 it starts at -500 and slides up.
    if (bv::Node* node = stand.Get()) {
        bv::Vec2 rest = node->transform.anchoredPosition;
        node->transform.anchoredPosition = {rest.x, rest.y - StandDrop};
        bv::Tweens::Move(*node, rest, kStandSeconds).SetEase(bv::Ease::OutBack);
    }
    for (auto [ticket, from] : {std::pair{leftTicket, -kTicketTurn}, std::pair{rightTicket, kTicketTurn}})
        if (bv::Node* node = ticket.Get()) {
            node->transform.rotation = from;
            bv::Tweens::Rotate(*node, 0, kTicketSeconds).SetDelay(PopupAnimation::Duration);
        }
    // Scaled to nothing before PopIn starts, so that no element shows at full size ahead of its
    // turn.
    for (auto& element : popElements)
        if (bv::Node* node = element.Get())
            node->transform.scale = {0, 0};
    StartTask(PopIn());
}

bv::Task DailySpinWheel::PopIn() {
    co_await PopupAnimation::PopContents(popElements,
                                         {kOvershoot, kGrowSeconds, kSettleSeconds, PopInterval});
}

void DailySpinWheel::FadeWheel(bv::Color color, double seconds) {
    if (bv::Image* wheel = Wheel.Get())
        bv::Tweens::Tint(*wheel, color, seconds);
    for (auto& image : items)
        if (bv::Image* i = image.Get())
            bv::Tweens::Tint(*i, color, seconds);
}

void DailySpinWheel::SetBtns() {
    if (bv::Button* close = closeButton.Get())
        close->interactable = true;
    FadeWheel(kWhite, FadeSeconds);
    if (SpinWheelManager::Spin == SpinWheelManager::maxSpin) {
        SetShown(startButton, true);
        SetUsable(startButton, true);
        SetShown(videoButton, false);
        SetShown(diamondButton, false);
    } else {
        SetShown(startButton, false);
        SetShown(videoButton, isVideoActive);
        if (isVideoActive)
            SetUsable(videoButton, true);
        SetShown(diamondButton, !isVideoActive);
        if (!isVideoActive)
            SetUsable(diamondButton, true);
    }
    // Has to come after the branches above, which may just have made the diamond button usable:
    // with 2 diamonds it stays visible but grey.
    if (GameManager::instance && GameManager::instance->Player.Diamond < DiamondPrice)
        SetUsable(diamondButton, false);
}

void DailySpinWheel::StartRotation(bool isVideo) {
    if (closing_ || busy_ || !GameManager::instance)
        return;
    Player& player = GameManager::instance->Player;
    if (SpinWheelManager::Spin == SpinWheelManager::maxSpin) {
        // The free spin goes first, whichever button was pressed.
        DisableButtonAndSetTime(SpinKind::Free);
    } else if (isVideo && isVideoActive) {
        // The offer is spent before the video is asked for, so whichever way the video ends,
        // SetBtns brings up the diamond button instead.
        isVideoActive = false;
        if (!AdmobManager::Instance) {
            bv::Log::Error("Spin wheel: no ads manager for the video spin");
            return;
        }
        // The callbacks can run after the dialog was destroyed, so they hold a reference that they
        // test rather than `this`.
        bv::Ref<DailySpinWheel> self(this);
        // If the reward callback comes first, it sets busy_, and the closing callback then leaves
        // the buttons alone instead of turning the close button back on during the spin.
        AdmobManager::Instance->ShowRewardedVideo(
            [self](bool) {
                // A dialog that went while the video played has no wheel left to turn.
                if (DailySpinWheel* dialog = self.Get(); dialog && !dialog->closing_ && !dialog->busy_)
                    dialog->DisableButtonAndSetTime(SpinKind::Video);
                return true;
            },
            [self] {
                // Closed before its reward: the used offer gives way to the diamonds' at once.
                if (DailySpinWheel* dialog = self.Get(); dialog && !dialog->closing_ && !dialog->busy_)
                    dialog->SetBtns();
            });
        // No video was ready to show: the offer is used up all the same.
        if (!AdmobManager::Instance->FullScreenAdShowing())
            SetBtns();
    } else if (!isVideo && player.Diamond >= DiamondPrice) {
        // Taken from the live profile in memory only; getItemName saves it together with the
        // prize.
        player.Diamond -= DiamondPrice;
        SetUsable(diamondButton, false);
        DisableButtonAndSetTime(SpinKind::Diamond);
    }
}

void DailySpinWheel::DisableButtonAndSetTime(SpinKind kind) {
    switch (kind) {
        case SpinKind::Free:
            SpinWheelManager::SubtractSpin();
            SetUsable(startButton, false);
            break;
        case SpinKind::Video:
            // The video paid for this spin: a free spin that came back meanwhile stays for later.
            SetUsable(videoButton, false);
            break;
        case SpinKind::Diamond:
            break;  // paid and greyed by StartRotation
    }
    isCollected = false;
    // Set before the task starts, so a second press is refused from this moment on. Only
    // collecting, or enabling the dialog anew, clears it.
    busy_ = true;
    // The range comes to between about 5.6 and 8.3 turns.
    float degrees = static_cast<float>(bv::Random::Range(MinSpinDegrees, MaxSpinDegrees));
    StartTask(DoSpin(SpinSeconds, degrees));
}

bv::Task DailySpinWheel::DoSpin(double time, float angle) {
    didSpin = true;
    if (bv::AudioSource* sound = SpinSound.Get())
        sound->Play();
    if (bv::Button* close = closeButton.Get())
        close->interactable = false;
    spinning = true;
    bv::Node* wheel = Wheel ? Wheel->GetNode() : nullptr;
    // Whole turns change nothing on screen: start from the rotation within one turn so that the
    // angles of many spins stay small.
    float start = 0;
    if (wheel) {
        // A wheel left at 2500 restarts at 340, which looks the same. The stopper is resynced
        // straight after, since that numeric drop is not a real turn.
        start = SpinWheelPrize::NormalizeAngle(wheel->transform.rotation);
        wheel->transform.rotation = start;
        if (SpinWheelStoper* pointer = stopper.Get())
            pointer->Resync();
    }
    double t = 0;
    // Each frame computes the rotation from `start` instead of adding to the last one, so uneven
    // frames build up no error. The wheel is looked up again after every wait because it may have
    // gone.
    while (t < time) {
        float progress = static_cast<float>(t / time);
        float eased = animationCurve ? animationCurve(progress) : progress;
        if (bv::Node* w = Wheel ? Wheel->GetNode() : nullptr)
            w->transform.rotation = start + eased * angle;  // clockwise on screen
        // The extra 0.01 per frame makes `t` run ahead of game time: at 60 frames per second it
        // reaches 10 after about 375 frames, or 6.25 s.
        t += DeltaTime() + 0.01;
        co_await bv::NextFrame();
    }
    spinning = false;
    // The wheel counts as stopped here, but busy_ stays set through the delay, so no new spin can
    // slip in before the prize is decided.
    Invoke("getItemName", DecideDelay, [this] { getItemName(); });
}

float DailySpinWheel::Pointer() const {
    const SpinWheelStoper* pointer = stopper.Get();
    return pointer ? pointer->Direction() : 0;
}

float DailySpinWheel::PointerAngle() const {
    const bv::Image* wheel = Wheel.Get();
    float rotation = wheel ? wheel->GetNode()->transform.rotation : 0;
    // Rotation grows clockwise, so turning the wheel moves smaller picture angles under the
    // pointer. With the pointer at 0 and the wheel at 90, the result is -90, normalized to 270.
    return SpinWheelPrize::NormalizeAngle(Pointer() - rotation);
}

void DailySpinWheel::SetPointerAngle(float angle) {
    bv::Image* wheel = Wheel.Get();
    if (!wheel)
        return;
    float& rotation = wheel->GetNode()->transform.rotation;
    // Of the rotations that show `angle`, the one nearest the current: the wheel never jumps.
    float target = Pointer() - angle;
    // With the pointer at 0, the wheel at 2290 and a wanted angle of 225, `target` is -225 and
    // `turns` rounds to 7. The rotation becomes 2295, a move of 5 degrees instead of several turns
    // back.
    float turns = std::round((rotation - target) / 360.f);
    rotation = target + turns * 360.f;
}

const SpinWheelPrize* DailySpinWheel::PendingPrize() const {
    return awaitingCollect_ ? &SpinWheelPrize::Table()[prizeSlot_] : nullptr;
}

// The angle is read once, and the log, the prize and the start of the snap all use that value. The
// snap runs as a task while the rest of this method fills the still hidden panel and pays, so the
// payment does not wait for the animation.
void DailySpinWheel::getItemName() {
    float z = PointerAngle();
    const SpinWheelPrize& prize = SpinWheelPrize::At(z);
    prizeSlot_ = prize.slot;
    awaitingCollect_ = true;
    bv::Log::Info("Spin wheel stopped at " + std::to_string(z) + ": slot " + std::to_string(prize.slot) +
                  " (" + prize.label + ")");
    // The lambda captures nothing and takes its values as parameters, which are copied into the
    // coroutine's frame. Captures would live in the temporary lambda object and dangle after the
    // first wait.
    StartTask([](DailySpinWheel* self, float from, float to) -> bv::Task {
        co_await self->C_lerping(from, to, SnapSeconds);
        self->FadeWheel(kGrey, FadeSeconds);
        co_await bv::Seconds(CollectDelay);
        if (bv::Node* panel = self->CollectPanel.Get())
            panel->SetActive(true);
    }(this, z, prize.SnapAngle(z)));

    // `items` is indexed by prize slot; if the list is too short or the image is gone, the panel
    // keeps its old picture but the prize is still paid.
    bv::Image* slot = prize.slot < static_cast<int>(items.size()) ? items[prize.slot].Get() : nullptr;
    if (bv::Image* shown = item.image.Get(); shown && slot)
        shown->SetPicture(slot->picture, slot->pictureName);
    if (bv::Text* text = item.text.Get())
        text->text = prize.label;
    if (slot)
        bv::Tweens::PunchScale(*slot->GetNode(), {-0.1f, -0.1f}, 0.3).SetLoops(3);

    if (GameManager* game = GameManager::instance) {
        prize.Pay(game->Player);
        // Kept at once (with the diamonds a diamond spin cost): leaving the game before the
        // collect must not lose the prize.
        game->SavePlayer();
    }
    if (bv::AudioSource* sound = BonusSound.Get())
        sound->Play();
}

// Going from 100 to 110 over 2 s, the angle is 102.5 after half a second. A time of zero skips the
// loop and goes straight to the end angle.
bv::Task DailySpinWheel::C_lerping(float from, float to, double time) {
    double elapsed = 0;
    while (elapsed < time) {
        SetPointerAngle(from + (to - from) * static_cast<float>(elapsed / time));
        co_await bv::NextFrame();
        elapsed += DeltaTime();
    }
    // The loop ends without having drawn the last step, so the exact end angle is set here.
    SetPointerAngle(to);
}

void DailySpinWheel::OnCollectBtnClick() {
    bv::Node* panel = CollectPanel.Get();
    if (closing_ || (panel && !panel->ActiveSelf()))
        return;
    // The panel stays active while it flies out, so a second press can get past the check above;
    // these flags keep it from counting the mission twice. Nothing is paid here, as getItemName
    // has already done that.
    if (awaitingCollect_ && !isCollected) {
        isCollected = true;
        awaitingCollect_ = false;
        busy_ = false;
        if (GameManager* game = GameManager::instance) {
            for (Mission& mission : game->Missions.Items)
                if (mission.id == kMissionId)
                    mission.quantityReached += 1;
            game->SaveMission();
        }
        // The bottom bar's badge counts the wheel's mission once it is done.
        BottomMenuManager::UpdateAll();
        LifeCountdown::RefreshAll();
        // The hub shows the new coins and the spin's countdown; its star transfer saves the profile.
        if (MainMenuManager::instance)
            MainMenuManager::instance->Refresh();
    }
    if (panel) {
        if (PopupAnimation* pop = collectPopup.Get())
            pop->Fly(false);
        bv::Ref<bv::Node> shown(panel);
        Invoke("HideCollectPanel", PopupAnimation::Duration, [shown] {
            if (bv::Node* node = shown.Get())
                node->SetActive(false);
        });
    }
    // Reads the spin counter and diamond balance as they stand after the payment, and turns the
    // close button and the wheel's colours back on.
    SetBtns();
}

void DailySpinWheel::OnDisable() {
    // The handler captures `this`, so it must not outlive the enabled dialog.
    bv::BackKey::ClearHandler(*this);
}

void DailySpinWheel::OnSpinClose() {
    if (closing_)
        return;
    closing_ = true;
    bv::Engine::Current().GetScheduler().SetTimeScale(1);
    // Ends a running spin or snap and drops delayed calls. It must come before the Invoke calls
    // below, which would otherwise be cancelled too.
    StopAllTasks();
    CancelAllInvokes();
    double at = 0;
    // Elements shrink in the reverse of their list order, 0.05 s apart. `at` ends as the count
    // times that interval, for example 0.2 for four elements.
    for (auto it = popElements.rbegin(); it != popElements.rend(); ++it, at += PopInterval)
        if (bv::Node* node = it->Get())
            bv::Tweens::Scale(*node, 0.f, kShrinkSeconds).SetDelay(at);
    for (auto [ticket, to] : {std::pair{leftTicket, -kTicketTurn}, std::pair{rightTicket, kTicketTurn}})
        if (bv::Node* node = ticket.Get())
            bv::Tweens::Rotate(*node, to, kTicketSeconds);
    if (bv::Node* node = stand.Get()) {
        bv::Vec2 down = node->transform.anchoredPosition;
        down.y -= StandDrop;
        bv::Tweens::Move(*node, down, kStandSeconds).SetEase(bv::Ease::InBack);
    }
    // The panel follows the last element, but with a long list it starts early enough for its own
    // animation to fit before the dialog is destroyed.
    Invoke("ShrinkPanel", std::min(at, CloseSeconds - PopupAnimation::Duration), [this] {
        if (PopupAnimation* pop = popup.Get())
            pop->Fly(false);
    });
    Invoke("Destroy", CloseSeconds, [this] { bv::Engine::Current().Destroy(*GetNode()); });
}

void DailySpinWheel::ShowInterstitial() {
    // Still works after OnSpinClose, because the dialog lives on until the delayed destruction.
    if (didSpin && AdmobManager::Instance)
        AdmobManager::Instance->ShowInterstitial();
}

#pragma once
// The prize wheel dialog's controller (resource "Dialogs/DailySpinDialog", built by
// DailySpinDialog; the main menu opens it on its canvas). A new dialog is made for each opening,
// so the video offer and `didSpin` belong to one opening.
//
// Spins: the free spin while SpinWheelManager holds one (the start button); otherwise one spin
// per opening for a watched rewarded video (the video button), and any number for 3 diamonds
// each (the diamond button, disabled and grey below 3). A spin turns the wheel clockwise by a
// whole number of degrees drawn from [2000, 3000) over 10 s along `animationCurve`, from where it
// stands; 1 s after it stops the prize under the pointer (SpinWheelPrize) is decided: the wheel
// snaps linearly to the sector's snap angle over 2 s, the prize is paid at once (and the profile
// saved), the winning slot's image pulses and, once the snap has ended and the wheel has greyed,
// the collect panel shows that slot's picture and label.
//
// Collecting counts one prize for the day's mission "8" (once per spin however often the button
// is pressed), saves the missions, refreshes the top bar's lives and the main menu, closes the
// collect panel and sets the buttons up again. The close button is unclickable from the start of
// a spin until then. Closing sets the time scale back to 1, plays the closing animation and
// destroys the dialog CloseSeconds after; ShowInterstitial (bound to the close button too) shows
// an interstitial only when a spin was made.
//
// Screen elements are the designer's (DailySpinDialog). Main thread only; every task, delayed
// call and tween belongs to the dialog and ends with it.
#include <functional>
#include <vector>

#include "engine/AudioSource.h"
#include "engine/Behaviour.h"
#include "engine/Node.h"
#include "engine/Task.h"
#include "engine/UiComponents.h"
#include "game/rewards/SpinWheelPrize.h"

class PopupAnimation;
class SpinWheelStoper;

class DailySpinWheel : public bv::Behaviour {
  public:
    static constexpr const char* Resource = "Dialogs/DailySpinDialog";
    static constexpr int DiamondPrice = 3;
    static constexpr double SpinSeconds = 10;
    static constexpr int MinSpinDegrees = 2000, MaxSpinDegrees = 3000;  // [min, max)
    static constexpr double DecideDelay = 1, SnapSeconds = 2, CollectDelay = 0.2;
    static constexpr double FadeSeconds = 0.25;
    static constexpr double CloseSeconds = 0.8;
    static constexpr float StandDrop = 600;
    static constexpr double PopInterval = 0.05;

    struct ItemDisplay {
        bv::Ref<bv::Image> image;
        bv::Ref<bv::Text> text;
    };

    bv::Ref<bv::Image> Wheel;
    std::vector<bv::Ref<bv::Image>> items;  // slots 0..7 of the prize table
    ItemDisplay item;                       // the collect panel's prize
    bv::Ref<bv::Node> CollectPanel;
    bv::Ref<bv::Button> startButton, videoButton, diamondButton, closeButton;
    bv::Ref<SpinWheelStoper> stopper;
    std::function<float(float)> animationCurve;  // progress 0..1 -> fraction of the turn; linear when empty
    bv::Ref<bv::AudioSource> SpinSound, BonusSound;

    // Animation pieces: the wheel's stand slides up, the panel pops, `popElements` pop after it,
    // the two tickets turn in; the collect panel pops with `collectPopup`.
    bv::Ref<bv::Node> stand, leftTicket, rightTicket;
    std::vector<bv::Ref<bv::Node>> popElements;
    bv::Ref<PopupAnimation> popup, collectPopup;

    bool spinning = false;
    bool isCollected = false;
    bool isVideoActive = true;
    bool didSpin = false;

    void OnEnable() override;
    void OnDisable() override;

    // The controls. The video button passes true, the start and diamond buttons false.
    void StartRotation(bool isVideo);
    void OnCollectBtnClick();
    void OnSpinClose();
    void ShowInterstitial();

    // The buttons for the current counter, video offer and diamonds.
    void SetBtns();
    // The timed spin by `angle` degrees over `time` seconds of game time.
    bv::Task DoSpin(double time, float angle);
    // Decides, shows and pays the prize under the pointer.
    void getItemName();
    // Turns the wheel so that the angle under the pointer goes linearly from `from` to `to`.
    bv::Task C_lerping(float from, float to, double time);

    // The picture angle under the pointer, in [0, 360).
    float PointerAngle() const;
    // Turns the wheel so that `angle` lies under the pointer.
    void SetPointerAngle(float angle);
    // The prize of the last decided spin, until it is collected (null otherwise).
    const SpinWheelPrize* PendingPrize() const;
    // From the start of a spin until its prize is collected: no other spin starts.
    bool Busy() const { return busy_; }
    bool Closing() const { return closing_; }

  private:
    enum class SpinKind { Free, Video, Diamond };
    void DisableButtonAndSetTime(SpinKind kind);
    void FadeWheel(bv::Color color, double seconds);
    bv::Task ShowCollectPanel();
    bv::Task PopIn();
    float Pointer() const;

    bool busy_ = false;
    bool awaitingCollect_ = false;  // a prize decided and not collected yet
    int prizeSlot_ = 0;
    bool closing_ = false;
};

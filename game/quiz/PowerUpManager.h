#pragma once
// The power-up bar of the game screen: four buttons (double chance, swap, reveal, eliminate)
// showing the counts the profile holds (Player.Power_2X ... Power_Eliminate).
//
// A press (SelectPower with 1 = double chance, 2 = swap, 3 = reveal, 4 = eliminate, the
// PowerUpType value plus 1) spends one unit, saves the profile at once and has the game controller
// (QuizManager) apply the effect to the question on screen. Each power-up works once per question
// (its selection outline marks it until the next question's clock starts or a swap ends); in a
// one-against-one game it is also retired for the rest of the game.
//
// Lifecycle: lives on the "PowerUpBar" node of the game screen; OnEnable (the screen opening)
// clears the retired flags and the selection and shows the counts. The screen sets the fields
// below before the node is enabled; any of them may be missing. Main thread only.
#include <string>

#include "engine/Behaviour.h"
#include "engine/Node.h"
#include "engine/Picture.h"
#include "engine/UiComponents.h"
#include "game/core/Enums.h"

class PowerUpManager : public bv::Behaviour {
  public:
    static constexpr int PowerCount = 4;

    // Button faces when the power-up can be used and when not; null keeps the face and dims it.
    bv::PicturePtr Img_Power_2X_Active, Img_Power_2X_InActive;
    bv::PicturePtr Img_Power_Swap_Active, Img_Power_Swap_InActive;
    bv::PicturePtr Img_Power_Reveal_Active, Img_Power_Reveal_InActive;
    bv::PicturePtr Img_Power_Eliminate_Active, Img_Power_Eliminate_InActive;
    // Owned counts; "+" when none are left.
    bv::Ref<bv::Text> Power_2X_Txt, Power_Swap_Txt, Power_Reveal_Txt, Power_Eliminate_Txt;
    // The four buttons' faces. Each node carries a bv::Button and a hidden child "Outline", the
    // selection outline.
    bv::Ref<bv::Image> Power_2X_GO, Power_Swap_GO, Power_Reveal_GO, Power_Eliminate_GO;
    // Retired for the rest of this game (one-against-one games only).
    bool Power_2X_Used = false;
    bool Power_Swap_Used = false;
    bool Power_Reveal_Used = false;
    bool Power_Eliminate_Used = false;
    // The power-up last chosen; Power_None after each reset.
    PowerUpType PowerType = PowerUpType::Power_None;

    // Bound to the buttons with 1 to 4. Ignored between questions, when none is owned, when it was
    // already used on this question and when it is retired; any other value only resets the
    // selection and refreshes the bar.
    void SelectPower(int type);
    // Every selection outline off, PowerType = Power_None.
    void ResetPowerSelection();
    // Shows the counts; for 1 to 4 also retires that power-up for the rest of the game.
    void SetValues(int type);

    // The profile's count of the power-up behind button `type` (1 to 4); 0 otherwise.
    static int OwnedCount(int type);
    bool Selected(int type) const;
    bool Retired(int type) const;

    void OnEnable() override;

  private:
    struct Slot {
        bv::PicturePtr* active;
        bv::PicturePtr* inactive;
        bv::Ref<bv::Text>* count;
        bv::Ref<bv::Image>* face;
        bool* used;
    };
    // The fields of button `type` (1 to 4).
    Slot SlotOf(int type) const;
    static int* ProfileCount(int type);
    static bv::Node* Outline(const Slot& slot);
    static void ShowFace(const Slot& slot, bool available);
};

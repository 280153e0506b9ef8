/*
 * Runs a press on a power-up button from the checks to the refreshed bar. SelectPower tests the
 * question and the stock, takes one unit from the profile, lights the button's outline and then
 * hands over to QuizManager for the effect. SlotOf maps a button number to that button's own
 * fields, so the loops and checks work on a number instead of four copies of the code. The counts
 * live in GameManager's Player, and the bar reads them again at each refresh.
 */
#include "game/quiz/PowerUpManager.h"

#include "engine/Log.h"
#include "game/core/GameManager.h"
#include "game/quiz/QuizContent.h"
#include "game/quiz/QuizManager.h"

namespace {

// Indexed by button number minus 1, so the order must follow the numbers 1 to 4.
const char* const kPowerNames[] = {"Power_2X", "Power_Swap", "Power_Reveal", "Power_Eliminate"};

bool ValidType(int type) {
    return type >= 1 && type <= PowerUpManager::PowerCount;
}

bool OneAgainstOne() {
    return GameManager::instance && GameManager::instance->SelectedGameType == GameType::ChallangeMode;
}

// A dimmed face stands in for a missing inactive picture.
constexpr float kDimmedAlpha = 0.45f;

}  // namespace

// Numbers outside 1 to 4 land on the eliminate button, so callers check ValidType first or loop
// over the valid range.
PowerUpManager::Slot PowerUpManager::SlotOf(int type) const {
    // The slot only points at this bar's own fields; const callers read through it.
    auto* self = const_cast<PowerUpManager*>(this);
    switch (type) {
        case 1:
            return {&self->Img_Power_2X_Active, &self->Img_Power_2X_InActive, &self->Power_2X_Txt,
                    &self->Power_2X_GO, &self->Power_2X_Used};
        case 2:
            return {&self->Img_Power_Swap_Active, &self->Img_Power_Swap_InActive, &self->Power_Swap_Txt,
                    &self->Power_Swap_GO, &self->Power_Swap_Used};
        case 3:
            return {&self->Img_Power_Reveal_Active, &self->Img_Power_Reveal_InActive, &self->Power_Reveal_Txt,
                    &self->Power_Reveal_GO, &self->Power_Reveal_Used};
        default:
            return {&self->Img_Power_Eliminate_Active, &self->Img_Power_Eliminate_InActive,
                    &self->Power_Eliminate_Txt, &self->Power_Eliminate_GO, &self->Power_Eliminate_Used};
    }
}

// Points into the live profile, so SelectPower's decrement changes the stored count itself; null
// without a GameManager or for a number outside 1 to 4.
int* PowerUpManager::ProfileCount(int type) {
    if (!GameManager::instance || !ValidType(type))
        return nullptr;
    Player& player = GameManager::instance->Player;
    switch (type) {
        case 1:
            return &player.Power_2X;
        case 2:
            return &player.Power_Swap;
        case 3:
            return &player.Power_Reveal;
        default:
            return &player.Power_Eliminate;
    }
}

int PowerUpManager::OwnedCount(int type) {
    int* count = ProfileCount(type);
    return count ? *count : 0;
}

bv::Node* PowerUpManager::Outline(const Slot& slot) {
    bv::Image* face = slot.face->Get();
    return face ? face->GetNode()->Find("Outline") : nullptr;
}

// The lit outline is the record that the power-up was used on this question: hiding it, as
// ResetPowerSelection does, makes the button usable again.
bool PowerUpManager::Selected(int type) const {
    if (!ValidType(type))
        return false;
    bv::Node* outline = Outline(SlotOf(type));
    return outline && outline->ActiveSelf();
}

bool PowerUpManager::Retired(int type) const {
    return ValidType(type) && *SlotOf(type).used;
}

void PowerUpManager::ShowFace(const Slot& slot, bool available) {
    bv::Image* face = slot.face->Get();
    if (!face)
        return;
    const bv::PicturePtr& picture = available ? *slot.active : *slot.inactive;
    if (picture) {
        face->SetPicture(picture, picture->name);
        // Full alpha again, because a face shown earlier without a picture may have been left
        // dimmed.
        face->color.a = 1;
    } else {
        face->color.a = available ? 1 : kDimmedAlpha;
    }
}

void PowerUpManager::OnEnable() {
    // The flags must be cleared before SetValues runs, since it skips the slots that are marked
    // used.
    Power_2X_Used = Power_Swap_Used = Power_Reveal_Used = Power_Eliminate_Used = false;
    for (int type = 1; type <= PowerCount; ++type)
        if (bv::Image* face = SlotOf(type).face->Get())
            if (auto* button = face->GetNode()->Get<bv::Button>())
                button->interactable = true;
    ResetPowerSelection();
    SetValues(-1);
}

void PowerUpManager::ResetPowerSelection() {
    for (int type = 1; type <= PowerCount; ++type)
        if (bv::Node* outline = Outline(SlotOf(type)))
            outline->SetActive(false);
    PowerType = PowerUpType::Power_None;
}

void PowerUpManager::SetValues(int type) {
    for (int i = 1; i <= PowerCount; ++i) {
        Slot slot = SlotOf(i);
        // A retired button keeps its inactive face and the count it last showed.
        if (*slot.used)
            continue;
        int owned = OwnedCount(i);
        ShowFace(slot, owned > 0);
        if (bv::Text* count = slot.count->Get())
            count->text = owned > 0 ? std::to_string(owned) : "+";
    }
    if (!ValidType(type))
        return;
    // Retiring comes after the loop so that the button still gets its new count. A press on swap
    // with 3 owned shows "2" first, then the flag, the inactive face and the locked button follow.
    Slot slot = SlotOf(type);
    *slot.used = true;
    ShowFace(slot, false);
    if (bv::Image* face = slot.face->Get())
        if (auto* button = face->GetNode()->Get<bv::Button>())
            button->interactable = false;
}

void PowerUpManager::SelectPower(int type) {
    QuizManager* qm = QuizManager::Instance;
    if (!qm || qm->isPause)
        return;
    if (!ValidType(type)) {
        ResetPowerSelection();
        SetValues(-1);
        return;
    }
    // A decided question (waiting for the continue offer, or for the opponent) is past helping:
    // the press is refused rather than spending a unit on nothing.
    QuizContent* panel = qm->Current();
    if (!panel || !panel->AcceptsAnswers())
        return;
    int* owned = ProfileCount(type);
    if (!owned || *owned <= 0 || Selected(type) || Retired(type))
        return;

    *owned -= 1;
    // The outline and PowerType are set before the effect runs, so an effect that ends by
    // resetting the selection has the last word.
    PowerType = static_cast<PowerUpType>(type - 1);
    if (bv::Node* outline = Outline(SlotOf(type)))
        outline->SetActive(true);
    bv::Log::Info(std::string("Power-up used: ") + kPowerNames[type - 1] + ", " + std::to_string(*owned) +
                  " left");
    // A swap with an empty reserve may leave the scene, and this bar with it.
    bv::Ref<PowerUpManager> self(this);
    switch (PowerType) {
        case PowerUpType::Power_2X:
            qm->On2XActive();
            break;
        case PowerUpType::Power_Swap:
            qm->OnSwapActive();
            break;
        case PowerUpType::Power_Reveal:
            qm->OnRevealActive();
            break;
        default:
            qm->OnEliminateActive();
            break;
    }
    // Spent at once, so quitting after the press does not give the unit back.
    GameManager::instance->SavePlayer();
    // Skipped when the effect has destroyed the bar, as SetValues works on its members. A match
    // passes the type to retire the button; the other modes pass -1, which only refreshes the
    // counts.
    if (self)
        SetValues(OneAgainstOne() ? type : -1);
}

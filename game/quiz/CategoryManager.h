#pragma once
// The category screen of "05_Category" (its parts are built by CategoryScreenUi): one button per
// continent, the ClassicMode progress track with its chest, a header and a close button.
//
// Category rotation, OnCategoryButtonClick(passportImage), the same for every category button:
// Player.QuizPlayed += 1, wrapping to 0 when it reaches the number of entries of
// GameManager.QuizContinent (a stored value outside the rotation also starts it again at 0);
// GameManager.SelectedCategory = QuizContinent[QuizPlayed]; the profile is saved;
// GameManager.PassportSprite = the pressed button's picture. SelectCategory follows 0.21 s later:
// with a life left (LifeManager::Life > 0) "06_Loading" opens, otherwise "Dialogs/OutOfLife"
// opens under `canvas` and the screen marks the rotation's new next continent
// (showNextCategory). So the game's continent follows the rotation, not the button. Presses
// while a choice is on its way to SelectCategory, or while leaving, are ignored.
//
// When the screen is shown it unpauses the menu music, takes the back key and pops its parts in
// (`popElements`, from zero size, 0.04 s apart). OnBackButton (close button and back key) shrinks
// `popElements` away over 0.4 s and then opens "01_MainMenu". OnButtonPointerDown / Up scale a
// pressed button to 0.9 and back to 1, each over 0.2 s. Seconds of game time; main thread only.
#include <functional>
#include <vector>

#include "engine/Behaviour.h"
#include "engine/Node.h"
#include "engine/UiComponents.h"

class CategoryManager : public bv::Behaviour {
  public:
    static constexpr double SelectDelay = 0.21;
    static constexpr double LeaveSeconds = 0.4;
    static constexpr double PopInterval = 0.04;
    static constexpr float PressedScale = 0.9f;
    static constexpr double PressSeconds = 0.2;

    bv::Ref<bv::Node> canvas;  // where its dialogs open
    std::vector<bv::Ref<bv::Node>> popElements;
    // Marks the continent the rotation plays next (set by the screen); called when a press has
    // moved the rotation on and the screen stays, the out-of-lives dialog opening over it.
    std::function<void()> showNextCategory;

    void OnCategoryButtonClick(bv::Image* passportImage);
    void SelectCategory();
    void OnBackButton();
    void OnButtonPointerDown(bv::Node& btn);
    void OnButtonPointerUp(bv::Node& btn);

    // A choice waits for SelectCategory.
    bool Selecting() const { return selecting_; }
    bool Leaving() const { return leaving_; }

    void OnEnable() override;
    void OnDisable() override;

  private:
    bv::Task PopIn();
    bool selecting_ = false;
    bool leaving_ = false;
};

// With the house banner shown, every screen of a game lays out below its strip: a tap at the
// centre of each button of the category, loading, game and game-over screens, given to the
// window as SDL events and mapped by the drawn frame, reaches that button; taps in the strip
// reach only the banner.
#include <string>
#include <vector>

#include "game/ads/AdmobManager.h"
#include "game/core/GameManager.h"
#include "game/core/LevelManager.h"
#include "game/quiz/QuizContent.h"
#include "game/quiz/QuizManager.h"
#include "platform/PointerRouter.h"
#include "tests/unit/window/WindowFixture.h"

namespace {

class BannerTapTest : public WindowFixture {
  protected:
    void SetUp() override {
        WindowFixture::SetUp();
        StartSettled();
        ASSERT_NE(AdmobManager::Instance, nullptr);
        AdmobManager::Instance->LoadBanner();
        for (int i = 0; i < 120 && !Visible("HouseBanner"); ++i)
            Frames(1);
        ASSERT_TRUE(Visible("HouseBanner"));
        OpenWindow(540, 960);
    }

    // Every shown, interactable button under `root`, by name.
    std::vector<bv::Button*> ButtonsOf(bv::Node& root) {
        std::vector<bv::Button*> all, shown;
        root.GetAllInChildren(all, false);
        for (bv::Button* button : all)
            if (button->interactable && button->GetNode()->ActiveInHierarchy())
                shown.push_back(button);
        return shown;
    }
    // The window point at the centre of the button as the last frame drew it.
    bv::Vec2 WindowPoint(bv::Button& button) {
        return frame->Renderer().CanvasToOutput().Apply(button.GetNode()->WorldRect().Center());
    }
    // Each button under `root` takes the tap at its centre; returns how many were checked.
    int ExpectEveryButtonReached(bv::Node& root) {
        Draw();
        int checked = 0;
        const float strip = engine->TopStrip();
        for (bv::Button* button : ButtonsOf(root)) {
            bv::Vec2 at = input->ToCanvas(WindowPoint(*button));
            EXPECT_GE(at.y, strip) << button->GetNode()->Name() << " lies under the banner strip";
            auto hit = bv::platform::PointerRouter::HitTest(*engine, at);
            EXPECT_EQ(hit.button, button) << button->GetNode()->Name() << " at " << at.x << "," << at.y
                                          << " hit " << (hit.node ? hit.node->Name() : "nothing");
            ++checked;
        }
        return checked;
    }
    void Open(const std::string& scene) {
        LevelManager::instance->LoadLevel(scene);
        FramesDrawn(60);
    }
    void PrepareGame(GameType mode) {
        GameManager& game = *GameManager::instance;
        game.SelectedGameType = mode;
        game.SelectedCategory = "Europe";
        Open("06_Loading");
        for (int i = 0; i < 600 && engine->ActiveSceneName() != "07_Game"; ++i)
            Frame();
        ASSERT_EQ(engine->ActiveSceneName(), "07_Game");
        FramesDrawn(80);  // the first question's clock runs
    }
};

TEST_F(BannerTapTest, TheSceneLaysOutBelowTheStripAndGivesItTheWholeHeightWithoutIt) {
    Open("05_Category");
    const float strip = engine->TopStrip();
    EXPECT_GT(strip, 0);
    EXPECT_EQ(engine->SceneRect().y, strip);
    EXPECT_GE(engine->SceneRect().h, bv::Engine::ReferenceSize.y);
    // Nothing of the scene is drawn into the strip: its top-most parts start below it.
    EXPECT_GE(engine->Find("CloseBtn")->WorldRect().y, strip);

    AdmobManager::Instance->HideBanner();
    Frame();
    EXPECT_EQ(engine->TopStrip(), 0);
    EXPECT_EQ(engine->SceneRect().y, 0);
}

TEST_F(BannerTapTest, EveryButtonOfTheCategoryAndLoadingScreensTakesItsTap) {
    Open("05_Category");
    EXPECT_GT(ExpectEveryButtonReached(engine->SceneRoot()), 5);
    GameManager::instance->SelectedGameType = GameType::ClassicMode;
    GameManager::instance->SelectedCategory = "Europe";
    Open("06_Loading");
    ExpectEveryButtonReached(engine->SceneRoot());
}

TEST_F(BannerTapTest, EveryButtonOfTheGameScreenTakesItsTapAndTheQuitButtonOpensTheQuitDialog) {
    PrepareGame(GameType::ClassicMode);
    EXPECT_GE(ExpectEveryButtonReached(engine->SceneRoot()), 9);  // close, four answers, four powers

    bv::Button& close = *QuizManager::Instance->Current()->closeButton;
    Click(WindowPoint(close));
    EXPECT_TRUE(Visible("AreYouSureDialog"));
    EXPECT_FALSE(Visible("HouseAd"));
    FramesDrawn(60);  // its pop-in
    ExpectEveryButtonReached(*engine->Find("AreYouSureDialog"));

    // A tap in the strip is the banner's: it opens the promotion.
    Click({270, 10});
    EXPECT_TRUE(Visible("HouseAd"));
}

struct EndCase {
    const char* name;
    GameType mode;
    const char* dialog;
};

class BannerTapEndTest : public BannerTapTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(BannerTapEndTest, EveryButtonOfTheGameOverDialogTakesItsTap) {
    PrepareGame(GetParam().mode);
    if (GetParam().mode == GameType::ClassicMode)
        QuizManager::Instance->CM_GameOver();
    else
        QuizManager::Instance->OpenGameEndPopUp();
    FramesDrawn(60);
    bv::Node* dialog = engine->Find(GetParam().dialog);
    ASSERT_NE(dialog, nullptr);
    EXPECT_GE(ExpectEveryButtonReached(*dialog), 1);
}

INSTANTIATE_TEST_SUITE_P(Modes, BannerTapEndTest,
                         ::testing::Values(EndCase{"Classic", GameType::ClassicMode, "CM_GameOverDialog"},
                                           EndCase{"Race", GameType::RaceAgainstTime, "GameOverDialog"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

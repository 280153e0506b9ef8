// The texts of the reward screens as the renderer draws them: each day of every reward calendar
// and each mission of the pool is drawn whole in its box (shrunk at most to the readable size),
// never cut with an ellipsis; the wheel's diamond price stands clear of its diamond.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/JsonRecord.h"
#include "engine/Resources.h"
#include "engine/UiComponents.h"
#include "game/cloud/JsonHelper.h"
#include "game/core/GameManager.h"
#include "game/core/LevelManager.h"
#include "game/menus/BottomMenuManager.h"
#include "game/rewards/DailyRewardPopUp.h"
#include "game/rewards/DailyRewards.h"
#include "game/rewards/DailySpinWheel.h"
#include "game/rewards/Mission.h"
#include "platform/sdl/TextCache.h"
#include "tests/unit/game/SignInFixture.h"
#include "tests/unit/platform/SoftwareTextCache.h"

namespace {

class EconomyTextsWindowTest : public SignInFixture {
  protected:
    void SetUp() override {
        SignInFixture::SetUp();
        ASSERT_TRUE(target_.Valid());
        StartSettled();
    }

    // The text fits its box at the size the renderer picks for it: all of its lines at that size
    // take no more than the box.
    ::testing::AssertionResult DrawnWhole(bv::Text& text) {
        const bv::Rect box = text.GetNode()->WorldRect();
        const bv::platform::TextCache::Rendered* drawn = target_.Cache().Get(text, 1, box.w, box.h);
        if (!drawn)
            return ::testing::AssertionFailure() << "\"" << text.text << "\" is not drawn";
        const int size = text.fontSize;
        text.fontSize = drawn->pixelSize;
        text.bestFit = false;
        const bv::platform::TextCache::Rendered* all = target_.Cache().Get(text, 1, box.w, 100000);
        text.fontSize = size;
        text.bestFit = true;
        if (!all || all->height > box.h || all->width > box.w)
            return ::testing::AssertionFailure()
                   << "\"" << text.text << "\" needs " << (all ? all->width : 0) << " x "
                   << (all ? all->height : 0) << " at " << drawn->pixelSize << " px in a " << box.w << " x "
                   << box.h << " box";
        return ::testing::AssertionSuccess();
    }

    bv::platform::SoftwareTextCache target_;
};

TEST_F(EconomyTextsWindowTest, EveryCalendarDayIsDrawnWholeOnItsPanel) {
    Player& player = GameManager::instance->Player;
    for (int slot = 1; slot <= DailyRewardsData::Calendars; ++slot) {
        SCOPED_TRACE("calendar " + std::to_string(slot));
        // Day 1 is today: every panel shows its description.
        player.DailyRewardSlot = slot;
        player.DailyReward = 1;
        bv::Node* dialog = engine->Instantiate(DailyRewardPopUp::Resource, engine->SceneRoot());
        ASSERT_NE(dialog, nullptr);
        Frames(1);
        std::vector<bv::Text*> texts;
        dialog->GetAllInChildren(texts, false);
        int checked = 0;
        for (bv::Text* text : texts)
            if (text->GetNode()->Name() == "RewardTxt" && text->GetNode()->ActiveInHierarchy()) {
                ASSERT_FALSE(text->text.empty());
                EXPECT_TRUE(DrawnWhole(*text));
                ++checked;
            }
        EXPECT_EQ(checked, DailyRewardsData::Days);
        engine->DestroyImmediate(*dialog);
    }
}

TEST_F(EconomyTextsWindowTest, EveryMissionOfThePoolIsDrawnWholeOnItsPanel) {
    std::optional<std::string> text = bv::Resources::LoadText("Mission/Mission");
    ASSERT_TRUE(text);
    std::optional<DailyMissions> pool = bv::FromJsonText<DailyMissions>(JsonHelper::fixJson(*text));
    ASSERT_TRUE(pool);
    ASSERT_GE(pool->Items.size(), 8u);
    for (size_t first = 0; first < pool->Items.size(); first += 4) {
        // Four of the pool at a time, as a day's set.
        GameManager::instance->Missions.Items.assign(
            pool->Items.begin() + first, pool->Items.begin() + std::min(first + 4, pool->Items.size()));
        LevelManager::instance->LoadLevel("01_MainMenu");
        Frames(1);
        engine->Find("BottomBar")->Get<BottomMenuManager>()->OnMissionBtnClick(3);
        Frames(60);
        std::vector<bv::Text*> texts;
        engine->Find("MissionScreen")->GetAllInChildren(texts, false);
        int checked = 0;
        for (bv::Text* label : texts)
            if (label->GetNode()->Name() == "MissionLabel" && label->GetNode()->ActiveInHierarchy()) {
                EXPECT_TRUE(DrawnWhole(*label));
                ++checked;
            }
        EXPECT_EQ(checked, static_cast<int>(GameManager::instance->Missions.Items.size()));
    }
}

TEST_F(EconomyTextsWindowTest, TheWheelsDiamondPriceStandsClearOfItsDiamond) {
    bv::Node* dialog = engine->Instantiate(DailySpinWheel::Resource, engine->SceneRoot());
    ASSERT_NE(dialog, nullptr);
    Frames(60);
    bv::Node* button = dialog->Find("DiamondBtn");
    ASSERT_NE(button, nullptr);
    bv::Text& label = *button->Find("Label")->Get<bv::Text>();
    const bv::Rect box = label.GetNode()->WorldRect();
    const bv::platform::TextCache::Rendered* drawn = target_.Cache().Get(label, 1, box.w, box.h);
    ASSERT_NE(drawn, nullptr);
    ASSERT_TRUE(DrawnWhole(label));
    // The label is centred in its box.
    const float textRight = box.Center().x + drawn->width / 2.f;
    EXPECT_LT(textRight, button->Find("DiamondIcon")->WorldRect().x) << "\"" << label.text << "\"";
}

}  // namespace

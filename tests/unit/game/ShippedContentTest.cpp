// The shipped text resources read through the game's own readers.
#include <gtest/gtest.h>

#include <set>

#include "engine/Resources.h"
#include "game/cloud/JsonHelper.h"
#include "game/core/GameManager.h"
#include "game/quiz/QuizData.h"
#include "game/rewards/Mission.h"

namespace {

TEST(ShippedContentTest, EveryCategoryOfTheRotationHasAReadableBank) {
    // A bare GameManager, built without an engine, supplies the default category list. The list
    // gets its own vector because the temporary is gone after this line.
    const std::vector<std::string> rotation = GameManager().QuizContinent;
    for (const auto& category : rotation) {
        SCOPED_TRACE(category);
        auto text = bv::Resources::LoadText("Category/" + category);
        ASSERT_TRUE(text);
        std::string error;
        auto bank = bv::FromJsonText<CategoryData>(JsonHelper::fixJson(*text), error);
        ASSERT_TRUE(bank) << error;
        EXPECT_GE(bank->Items.size(), 60u);
        std::set<std::string> ids;
        for (auto& q : bank->Items) {
            // insert reports false for an ID already in the set, so a duplicate within one bank
            // fails; banks are not compared with each other.
            EXPECT_TRUE(ids.insert(q.Id).second) << q.Id;
            std::set<std::string> options{q.Op1, q.Op2, q.Op3, q.Op4};
            // The set drops equal answers, so fewer than four entries means that two options read
            // the same.
            EXPECT_EQ(options.size(), 4u) << q.Id;
            EXPECT_FALSE(q.Question.empty()) << q.Id;
            if (q.HasPicture()) {
                ASSERT_TRUE(q.Link->starts_with("res://")) << q.Id;
                // substr(6) cuts off the six characters of the prefix that the ASSERT before it
                // has confirmed.
                EXPECT_FALSE(bv::Resources::AssetFile(q.Link->substr(6)).empty()) << q.Id;
            }
        }
    }
}

TEST(ShippedContentTest, TheMissionPoolReadsAsADailySet) {
    auto text = bv::Resources::LoadText("Mission/Mission");
    ASSERT_TRUE(text);
    auto pool = bv::FromJsonText<DailyMissions>(JsonHelper::fixJson(*text));
    ASSERT_TRUE(pool);
    EXPECT_GE(pool->Items.size(), 8u);
    std::set<std::string> ids;
    for (auto& m : pool->Items)
        ids.insert(m.id);
    // A set sorts its entries, so the order of the missions in the pool does not matter.
    EXPECT_EQ(ids, (std::set<std::string>{"1", "2", "3", "4", "5", "6", "7", "8"}));
}

}  // namespace

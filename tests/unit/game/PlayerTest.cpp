/*
 * Pins the JSON form of a player profile in both directions: the exact text a new profile writes,
 * the values a sparse text reads as, and the texts that yield no profile.
 */
#include <gtest/gtest.h>

#include "game/core/Player.h"

TEST(PlayerTest, ANewProfileWritesTheTwentyThreeMembersInOrder) {
    Player player(3);
    EXPECT_EQ(
        bv::ToJsonText(player),
        "{\"QuizPlayed\":0,\"XP\":0,\"RewardedXP\":0,\"Coin\":40,\"Diamond\":3,\"Star\":0,\"ChestStar\":0,"
        "\"ChestTarget\":0,\"Power_2X\":3,\"Power_Swap\":3,\"Power_Reveal\":3,\"Power_Eliminate\":3,"
        "\"CM_State\":0,\"RAT_HighScore\":0,\"DailyReward\":0,\"DailyRewardSlot\":0,\"Name\":null,"
        "\"GuestName\":null,\"CountryCode\":null,\"FBID\":null,\"ProfileLink\":null,\"OneSignalId\":null,"
        "\"NoAds\":0}");
}

TEST(PlayerTest, MissingMembersReadAsAProfileBuiltWithNoPowerUps) {
    // Absent members do not all read as zero: Coin and Diamond keep the 40 and 3 of a new profile,
    // while an absent Power_Swap reads 0 where Player(3) would hold 3.
    auto player = bv::FromJsonText<Player>(R"({"XP":12,"Name":"Ana","Unknown":[1,2],"Power_2X":5})");
    ASSERT_TRUE(player);
    EXPECT_EQ(player->XP, 12);
    EXPECT_EQ(player->Coin, 40);
    EXPECT_EQ(player->Diamond, 3);
    EXPECT_EQ(player->Power_2X, 5);
    EXPECT_EQ(player->Power_Swap, 0);
    EXPECT_EQ(player->Name, "Ana");
    EXPECT_FALSE(player->FBID);
}

TEST(PlayerTest, ATextThatDoesNotFitIsRefused) {
    for (const char* text : {"", "{", "[]", R"({"Coin":"many"})", R"({"Name":5})"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(bv::FromJsonText<Player>(text));
    }
}

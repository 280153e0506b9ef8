/*
 * Checks how a start of the game turns the stored preferences into the player's profile and how a
 * save writes it back, and that times convert to whole Unix seconds. The profile tests prepare the
 * store or its file first, then call StartGame, which opens the same path again and loads the
 * start-up scene that provides GameManager::instance. Results are read from that instance, from
 * the captured log and from the files left in the temporary folder.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/Device.h"
#include "engine/LogCaptureFixture.h"
#include "game/core/DateTime.h"
#include "game/core/GameManager.h"
#include "tests/unit/game/GameFixture.h"

namespace {

// Expected names and country are compared after value_or("<null>"), so a missing value shows up as
// such and is not mistaken for an empty one.
struct ProfileCase {
    const char* name;
    const char* stored;  // null: first start
    const char* locale;
    const char* expectName;
    const char* expectGuestName;
    const char* expectCountry;
    int expectCoin;
    int expectSwap;
};

class LoadProfileTest : public GameFixture, public ::testing::WithParamInterface<ProfileCase> {};

TEST_P(LoadProfileTest, NamesAndCountry) {
    const ProfileCase& c = GetParam();
    bv::PreferenceStore::Open(dir / "prefs.json");
    if (c.stored) {
        Prefs().SetString("Player", c.stored);
        // StartGame opens prefs.json anew, so the profile has to be in the file by then.
        Prefs().Flush();
    }
    bv::Device::SetLocale(c.locale);
    StartGame();
    ASSERT_NE(GameManager::instance, nullptr);
    const Player& p = GameManager::instance->Player;
    EXPECT_EQ(p.Name.value_or("<null>"), c.expectName);
    EXPECT_EQ(p.GuestName.value_or("<null>"), c.expectGuestName);
    EXPECT_EQ(p.CountryCode.value_or("<null>"), c.expectCountry);
    EXPECT_EQ(p.Coin, c.expectCoin);
    EXPECT_EQ(p.Power_Swap, c.expectSwap);
    EXPECT_EQ(GameManager::instance->Leaderboard.Name, p.Name);
    EXPECT_EQ(GameManager::instance->Leaderboard.Country, p.CountryCode);
}

// A fresh guest name is "Guest" plus the first six characters of the device identifier:
// a1b2c3d4e5f6 gives Guesta1b2c3. The country is the locale's part after the underscore, ja_JP
// giving JP. A stored profile without "Coin" still has 40 coins, but one without swaps has 0, not
// the 3 of a first start.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoadProfileTest,
    ::testing::Values(
        ProfileCase{"FirstStart", nullptr, "de_DE", "Guesta1b2c3", "Guesta1b2c3", "DE", 40, 3},
        ProfileCase{"NoLocaleMeansUS", nullptr, "none", "Guesta1b2c3", "Guesta1b2c3", "US", 40, 3},
        ProfileCase{"StoredGuestGetsItsNameAsGuestName", R"({"Name":"Guest777777","GuestName":""})", "de_DE",
                    "Guest777777", "Guest777777", "DE", 40, 0},
        ProfileCase{"AccountNameGetsAFreshGuestName", R"({"Name":"Maria Lopez","Coin":12})", "de_DE",
                    "Maria Lopez", "Guesta1b2c3", "DE", 12, 0},
        ProfileCase{"ChangedDeviceCountryReplacesTheStoredOne", R"({"Name":"Ana","CountryCode":"FR"})",
                    "ja_JP", "Ana", "Guesta1b2c3", "JP", 40, 0}),
    [](const auto& info) { return info.param.name; });

TEST_F(GameFixture, AProfileThatDoesNotParseIsKeptAsideAndAFirstRunProfileBuilt) {
    bv::LogCaptureFixture log;
    bv::PreferenceStore::Open(dir / "prefs.json");
    Prefs().SetString("Player", "{\"Coin\": 900,");
    Prefs().Flush();
    StartGame();
    ASSERT_NE(GameManager::instance, nullptr);
    EXPECT_EQ(GameManager::instance->Player.Coin, 40);
    EXPECT_TRUE(log.capture.Contains("Stored profile could not be read"));
    int kept = 0;
    for (auto& entry : std::filesystem::directory_iterator(dir.Path()))
        if (entry.path().filename().string().starts_with("Player.corrupt-")) {
            ++kept;
            std::ifstream in(entry.path());
            std::string text((std::istreambuf_iterator<char>(in)), {});
            EXPECT_EQ(text, "{\"Coin\": 900,");
        }
    EXPECT_EQ(kept, 1);
}

TEST_F(GameFixture, APreferenceFileThatDoesNotParseLeavesAFreshStoreAndANewProfile) {
    bv::LogCaptureFixture log;
    {
        // The inner block closes the stream, so the text is on disk before StartGame reads it.
        std::ofstream out(dir / "prefs.json");
        out << "{\"Player\": {\"string\": \"{\\\"Coin\\\":5}\"}, oops";
    }
    StartGame();
    ASSERT_NE(GameManager::instance, nullptr);
    EXPECT_EQ(GameManager::instance->Player.Coin, 40);
    // The new profile exists in memory but is not stored until something saves it.
    EXPECT_FALSE(Prefs().HasKey("Player"));
    EXPECT_TRUE(log.capture.Contains("could not be read"));
    // The check for the unreadable file comes after a save, so its copy has to outlast the writing
    // of a new store.
    GameManager::instance->SavePlayer();
    bool keptAside = false;
    for (auto& entry : std::filesystem::directory_iterator(dir.Path()))
        keptAside |= entry.path().filename().string().starts_with("prefs.json.corrupt-");
    EXPECT_TRUE(keptAside);
}

TEST_F(GameFixture, SavePlayerStoresAndFlushesTheProfile) {
    bv::LogCaptureFixture log;
    StartGame();
    auto* gm = GameManager::instance;
    gm->Player.Coin = 77;
    gm->Player.XP = 5;
    gm->SavePlayer();
    EXPECT_EQ(gm->Leaderboard.XP, 5);
    EXPECT_TRUE(log.capture.Contains("\"Coin\":77"));
    // A fresh read of the file sees it.
    bv::PreferenceStore reread(dir / "prefs.json");
    // Reading through a second store object proves that the save reached the disk and not just the
    // current store.
    auto stored = bv::FromJsonText<Player>(reread.GetString("Player"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->Coin, 77);
}

TEST(DateTimeTest, UnixTimestampsTruncateTowardZero) {
    using namespace std::chrono;
    EXPECT_EQ(DateTimeToUnixTimestamp(DateTime{}), 0);
    EXPECT_EQ(DateTimeToUnixTimestamp(DateTime(microseconds(1'999'999))), 1);
    // -1.5 s becomes -1; rounding down would give -2.
    EXPECT_EQ(DateTimeToUnixTimestamp(DateTime(microseconds(-1'500'000))), -1);
    EXPECT_EQ(DateTimeToUnixTimestamp(UnixTimeStampToDateTime(1'700'000'000)), 1'700'000'000);
}

}  // namespace

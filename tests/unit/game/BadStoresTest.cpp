// Damaged stores of a player whose profile holds XP 99 and Coin 555: whatever the damage, what can
// be read survives, what cannot is kept aside, the player hears of it once, and the game starts.
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/JsonRecord.h"
#include "engine/LogCaptureFixture.h"
#include "engine/StorageHealth.h"
#include "engine/UiComponents.h"
#include "game/core/GameManager.h"
#include "game/core/StorageNotice.h"
#include "tests/unit/game/GameFixture.h"

namespace {

const std::string kProfile =
    R"({"XP":99,"Coin":555,"Diamond":7,"Name":"Ana","GuestName":"Guesta1b2c3","NoAds":0})";

// A preference file written as the store writes one, the entries given as JSON text.
std::string PrefsFile(const std::string& profileEntry, const std::string& extraEntries) {
    return "{\"Life\": {\"int\": 7}, \"Player\": " + profileEntry + extraEntries + "}";
}

std::string StringEntry(const std::string& text) {
    return "{\"string\": " + bv::Json(text).dump() + "}";
}

struct BadStore {
    const char* name;
    std::string file;    // prefs.json as it is on the disk
    const char* damage;  // what the log says
    bool profileSurvives;
    int diamond;       // the diamonds read (7 stored; 3 is the first-run value)
    int life;          // the lives read (7 stored; 10 for a fresh start)
    const char* told;  // in the message to the player
};

class BadStoresTest : public GameFixture, public ::testing::WithParamInterface<BadStore> {};

TEST_P(BadStoresTest, WhatCanBeReadSurvivesAndThePlayerIsToldOnce) {
    const BadStore& c = GetParam();
    {
        std::ofstream out(dir / "prefs.json", std::ios::binary);
        out << c.file;
    }
    bv::LogCaptureFixture log;
    StartGame();
    Frames(2);
    ASSERT_NE(GameManager::instance, nullptr);
    const Player& p = GameManager::instance->Player;
    EXPECT_EQ(p.XP, c.profileSurvives ? 99 : 0);
    EXPECT_EQ(p.Coin, c.profileSurvives ? 555 : 40);
    EXPECT_EQ(p.Diamond, c.diamond);
    EXPECT_EQ(Prefs().GetInt("Life"), c.life);
    EXPECT_TRUE(log.capture.Contains(c.damage)) << c.damage;

    // Something kept aside holds the damaged text, and the log names it.
    bool kept = false;
    for (auto& entry : std::filesystem::directory_iterator(dir.Path())) {
        std::string name = entry.path().filename().string();
        if (name.find(".corrupt-") != std::string::npos) {
            kept = true;
            EXPECT_TRUE(log.capture.Contains("kept as " + entry.path().string())) << name;
        }
    }
    EXPECT_TRUE(kept);

    ASSERT_NE(StorageNotice::instance, nullptr);
    bv::Node* dialog = StorageNotice::instance->Dialog();
    ASSERT_NE(dialog, nullptr);
    auto* text = engine->Find("StorageNoticeTxt")->Get<bv::Text>();
    EXPECT_NE(text->text.find(c.told), std::string::npos) << text->text;
    StorageNotice::instance->OnClose();
    Frames(2);
    EXPECT_EQ(StorageNotice::instance->Dialog(), nullptr);

    // Saved again, the profile reads back clean: the next start has nothing to tell.
    GameManager::instance->SavePlayer();
    engine.reset();
    bv::StorageHealth::Reset();
    StartGame();
    Frames(2);
    EXPECT_EQ(GameManager::instance->Player.XP, c.profileSurvives ? 99 : 0);
    EXPECT_EQ(StorageNotice::instance->Dialog(), nullptr);
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
    text.replace(text.find(from), from.size(), to);
    return text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadStoresTest,
    ::testing::Values(
        BadStore{"PrefsEntryOfTheWrongType", PrefsFile(StringEntry(kProfile), R"(, "Sound": {"int": 0.5})"),
                 "entries \"Sound\" could not be read", true, 7, 7, "the stored setting \"Sound\""},
        BadStore{"PrefsIntOutOfRange", Replace(PrefsFile(StringEntry(kProfile), ""), "7}", "3000000000}"),
                 "entries \"Life\" could not be read", true, 7, 10, "the stored setting \"Life\""},
        BadStore{"PrefsFloatBeyondRange", PrefsFile(StringEntry(kProfile), R"(, "Music": {"float": 1e39})"),
                 "entries \"Music\" could not be read", true, 7, 7, "the stored setting \"Music\""},
        BadStore{"ProfileMemberMistyped", PrefsFile(StringEntry(Replace(kProfile, "7", "\"seven\"")), ""),
                 "Stored profile members could not be read (Diamond: expected a whole number", true, 3, 7,
                 "the profile member Diamond"},
        BadStore{"ProfileTextMemberAnObject",
                 PrefsFile(StringEntry(Replace(kProfile, "\"Ana\"", "{\"first\":\"Ana\"}")), ""),
                 "Stored profile members could not be read (Name: expected a string", true, 7, 7,
                 "the profile member Name"},
        BadStore{"ProfileNotJson", PrefsFile(StringEntry("{\"XP\":99,\"Coin\":"), ""),
                 "Stored profile could not be read", false, 3, 7, "the profile"},
        BadStore{"MissionsUnreadable",
                 PrefsFile(StringEntry(kProfile), R"(, "Mission": {"string": "{\"day\":\"today\"}"})"),
                 "Stored missions could not be read", true, 7, 7, "the day's missions"},
        BadStore{
            "MissionsNestedTooDeep",
            PrefsFile(StringEntry(kProfile), R"(, "Mission": {"string": ")" + std::string(500, '[') + "\"}"),
            "Stored missions could not be read (nested deeper than 64 levels)", true, 7, 7,
            "the day's missions"},
        BadStore{"PrefsFileCutOff", PrefsFile(StringEntry(kProfile), "").substr(0, 40),
                 "could not be read; kept as", false, 3, 10, "the preference file"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GameFixture, AWholeNumberWrittenAsAFloatReadsAsThatNumber) {
    bv::PreferenceStore::Open(dir / "prefs.json");
    Prefs().SetString("Player", R"({"XP":99.0,"Coin":12.0})");
    Prefs().Flush();
    StartGame();
    EXPECT_EQ(GameManager::instance->Player.XP, 99);
    EXPECT_EQ(GameManager::instance->Player.Coin, 12);
    EXPECT_TRUE(bv::StorageHealth::TakeUnreadable().empty());
}

}  // namespace

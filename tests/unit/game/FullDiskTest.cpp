// A data folder on a small tmpfs filled to the last byte (a real ENOSPC, no injected fault): the
// session and every file survive, the player is told that progress cannot be saved, and progress
// made meanwhile reaches the disk once space returns. The test runs in a mount namespace of its
// own; where the system allows none it is skipped.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/StorageHealth.h"
#include "game/core/GameManager.h"
#include "game/core/StorageNotice.h"
#include "tests/unit/engine/SmallDisk.h"
#include "tests/unit/engine/TempDir.h"
#include "tests/unit/game/SignInFixture.h"

namespace {

bool Contains(const std::filesystem::path& file, const std::string& text) {
    return bv::test::ReadFile(file).find(text) != std::string::npos;
}

class FullDiskTest : public SignInFixture {
  protected:
    void SetUp() override {
        SignInFixture::SetUp();
        if (!bv::test::MountSmallDisk(dir.Path()))
            GTEST_SKIP() << "no mount namespace for a small tmpfs here";
    }
    void TearDown() override {
        SignInFixture::TearDown();
        bv::test::UnmountSmallDisk(dir.Path());
    }
    std::vector<std::string> SetAside() {
        std::vector<std::string> names;
        for (auto& entry : std::filesystem::directory_iterator(dir.Path()))
            if (entry.path().filename().string().find("corrupt") != std::string::npos)
                names.push_back(entry.path().filename().string());
        return names;
    }
};

TEST_F(FullDiskTest, TheSessionAndEveryFileSurviveThePlayerIsToldAndProgressIsSavedWhenSpaceReturns) {
    StartSettled();
    ASSERT_TRUE(Tap("GuestBtn"));
    Settle();
    std::string guest = GameManager::instance->PlayerId;
    ASSERT_FALSE(guest.empty());
    GameManager::instance->Player.XP = 99;
    GameManager::instance->Player.Coin = 555;
    GameManager::instance->SavePlayer();

    ASSERT_TRUE(bv::test::FillDisk(dir / "filler"));
    bv::LogCapture log;
    Restart();
    Frames(2);
    // Nothing was taken for damage: the same guest, the same profile, nothing set aside.
    EXPECT_EQ(GameManager::instance->PlayerId, guest);
    EXPECT_EQ(GameManager::instance->auth, Auth::Guest);
    EXPECT_EQ(GameManager::instance->Player.XP, 99);
    EXPECT_EQ(GameManager::instance->Player.Coin, 555);
    EXPECT_TRUE(SetAside().empty());
    EXPECT_FALSE(log.Contains("kept as"));

    // Progress made on the full disk cannot be saved: the file keeps the last save, the player hears why.
    GameManager::instance->Player.Coin = 600;
    GameManager::instance->SavePlayer();
    Frames(2);
    EXPECT_TRUE(log.Contains("No space left on device"));
    EXPECT_TRUE(bv::StorageHealth::SavingBlocked());
    EXPECT_TRUE(Contains(dir / "prefs.json", "\\\"Coin\\\":555"));
    ASSERT_NE(StorageNotice::instance->Dialog(), nullptr);
    auto* text = engine->Find("StorageNoticeTxt")->Get<bv::Text>();
    EXPECT_NE(text->text.find("cannot be saved"), std::string::npos) << text->text;
    ASSERT_TRUE(Tap("StorageNoticeOk"));
    Frames(2);
    EXPECT_EQ(StorageNotice::instance->Dialog(), nullptr);

    // Space returns: the next retry writes what is in memory, and nothing more is said.
    std::filesystem::remove(dir / "filler");
    ASSERT_TRUE(StepUntil([&] { return Contains(dir / "prefs.json", "\\\"Coin\\\":600"); }));
    EXPECT_TRUE(StepUntil([] { return !bv::StorageHealth::SavingBlocked(); }));
    EXPECT_EQ(StorageNotice::instance->Dialog(), nullptr);

    Restart();
    EXPECT_EQ(GameManager::instance->PlayerId, guest);
    EXPECT_EQ(GameManager::instance->Player.Coin, 600);
    EXPECT_EQ(GameManager::instance->Player.XP, 99);
    EXPECT_TRUE(SetAside().empty());
}

}  // namespace

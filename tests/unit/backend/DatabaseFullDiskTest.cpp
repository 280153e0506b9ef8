// A database file on a small tmpfs filled to the last byte (a real ENOSPC, no injected fault):
// the writes the disk refuses complete with the error and report saving blocked, stay in memory,
// and reach the file by themselves once space returns. Skipped where no mount namespace is allowed.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>

#include "backend/database/Database.h"
#include "engine/Log.h"
#include "engine/StorageHealth.h"
#include "tests/unit/engine/SmallDisk.h"
#include "tests/unit/engine/TempDir.h"

namespace bv::backend {
namespace {

using namespace std::chrono_literals;

Status SetAndWait(Database& db, const std::string& path, const std::string& json) {
    std::promise<Status> done;
    Status accepted = db.Set(path, json, [&](const Status& s) { done.set_value(s); });
    return accepted.ok ? done.get_future().get() : accepted;
}

std::string Json(const Database& db, const std::string& path) {
    ReadResult read = db.Get(path);
    return read.snapshot.exists ? read.snapshot.json : "(none)";
}

class DatabaseFullDiskTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!test::MountSmallDisk(dir.Path()))
            GTEST_SKIP() << "no mount namespace for a small tmpfs here";
        StorageHealth::Reset();
    }
    void TearDown() override {
        StorageHealth::Reset();
        test::UnmountSmallDisk(dir.Path());
    }
    test::TempDir dir;
};

TEST_F(DatabaseFullDiskTest, RefusedWritesAreKeptInOrderAndReachTheFileOnceSpaceReturns) {
    const std::string file = (dir / "db-game.sqlite").string();
    std::string held;
    {
        std::string error;
        auto db = Database::OpenFile(file, &error, 50ms);
        ASSERT_TRUE(db) << error;
        ASSERT_TRUE(SetAndWait(*db, "players/u1", R"({"Coin":555,"XP":99})").ok);
        ASSERT_TRUE(SetAndWait(*db, "gone", R"({"a":1})").ok);
        ASSERT_TRUE(SetAndWait(*db, "deep/x", "1").ok);
        ASSERT_TRUE(test::FillDisk(dir / "filler"));

        LogCapture log;
        // Replacing a member and then its parent, a leaf that becomes an object, an object that
        // becomes a leaf and then another leaf, a removal and a value larger than any page the
        // file has: each is refused while the disk is full.
        const std::pair<std::string, std::string> writes[] = {
            {"players/u1/Coin", "600"},
            {"players/u1", R"({"Coin":600,"Name":"Ana","XP":120})"},
            {"scores", "5"},
            {"scores/a", "1"},
            {"scores/a", "2"},
            {"deep", "4"},
            {"deep", "5"},
            {"gone", "null"},
            {"big", "\"" + std::string(10000, 'x') + "\""},
        };
        for (const auto& [path, json] : writes) {
            Status status = SetAndWait(*db, path, json);
            EXPECT_FALSE(status.ok) << path;
            EXPECT_NE(status.message.find("full"), std::string::npos) << status.message;
        }
        EXPECT_TRUE(StorageHealth::SavingBlocked());
        const auto lines = log.Lines();
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [](const std::string& line) {
                                    return line.find("kept to be written again") != std::string::npos;
                                }),
                  1);
        held = Json(*db, "");

        // Space returns and nothing more is written: the store's own retry saves what it kept.
        std::filesystem::remove(dir / "filler");
        auto end = std::chrono::steady_clock::now() + 20s;
        while (StorageHealth::SavingBlocked() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(10ms);
        EXPECT_FALSE(StorageHealth::SavingBlocked());
        EXPECT_TRUE(log.Contains("writes the disk refused are saved"));
        EXPECT_FALSE(log.Contains("lost"));
    }
    std::string error;
    auto reopened = Database::OpenFile(file, &error);
    ASSERT_TRUE(reopened) << error;
    EXPECT_EQ(Json(*reopened, ""), held);
    EXPECT_EQ(Json(*reopened, "players/u1"), R"({"Coin":600,"Name":"Ana","XP":120})");
    EXPECT_EQ(Json(*reopened, "scores"), R"({"a":2})");
    EXPECT_EQ(Json(*reopened, "deep"), "5");
    EXPECT_EQ(Json(*reopened, "gone"), "(none)");
    EXPECT_EQ(Json(*reopened, "big").size(), 10002u);
}

}  // namespace
}  // namespace bv::backend

#include "engine/Paths.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

#include "engine/Log.h"
#include "tests/unit/engine/TempDir.h"

namespace bv {
namespace {

using test::ReadFile;

// Restores the environment variables a test changes.
class SavedEnv {
  public:
    explicit SavedEnv(const char* name) : name_(name) {
        if (const char* v = std::getenv(name))
            value_ = v;
    }
    ~SavedEnv() {
        if (value_) {
            ::setenv(name_, value_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

  private:
    const char* name_;
    std::optional<std::string> value_;
};

class PathsTest : public ::testing::Test {
  protected:
    void TearDown() override { Paths::SetDataDir({}); }
    SavedEnv home_{"HOME"};
    SavedEnv xdg_{"XDG_DATA_HOME"};
    test::TempDir dir_;
};

TEST_F(PathsTest, DataDirFollowsXdgThenHomeAndIsCreated) {
    ::setenv("XDG_DATA_HOME", (dir_ / "xdg").c_str(), 1);
    EXPECT_EQ(Paths::DataDir(), dir_ / "xdg" / "brainvoy");
    EXPECT_TRUE(std::filesystem::is_directory(dir_ / "xdg" / "brainvoy"));

    // A relative XDG_DATA_HOME is not valid and falls back to HOME.
    ::setenv("XDG_DATA_HOME", "relative/dir", 1);
    ::setenv("HOME", (dir_ / "home").c_str(), 1);
    EXPECT_EQ(Paths::DataDir(), dir_ / "home" / ".local" / "share" / "brainvoy");
    ::unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(Paths::DataDir(), dir_ / "home" / ".local" / "share" / "brainvoy");
    EXPECT_TRUE(std::filesystem::is_directory(dir_ / "home" / ".local" / "share" / "brainvoy"));
}

TEST_F(PathsTest, SetDataDirOverridesTheEnvironmentUntilCleared) {
    ::setenv("XDG_DATA_HOME", (dir_ / "xdg").c_str(), 1);
    Paths::SetDataDir(dir_ / "given" / "nested");
    EXPECT_EQ(Paths::DataDir(), dir_ / "given" / "nested");
    EXPECT_TRUE(std::filesystem::is_directory(dir_ / "given" / "nested"));
    Paths::SetDataDir({});
    EXPECT_EQ(Paths::DataDir(), dir_ / "xdg" / "brainvoy");
}

TEST_F(PathsTest, WriteFileAtomicallyReplacesTheFileAndLeavesNoTemporary) {
    auto file = dir_ / "prefs.json";
    ASSERT_TRUE(Paths::WriteFileAtomically(file, "first"));
    ASSERT_TRUE(Paths::WriteFileAtomically(file, "second"));
    EXPECT_EQ(ReadFile(file), "second");
    int entries = 0;
    for ([[maybe_unused]] auto& entry : std::filesystem::directory_iterator(dir_.Path()))
        ++entries;
    EXPECT_EQ(entries, 1);
}

TEST_F(PathsTest, WriteFileAtomicallyFailsCleanlyWhenTheFolderIsMissing) {
    LogCapture log;
    EXPECT_FALSE(Paths::WriteFileAtomically(dir_ / "missing" / "prefs.json", "x"));
    EXPECT_TRUE(log.Contains("Could not write"));
}

TEST_F(PathsTest, WriteFileAtomicallyRemovesItsTemporaryWhenTheRenameFails) {
    // A folder in the target's place makes the final rename fail after the data was written.
    auto target = dir_ / "prefs.json";
    std::filesystem::create_directories(target / "inside");
    LogCapture log;
    EXPECT_FALSE(Paths::WriteFileAtomically(target, "new"));
    EXPECT_TRUE(log.Contains("Could not write"));
    EXPECT_TRUE(std::filesystem::is_directory(target / "inside"));
    int entries = 0;
    for ([[maybe_unused]] auto& entry : std::filesystem::directory_iterator(dir_.Path()))
        ++entries;
    EXPECT_EQ(entries, 1);
}

TEST_F(PathsTest, KeepAsideNeverOverwritesAnEarlierCopy) {
    auto file = dir_ / "prefs.json";
    std::ofstream(file) << "one";
    auto first = Paths::KeepAside(file);
    std::ofstream(file) << "two";
    auto second = Paths::KeepAside(file);
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    EXPECT_NE(first, second);
    EXPECT_EQ(first.string().rfind(file.string() + ".corrupt-", 0), 0u);
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(ReadFile(first), "one");
    EXPECT_EQ(ReadFile(second), "two");
}

TEST_F(PathsTest, KeepAsideOfAMissingFileReportsFailure) {
    LogCapture log;
    EXPECT_TRUE(Paths::KeepAside(dir_ / "absent").empty());
    EXPECT_TRUE(log.Contains("Could not move"));
}

TEST_F(PathsTest, KeepCopyAsideLeavesTheFileAndNeverOverwritesAnEarlierCopy) {
    auto file = dir_ / "prefs.json";
    std::ofstream(file) << "current";
    auto first = Paths::KeepCopyAside(file, "one");
    auto second = Paths::KeepCopyAside(file, "two");
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    EXPECT_NE(first, second);
    EXPECT_EQ(ReadFile(file), "current");
    EXPECT_EQ(ReadFile(first), "one");
    EXPECT_EQ(ReadFile(second), "two");
    EXPECT_EQ(std::filesystem::status(first).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(PathsTest, TheDataFolderAndEveryWrittenFileAreTheOwnersAlone) {
    namespace fs = std::filesystem;
    Paths::SetDataDir(dir_ / "data");
    fs::create_directories(dir_ / "data");
    fs::permissions(dir_ / "data", fs::perms::all);  // as an earlier version left it
    auto data = Paths::DataDir();
    EXPECT_EQ(fs::status(data).permissions(), fs::perms::owner_all);
    ASSERT_TRUE(Paths::WriteFileAtomically(data / "session", "secret"));
    EXPECT_EQ(fs::status(data / "session").permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(PathsTest, AWriteNeverFollowsALinkPlantedUnderItsTemporaryName) {
    // Temporary names are unique per write, and one that exists (here a planted link) is never
    // written through: the write takes the next name or fails, the link's target stays untouched.
    auto target = dir_ / "elsewhere";
    std::ofstream(target) << "untouched";
    for (int n = 0; n < 4; ++n)
        std::filesystem::create_symlink(
            target, dir_ / (".prefs.json.tmp-" + std::to_string(::getpid()) + "-" + std::to_string(n)));
    Paths::WriteFileAtomically(dir_ / "prefs.json", "new");
    EXPECT_EQ(ReadFile(target), "untouched");
}

TEST_F(PathsTest, LeftoversOfInterruptedWritesAreRemovedAndNothingElse) {
    const char* const kLeftovers[] = {".prefs.json.tmp-123-0", ".session.tmp-9-4", ".prefs.json.aside-77",
                                      "session.tmp"};
    const char* const kKept[] = {"prefs.json", "session", "db-game.sqlite", "prefs.json.corrupt-1700000000",
                                 "notes.tmpl"};
    for (const char* name : kLeftovers)
        std::ofstream(dir_ / name) << "x";
    for (const char* name : kKept)
        std::ofstream(dir_ / name) << "x";
    Paths::RemoveWriteLeftovers(dir_.Path());
    for (const char* name : kLeftovers)
        EXPECT_FALSE(std::filesystem::exists(dir_ / name)) << name;
    for (const char* name : kKept)
        EXPECT_TRUE(std::filesystem::exists(dir_ / name)) << name;
}

}  // namespace
}  // namespace bv

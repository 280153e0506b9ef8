// A data folder's file moved into the shared store is set aside with its journal files, and a
// later move never replaces an earlier backup.
#include "backend/common/MovedFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "tests/unit/engine/TempDir.h"

namespace bv::backend {
namespace {

// Every file of the folder by name, with its contents.
std::map<std::string, std::string> Files(const std::filesystem::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::ifstream in(entry.path());
        files[entry.path().filename().string()] = std::string(std::istreambuf_iterator<char>(in), {});
    }
    return files;
}

TEST(MovedFileTest, TheFileAndItsJournalAreSetAsideAndNoBackupIsReplaced) {
    test::TempDir dir;
    const std::string file = (dir / "identity.sqlite").string();
    std::string error;
    EXPECT_TRUE(SetAsideMovedFile(file, &error)) << "a file already gone is fine";

    std::ofstream(file) << "first";
    std::ofstream(file + "-wal") << "first journal";
    ASSERT_TRUE(SetAsideMovedFile(file, &error)) << error;
    std::ofstream(file) << "second";
    ASSERT_TRUE(SetAsideMovedFile(file, &error)) << error;

    auto files = Files(dir.Path());
    EXPECT_FALSE(files.count("identity.sqlite"));
    EXPECT_FALSE(files.count("identity.sqlite-wal"));
    std::map<std::string, int> contents;
    for (const auto& [name, text] : files) {
        EXPECT_EQ(name.rfind("identity.sqlite.moved-", 0), 0u) << name;
        ++contents[text];
    }
    EXPECT_EQ(contents, (std::map<std::string, int>{{"first", 1}, {"first journal", 1}, {"second", 1}}));
}

}  // namespace
}  // namespace bv::backend

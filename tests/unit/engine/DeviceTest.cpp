/*
 * Checks how the device's locale and its persistent identifier are found. The locale comes from an
 * override or else from the environment, and the identifier from an override or else from the
 * device-id file in the data folder, which is created when needed. Overrides, environment and data
 * folder are state of the whole process, so the fixture clears the variables and sets a fresh
 * folder before a test, and removes the overrides afterwards.
 */
#include "engine/Device.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>

#include "engine/Log.h"
#include "engine/Paths.h"
#include "tests/unit/engine/TempDir.h"

namespace bv {
namespace {

using test::ReadFile;

class DeviceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The machine running the tests may have these set, and a leftover value would decide the
        // result in place of the one under test.
        for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
            ::unsetenv(name);
        Paths::SetDataDir(dir_.Path());
    }
    void TearDown() override {
        // An empty string clears an override; without this it would carry over into the next test
        // of the same process.
        Device::SetLocale("");
        Device::SetUniqueIdentifier("");
        Paths::SetDataDir({});
    }
    test::TempDir dir_;
};

TEST_F(DeviceTest, ParseLocaleReadsTheEnvironmentForm) {
    struct Case {
        const char* text;
        std::optional<Locale> expected;
    };
    // The encoding after the dot and the modifier after the @ are dropped, and a hyphen counts as
    // an underscore. A region may be two letters or three digits, as in es_419, or be absent, as
    // in ja; a separator with nothing after it is refused. C and POSIX name no language, so they
    // give no locale.
    const Case kCases[] = {
        {"en_US.UTF-8", Locale{"en", "US"}},
        {"fr_FR", Locale{"fr", "FR"}},
        {"fr-FR", Locale{"fr", "FR"}},
        {"de_DE@euro", Locale{"de", "DE"}},
        {"sr_RS.UTF-8@latin", Locale{"sr", "RS"}},
        {"es_419", Locale{"es", "419"}},
        {"ja", Locale{"ja", ""}},
        {"C", std::nullopt},
        {"C.UTF-8", std::nullopt},
        {"POSIX", std::nullopt},
        {"", std::nullopt},
        {"en_", std::nullopt},
        {"e_US", std::nullopt},
        {"en_USA", std::nullopt},
        {"12_US", std::nullopt},
        {"en US", std::nullopt},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Device::ParseLocale(c.text), c.expected);
    }
}

TEST_F(DeviceTest, LocaleComesFromLcAllThenLcMessagesThenLang) {
    EXPECT_EQ(Device::Locale(), std::nullopt);
    ::setenv("LANG", "en_US.UTF-8", 1);
    EXPECT_EQ(Device::Locale(), (Locale{"en", "US"}));
    ::setenv("LC_MESSAGES", "de_DE.UTF-8", 1);
    EXPECT_EQ(Device::Locale(), (Locale{"de", "DE"}));
    ::setenv("LC_ALL", "", 1);  // set but empty: skipped
    EXPECT_EQ(Device::Locale(), (Locale{"de", "DE"}));
    ::setenv("LC_ALL", "C", 1);  // the first non-empty one decides, even when it is no locale
    EXPECT_EQ(Device::Locale(), std::nullopt);
}

TEST_F(DeviceTest, LocaleOverrideWinsUntilCleared) {
    ::setenv("LANG", "en_US.UTF-8", 1);
    EXPECT_TRUE(Device::SetLocale("fr-FR"));
    EXPECT_EQ(Device::Locale(), (Locale{"fr", "FR"}));
    // "none" is an override too: it reports no locale although LANG is set, unlike the empty
    // string, which returns to the environment.
    EXPECT_TRUE(Device::SetLocale("none"));
    EXPECT_EQ(Device::Locale(), std::nullopt);
    // Refused text leaves the override as it was, so the locale is still none and not the one from
    // LANG.
    EXPECT_FALSE(Device::SetLocale("not a locale"));
    EXPECT_EQ(Device::Locale(), std::nullopt);
    EXPECT_TRUE(Device::SetLocale(""));
    EXPECT_EQ(Device::Locale(), (Locale{"en", "US"}));
}

TEST_F(DeviceTest, IdentifierIsGeneratedOnceAndKeptInTheDataFolder) {
    std::string id = Device::UniqueIdentifier();
    // 32 lowercase hex digits, stored with a line break at the end that is not part of the
    // identifier.
    ASSERT_EQ(id.size(), 32u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(ReadFile(dir_ / "device-id"), id + "\n");
    EXPECT_EQ(Device::UniqueIdentifier(), id);

    // Another data folder is another device; coming back reads the stored identifier again.
    test::TempDir other;
    Paths::SetDataDir(other.Path());
    std::string otherId = Device::UniqueIdentifier();
    EXPECT_NE(otherId, id);
    Paths::SetDataDir(dir_.Path());
    EXPECT_EQ(Device::UniqueIdentifier(), id);
}

TEST_F(DeviceTest, StoredIdentifierIsReadAsWritten) {
    // An identifier already in the file need not have the generated form; mixed case and a hyphen
    // are kept.
    std::ofstream(dir_ / "device-id") << "Handset-42\n";
    EXPECT_EQ(Device::UniqueIdentifier(), "Handset-42");
}

TEST_F(DeviceTest, UnusableIdentifierFileIsKeptAsideAndReplaced) {
    // One file is empty, one too short, one has spaces and one has path separators.
    for (const char* bad : {"", "abc", "has space in it", "../../etc"}) {
        SCOPED_TRACE(bad);
        test::TempDir dir;
        // Each round gets its own folder, so the copies set aside are counted for one bad file at
        // a time.
        Paths::SetDataDir(dir.Path());
        std::ofstream(dir / "device-id") << bad;
        LogCapture log;
        std::string id = Device::UniqueIdentifier();
        EXPECT_EQ(id.size(), 32u);
        EXPECT_TRUE(
            log.Contains("Device identifier file " + (dir / "device-id").string() + " holds no identifier"));
        EXPECT_EQ(ReadFile(dir / "device-id"), id + "\n");
        int asideCopies = 0;
        for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
            if (entry.path().filename().string().rfind("device-id.corrupt-", 0) == 0) {
                ++asideCopies;
                // The old contents must survive unchanged in the copy, under a name starting with
                // device-id.corrupt-.
                EXPECT_EQ(ReadFile(entry.path()), bad);
            }
        EXPECT_EQ(asideCopies, 1);
    }
}

TEST_F(DeviceTest, IdentifierOverrideNeedsSixSafeCharacters) {
    EXPECT_TRUE(Device::SetUniqueIdentifier("test-device-1"));
    EXPECT_EQ(Device::UniqueIdentifier(), "test-device-1");
    // "short" has five characters, one too few. A refused value leaves the earlier override in
    // force.
    EXPECT_FALSE(Device::SetUniqueIdentifier("short"));
    EXPECT_FALSE(Device::SetUniqueIdentifier("with/slash"));
    EXPECT_EQ(Device::UniqueIdentifier(), "test-device-1");
    // While an override is set, no identifier is generated and nothing is written to the data
    // folder. Clearing it brings back the generated 32-digit form.
    EXPECT_FALSE(std::filesystem::exists(dir_ / "device-id"));
    EXPECT_TRUE(Device::SetUniqueIdentifier(""));
    EXPECT_EQ(Device::UniqueIdentifier().size(), 32u);
}

}  // namespace
}  // namespace bv

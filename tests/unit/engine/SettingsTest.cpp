/*
 * Checks how settings are built up in layers: built-in defaults, then the shipped
 * content/settings.json, then named JSON files, then key=value assignments, each overriding the
 * one before. Tests write their files under a temporary resource root and read the outcome through
 * Get, Find and Dump. Settings and the resource root are global, so both are put back after each
 * test. Faults in the shipped file are logged and passed over, while a fault in a named file or an
 * assignment makes loading return false with a message.
 */
#include "engine/Settings.h"

#include <gtest/gtest.h>

#include <fstream>

#include "engine/Log.h"
#include "engine/Resources.h"
#include "tests/unit/engine/TempDir.h"

namespace bv {
namespace {

namespace fs = std::filesystem;

// Settings of the other types, declared here only; their keys start with "test.".
Setting<int> testCount{"test.count", 3};
// Defining the object is enough to make its key known: Load, Find and Dump all see it.
Setting<bool> testFlag{"test.flag", false};
Setting<double> testRatio{"test.ratio", 0.5};

void WriteFile(const fs::path& path, const std::string& contents) {
    fs::create_directories(path.parent_path());
    // The stream is a temporary, so the file is flushed and closed by the end of this statement,
    // before a test loads it.
    std::ofstream(path, std::ios::binary) << contents;
}

class SettingsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(dir_ / "root/assets");
        Resources::SetRoot(dir_ / "root");
    }
    void TearDown() override {
        // Runs before dir_ is destroyed, so the global root never points at a removed folder.
        Resources::SetRoot({});
        Settings::ResetToDefaults();
    }
    // A second call in the same test replaces the earlier text, because opening the stream
    // truncates the file.
    void Ship(const std::string& text) { WriteFile(dir_ / "root/content/settings.json", text); }

    test::TempDir dir_;
    std::string error_;
};

TEST_F(SettingsTest, ShippedFileHoldsEverySettingAtItsDefault) {
    // Leaves the temporary root for the source tree, so that the real shipped file is compared.
    Resources::SetRoot(BRAINVOY_SOURCE_DIR);
    auto text = Resources::LoadText("settings");
    ASSERT_TRUE(text.has_value());
    Json shipped = Json::parse(*text);
    Settings::ResetToDefaults();
    Json defaults = Settings::Dump();
    for (const auto& [key, value] : defaults.items()) {
        // With position 0, rfind can match only at the start, which makes this a prefix test. The
        // "test." settings exist only in this program, so the shipped file has no entry for them.
        if (key.rfind("test.", 0) == 0)
            continue;
        SCOPED_TRACE(key);
        ASSERT_TRUE(shipped.contains(key));
        EXPECT_EQ(shipped[key], value);
    }
    // The other direction: a key in the file that no setting answers to, such as one left after a
    // rename, fails here.
    for (const auto& [key, value] : shipped.items())
        EXPECT_NE(Settings::Find(key), nullptr) << key;

    LogCapture log;
    ASSERT_TRUE(Settings::Load({}, {}, error_)) << error_;
    EXPECT_EQ(Settings::Dump(), defaults);
    EXPECT_TRUE(log.Lines().empty());
    EXPECT_EQ(Settings::GameDatabaseUrl.Get(), "embedded://game");
    EXPECT_EQ(Settings::TimeServers.Get().size(), 4u);
    EXPECT_EQ(Settings::ServerUrl.Get(), "");
}

TEST_F(SettingsTest, LayersApplyShippedThenFilesThenAssignments) {
    // server.url goes from shipped:1 to a:2 to b:3, and test.count from 4 to 9 through the
    // assignment. push.app_id is in no later layer, so the shipped value stands.
    Ship(R"({"server.url": "shipped:1", "push.app_id": "shipped-push", "test.count": 4})");
    WriteFile(dir_ / "a.json", R"({"server.url": "a:2", "time.servers": ["127.0.0.1:9123"]})");
    WriteFile(dir_ / "b.json", R"({"server.url": "b:3", "test.flag": true})");
    ASSERT_TRUE(Settings::Load({dir_ / "a.json", dir_ / "b.json"},
                               {"test.count=9", "social.graph_host=http://x/?a=b"}, error_))
        << error_;
    EXPECT_EQ(Settings::ServerUrl.Get(), "b:3");
    EXPECT_EQ(Settings::PushAppId.Get(), "shipped-push");
    // A list is replaced whole, not added to: one entry remains in place of the four defaults.
    EXPECT_EQ(Settings::TimeServers.Get(), (std::vector<std::string>{"127.0.0.1:9123"}));
    EXPECT_TRUE(testFlag.Get());
    EXPECT_EQ(testCount.Get(), 9);
    // Only the first equals sign splits an assignment; the one inside the value stays.
    EXPECT_EQ(Settings::SocialGraphHost.Get(), "http://x/?a=b");
    // Untouched settings keep their defaults.
    EXPECT_EQ(Settings::OAuthWebClientId.Get(), Settings::OAuthWebClientId.Default());

    // Loading again starts from the defaults.
    Ship("{}");
    ASSERT_TRUE(Settings::Load({}, {}, error_));
    EXPECT_EQ(Settings::ServerUrl.Get(), "");
    EXPECT_EQ(testCount.Get(), 3);
}

TEST_F(SettingsTest, ShippedFileFaultsAreLoggedAndDefaultsKept) {
    // Each key is judged by itself, so the wrong type and the unknown name don't cost the valid
    // push.app_id its value.
    Ship(R"({"server.url": 5, "no.such.setting": "x", "push.app_id": "kept"})");
    LogCapture log;
    ASSERT_TRUE(Settings::Load({}, {}, error_)) << error_;
    EXPECT_EQ(Settings::ServerUrl.Get(), "");
    EXPECT_EQ(Settings::PushAppId.Get(), "kept");
    EXPECT_TRUE(
        log.Contains("content/settings.json: setting \"server.url\": expected a string, found number 5; "
                     "using the default"));
    EXPECT_TRUE(log.Contains("content/settings.json: unknown setting \"no.such.setting\"; ignored"));

    Ship("{ broken");
    LogCapture log2;
    ASSERT_TRUE(Settings::Load({}, {}, error_));
    EXPECT_TRUE(log2.Contains("content/settings.json is not JSON; using the defaults"));
    // The default again, not "kept": a shipped file that can't be parsed gives nothing, and values
    // from the previous load don't carry over.
    EXPECT_EQ(Settings::PushAppId.Get(), "brainvoy-push");
}

TEST_F(SettingsTest, BadSettingsFilesAreErrors) {
    Ship("{}");
    WriteFile(dir_ / "notjson.json", "server.url=x");
    WriteFile(dir_ / "array.json", "[]");
    // The misspelt key is deliberate; in a named file an unknown key is an error, not a logged
    // warning.
    WriteFile(dir_ / "unknown.json", R"({"sever.address": "typo"})");
    WriteFile(dir_ / "wrongtype.json", R"({"time.servers": "one"})");
    struct Case {
        std::string file;
        std::string error;
    };
    const Case kCases[] = {
        {"missing.json", "could not be opened"},
        {"notjson.json", "is not JSON"},
        {"array.json", "expected a JSON object of settings"},
        {"unknown.json", "unknown setting \"sever.address\""},
        {"wrongtype.json", "setting \"time.servers\": expected an array, found string"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.file);
        EXPECT_FALSE(Settings::Load({dir_ / c.file}, {}, error_));
        // error_ is shared by all the cases, so looking for this case's own path also catches a
        // message left over from the one before.
        EXPECT_NE(error_.find((dir_ / c.file).string()), std::string::npos) << error_;
        EXPECT_NE(error_.find(c.error), std::string::npos) << error_;
    }
}

TEST_F(SettingsTest, AssignmentsAreParsedPerType) {
    struct Case {
        const char* assignment;
        bool ok;
        const char* dumped;  // the setting's value afterwards, as JSON, or the error
    };
    // Lists are read in two ways: as a JSON array, which lets an item contain a comma, or split at
    // commas with the spaces around items trimmed. Numbers must use up the whole text and fit
    // their type, so 12abc, 99999999999 (beyond a 32-bit int) and 1e400 (beyond a double) are
    // refused. The \xff byte is not valid UTF-8, and the text expected for it stops just before
    // that byte.
    const Case kCases[] = {
        {"server.url=127.0.0.1:8080", true, "\"127.0.0.1:8080\""},
        {"server.url=", true, "\"\""},
        {"time.servers=a.test, b.test:123 ,c", true, R"(["a.test","b.test:123","c"])"},
        {"time.servers=[\"x,y\",\"z\"]", true, R"(["x,y","z"])"},
        {"time.servers=", true, "[]"},
        {"time.servers=[1]", false, "setting \"time.servers\" expects a JSON array of strings"},
        {"test.count=-12", true, "-12"},
        {"test.count=12abc", false, "setting \"test.count\" expects a whole number, not \"12abc\""},
        {"test.count=99999999999", false, "expects a whole number"},
        {"test.flag=true", true, "true"},
        {"test.flag=0", true, "false"},
        {"test.flag=yes", false, "setting \"test.flag\" expects true or false, not \"yes\""},
        {"test.ratio=0.25", true, "0.25"},
        {"test.ratio=fast", false, "expects a finite number"},
        {"test.ratio=nan", false, "setting \"test.ratio\" expects a finite number, not \"nan\""},
        {"test.ratio=-inf", false, "expects a finite number"},
        {"test.ratio=1e400", false, "expects a finite number"},
        {"window.renderer=software", true, "\"software\""},
        {"window.renderer=bo\xffgus", false, "takes one of \"auto\", \"hardware\", \"software\", not \"bo"},
        {"window.renderer=bogus", false,
         "setting \"window.renderer\" takes one of \"auto\", \"hardware\", \"software\", not \"bogus\""},
        {"nope=1", false, "unknown setting \"nope\""},
        {"no-equals-sign", false, "expected key=value, not \"no-equals-sign\""},
        {"=value", false, "expected key=value"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.assignment);
        // Every case starts from the defaults, so none depends on the order of the table.
        Settings::ResetToDefaults();
        Json before = Settings::Dump();
        std::string error;
        EXPECT_EQ(Settings::ApplyAssignment(c.assignment, error), c.ok);
        std::string_view text(c.assignment);
        std::string key(text.substr(0, text.find('=')));
        if (c.ok) {
            // Comparing the JSON text checks the type as well: test.flag=0 must give false, not 0,
            // and a string keeps its quotes.
            EXPECT_EQ(Settings::Find(key)->ToJson().dump(), c.dumped);
        } else {
            // A substring match, so a case may give only the telling part of the message.
            EXPECT_NE(error.find(c.dumped), std::string::npos) << error;
            EXPECT_EQ(Settings::Dump(), before);  // a refused value changes nothing
        }
    }
}

TEST_F(SettingsTest, AssignmentErrorStopsLoading) {
    Ship("{}");
    // Assignments are applied in order up to the first bad one. After a false return the earlier
    // ones remain in force: server.url is already "first", while push.app_id was never reached.
    EXPECT_FALSE(Settings::Load({}, {"server.url=first", "bogus=1", "push.app_id=never"}, error_));
    EXPECT_EQ(error_, "unknown setting \"bogus\"");
    EXPECT_EQ(Settings::ServerUrl.Get(), "first");
    EXPECT_EQ(Settings::PushAppId.Get(), "brainvoy-push");
}

TEST_F(SettingsTest, DumpListsEverySettingByKey) {
    Settings::ResetToDefaults();
    Json dump = Settings::Dump();
    std::vector<std::string> keys;
    for (const auto& [key, value] : dump.items())
        keys.push_back(key);
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    EXPECT_EQ(dump["auth.google_web_client_id"], "brainvoy-web-client");
    // The last of the four default servers.
    EXPECT_EQ(dump["time.servers"][3], "time.nist.gov");
    EXPECT_EQ(dump["test.ratio"], 0.5);
}

}  // namespace
}  // namespace bv

/*
 * Exercises a typed key-value store that holds its values in memory and exchanges them with one
 * JSON file. Constructing a store on a path loads the file and Flush writes it, so persistence is
 * checked by building a second store on the same path. The damage tests write the file by hand
 * first, then judge the load from several sides: the keys that came through, the copy set aside in
 * the same directory and the captured log.
 */
#include "engine/PreferenceStore.h"

#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <sstream>

#include "engine/Log.h"
#include "engine/StorageHealth.h"
#include "tests/unit/engine/TempDir.h"

namespace bv {
namespace {

using test::ReadFile;

// Finds kept copies by name prefix: rfind with position 0 can match nowhere but at the start, so
// it works as a starts-with test. The directory has to exist, since the iterator throws otherwise.
// Iteration order is unspecified, so callers assert a size of 1 before using the first entry.
std::vector<std::filesystem::path> AsideCopies(const std::filesystem::path& dir) {
    std::vector<std::filesystem::path> copies;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.path().filename().string().rfind("prefs.json.corrupt-", 0) == 0)
            copies.push_back(entry.path());
    return copies;
}

class PreferenceStoreTest : public ::testing::Test {
  protected:
    // Must stay declared above file_, whose initialiser uses it; members are initialised in
    // declaration order.
    test::TempDir dir_;
    std::filesystem::path file_ = dir_ / "prefs.json";
};

TEST_F(PreferenceStoreTest, ValuesReadBackByTheirOwnTypeOnly) {
    PreferenceStore store(file_);
    store.SetInt("Life", 9);
    store.SetFloat("Sound", 0.5f);
    store.SetString("Player", "{\"Coin\":40}");

    EXPECT_EQ(store.GetInt("Life"), 9);
    EXPECT_EQ(store.GetFloat("Sound"), 0.5f);
    EXPECT_EQ(store.GetString("Player"), "{\"Coin\":40}");
    // Another type's getter, or a missing key, gives the default.
    EXPECT_EQ(store.GetInt("Sound", -1234), -1234);
    // The defaults are values no conversion would produce: 9 turned into text would give "9", and
    // 0.5 cut to an int would give 0 rather than -1234.
    EXPECT_EQ(store.GetString("Life", "none"), "none");
    EXPECT_EQ(store.GetFloat("Player", 2.f), 2.f);
    EXPECT_EQ(store.GetInt("Missing"), 0);
    EXPECT_EQ(store.GetFloat("Missing"), 0.f);
    EXPECT_EQ(store.GetString("Missing"), "");
    EXPECT_EQ(store.TypeOf("Sound"), PrefType::Float);
    EXPECT_EQ(store.TypeOf("Missing"), std::nullopt);

    // Setting another type replaces the value.
    store.SetString("Life", "nine");
    EXPECT_EQ(store.TypeOf("Life"), PrefType::String);
    EXPECT_EQ(store.GetInt("Life", -1), -1);
}

TEST_F(PreferenceStoreTest, HasKeyDeleteKeyDeleteAllAndKeys) {
    PreferenceStore store(file_);
    store.SetInt("b", 1);
    store.SetInt("a", 2);
    // An empty string is still a stored value, so HasKey must tell it from a missing key.
    store.SetString("c", "");
    EXPECT_TRUE(store.HasKey("c"));
    // Inserted as b, a, c but listed in sorted order.
    EXPECT_EQ(store.Keys(), (std::vector<std::string>{"a", "b", "c"}));
    store.DeleteKey("b");
    store.DeleteKey("never-there");
    EXPECT_FALSE(store.HasKey("b"));
    EXPECT_EQ(store.Keys(), (std::vector<std::string>{"a", "c"}));
    store.DeleteAll();
    EXPECT_TRUE(store.Keys().empty());
}

TEST_F(PreferenceStoreTest, ChangesReachTheFileOnlyOnFlush) {
    PreferenceStore store(file_);
    store.SetInt("Life", 9);
    // The temporary store loads whatever is on disk at this moment, so it stands in for another
    // run of the program.
    EXPECT_FALSE(PreferenceStore(file_).HasKey("Life"));
    ASSERT_TRUE(store.Flush());
    EXPECT_EQ(PreferenceStore(file_).GetInt("Life"), 9);

    store.DeleteKey("Life");
    // A deletion waits for Flush just as a new value does.
    EXPECT_TRUE(PreferenceStore(file_).HasKey("Life"));
    ASSERT_TRUE(store.Flush());
    EXPECT_FALSE(PreferenceStore(file_).HasKey("Life"));
}

TEST_F(PreferenceStoreTest, EveryValueSurvivesAFlushExactly) {
    // Mixes what JSON must escape (quotes, backslash, line break) with multi-byte UTF-8, including
    // a four-byte character.
    const std::string text = "Ünïcödé \"quoted\" \\ line\nbreak \xF0\x9F\x8C\x8D";
    {
        // The inner scope ends the writing store before the file is reread, so the values checked
        // below can have come from nowhere but the file.
        PreferenceStore store(file_);
        store.SetInt("min", std::numeric_limits<int>::min());
        store.SetInt("max", std::numeric_limits<int>::max());
        // 0.1 has no exact binary form, so the exact comparison after rereading fails unless
        // enough digits are written to restore the same float.
        store.SetFloat("tenth", 0.1f);
        store.SetFloat("tiny", 1e-30f);
        store.SetFloat("whole", 3.f);
        store.SetString("text", text);
        store.SetString("", "empty key");
        ASSERT_TRUE(store.Flush());
    }
    PreferenceStore reread(file_);
    EXPECT_EQ(reread.GetInt("min"), std::numeric_limits<int>::min());
    EXPECT_EQ(reread.GetInt("max"), std::numeric_limits<int>::max());
    EXPECT_EQ(reread.GetFloat("tenth"), 0.1f);
    EXPECT_EQ(reread.GetFloat("tiny"), 1e-30f);
    // A whole float stays a float, not an int.
    EXPECT_EQ(reread.TypeOf("whole"), PrefType::Float);
    EXPECT_EQ(reread.GetString("text"), text);
    EXPECT_EQ(reread.GetString(""), "empty key");
    // No copy was set aside, so the loader accepted everything Flush had written.
    EXPECT_TRUE(AsideCopies(dir_.Path()).empty());
}

TEST_F(PreferenceStoreTest, UnreadableFileIsKeptAsideLoggedAndTheStoreStartsFresh) {
    // The repeated brackets make 100 arrays nested in one another: well-formed JSON, yet still no
    // object.
    const std::string kBadFiles[] = {
        "{\"Life\": {\"int\": 9",  // cut off
        "not json at all",         //
        "[1, 2, 3]",               // not an object
        std::string(100, '[') + std::string(100, ']'),
        "",
    };
    for (const auto& bad : kBadFiles) {
        SCOPED_TRACE(bad);
        // A new directory per case keeps copies from earlier cases out of the count below.
        test::TempDir dir;
        auto file = dir / "prefs.json";
        // The temporary stream closes at the end of the statement, so the bytes are in the file
        // before the store opens it.
        std::ofstream(file, std::ios::binary) << bad;
        // Created before the store so that it catches what is logged during loading.
        LogCapture log;

        PreferenceStore store(file);
        EXPECT_TRUE(store.Keys().empty());
        auto copies = AsideCopies(dir.Path());
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_EQ(ReadFile(copies[0]), bad);
        EXPECT_TRUE(log.Contains("Preference file " + file.string() + " could not be read; kept as " +
                                 copies[0].string()));

        // The fresh store saves normally and the kept copy stays.
        store.SetInt("Life", 10);
        ASSERT_TRUE(store.Flush());
        EXPECT_EQ(PreferenceStore(file).GetInt("Life"), 10);
        EXPECT_EQ(ReadFile(copies[0]), bad);
    }
}

TEST_F(PreferenceStoreTest, AnUnreadableEntryCostsOnlyItselfAndTheFileAsItWasIsCopiedAside) {
    // Two cases turn on size: 3000000000 exceeds the largest 32-bit int, 2147483647, and 1e39
    // exceeds the largest float, about 3.4e38.
    const char* const kBadEntries[] = {
        "9",                           // untyped value
        "{\"int\": \"9\"}",            // wrong value type
        "{\"int\": 1.5}",              // not a whole number
        "{\"int\": 3000000000}",       // out of range
        "{\"float\": 1e39}",           // beyond a float: it would load as infinity
        "{\"bool\": true}",            // unknown type
        "{\"int\": 1, \"float\": 2}",  // two types
    };
    for (const char* bad : kBadEntries) {
        SCOPED_TRACE(bad);
        test::TempDir dir;
        auto file = dir / "prefs.json";
        // The bad entry sits between two good ones, so the test shows that reading goes on after
        // it. For the first case the text is {"Coin": {"int": 555}, "Life": 9, "Player":
        // {"string": "{}"}}.
        std::string text = std::string("{\"Coin\": {\"int\": 555}, \"Life\": ") + bad +
                           ", \"Player\": {\"string\": \"{}\"}}";
        std::ofstream(file, std::ios::binary) << text;
        LogCapture log;

        PreferenceStore store(file);
        EXPECT_EQ(store.Keys(), (std::vector<std::string>{"Coin", "Player"}));
        EXPECT_EQ(store.GetInt("Coin"), 555);
        auto copies = AsideCopies(dir.Path());
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_EQ(ReadFile(copies[0]), text);
        EXPECT_TRUE(log.Contains("entries \"Life\" could not be read; the file as it was is kept as " +
                                 copies[0].string()));
        // Each pass expects exactly one item, so a report must not carry over from the pass
        // before.
        EXPECT_EQ(StorageHealth::TakeUnreadable(), std::vector<std::string>{"the stored setting \"Life\""});

        // What was read is written back, and reads back whole.
        ASSERT_TRUE(store.Flush());
        PreferenceStore reread(file);
        EXPECT_EQ(reread.GetInt("Coin"), 555);
        // Still one copy: the flushed file no longer holds the bad entry, so loading it set
        // nothing aside.
        EXPECT_EQ(AsideCopies(dir.Path()).size(), 1u);
    }
}

TEST_F(PreferenceStoreTest, AMissingFileIsAnEmptyStoreWithoutError) {
    LogCapture log;
    PreferenceStore store(file_);
    EXPECT_TRUE(store.Keys().empty());
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(PreferenceStoreTest, FailedFlushReportsFalseAndKeepsTheValues) {
    // The folder is not created, and Flush is expected to fail rather than create it.
    PreferenceStore store(dir_ / "missing-folder" / "prefs.json");
    store.SetInt("Life", 4);
    LogCapture log;
    EXPECT_FALSE(store.Flush());
    EXPECT_TRUE(log.Contains("Could not write"));
    EXPECT_EQ(store.GetInt("Life"), 4);
}

TEST_F(PreferenceStoreTest, NonFiniteFloatIsRefused) {
    PreferenceStore store(file_);
    // A good value goes in first, to show that a refused write leaves the old one in place.
    store.SetFloat("Music", 1.f);
    LogCapture log;
    // JSON has no notation for NaN or infinity, so such a value could not be written to the file.
    store.SetFloat("Music", std::numeric_limits<float>::quiet_NaN());
    store.SetFloat("Other", std::numeric_limits<float>::infinity());
    EXPECT_TRUE(log.Contains("not a finite number"));
    EXPECT_EQ(store.GetFloat("Music"), 1.f);
    EXPECT_FALSE(store.HasKey("Other"));
}

TEST_F(PreferenceStoreTest, ToJsonListsPlainValuesByKey) {
    PreferenceStore store(file_);
    store.SetString("Player", "{}");
    store.SetFloat("Sound", 0.1f);
    store.SetInt("Life", 9);
    // Keys come out sorted, and values lack the type wrapper that the file uses, such as {"int":
    // 9}. The float prints as 0.1, not as the longer digits that widening it to a double would
    // show.
    EXPECT_EQ(store.ToJson().dump(), R"({"Life":9,"Player":"{}","Sound":0.1})");
}

TEST_F(PreferenceStoreTest, OpenMakesTheCurrentStore) {
    {
        PreferenceStore seed(file_);
        seed.SetInt("Life", 7);
        ASSERT_TRUE(seed.Flush());
    }
    PreferenceStore& opened = PreferenceStore::Open(file_);
    // Compares addresses: Current must be the very object Open returned, not a second store on the
    // same file.
    EXPECT_EQ(&PreferenceStore::Current(), &opened);
    EXPECT_EQ(PreferenceStore::Current().GetInt("Life"), 7);
    EXPECT_EQ(PreferenceStore::Current().Path(), file_);
}

}  // namespace
}  // namespace bv

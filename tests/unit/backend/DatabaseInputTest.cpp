// Bad input is refused with a message and changes nothing.
#include <gtest/gtest.h>

#include <string>

#include "backend/database/Database.h"

namespace bv::backend {
namespace {

// Feeds malformed JSON and unusable paths to a fresh in-memory database and checks how the calls
// refuse them. A good value and a listener are put in place before the bad write, so a partial
// change would show up as altered JSON or as an extra event. The path test starts from an empty
// database instead and ends by reading the root. The last test covers accepted input: the keys
// that pushes generate, compared with the order in which they were made.
class DatabaseBadJson : public ::testing::TestWithParam<std::string> {};

TEST_P(DatabaseBadJson, IsRefusedAndChangesNothing) {
    auto db = Database::OpenInMemory();
    ASSERT_TRUE(db->Set("games/g1", R"({"turn":1})").ok);
    int events = 0;
    // A value listener fires once while it is being registered, so the count is already 1 before
    // the bad write; a 2 at the end would mean the refused text reached listeners.
    db->Listen("games", EventKind::Value, [&](const DatabaseEvent&) { ++events; });
    Status reported;
    bool called = false;
    // The refusal has to arrive twice, as the returned status and through the callback. The flag
    // is checked straight after the call, so the callback must have run before Set returns.
    Status status = db->Set("games/g1", GetParam(), [&](const Status& s) {
        reported = s;
        called = true;
    });
    EXPECT_FALSE(status.ok);
    EXPECT_FALSE(status.message.empty());
    EXPECT_TRUE(called);
    EXPECT_FALSE(reported.ok);
    EXPECT_EQ(db->Get("games/g1").snapshot.json, R"({"turn":1})");
    EXPECT_EQ(events, 1);  // the delivery at registration only
}

// The texts with the keys "a.b", "$y" and "" are well-formed JSON and are refused for their keys,
// even when nested. The last text is well-formed too, with arrays nested 100 deep.
INSTANTIATE_TEST_SUITE_P(Texts, DatabaseBadJson,
                         ::testing::Values("", "{", R"({"turn":})", "nul", "[1,", "'x'", R"({"a":1}})",
                                           R"({"a.b":1})", R"({"x":{"$y":1}})", R"({"":1})",
                                           std::string(100, '[') + std::string(100, ']')));

class DatabaseBadPath : public ::testing::TestWithParam<std::string> {};

TEST_P(DatabaseBadPath, IsRefusedByEveryOperation) {
    auto db = Database::OpenInMemory();
    // The bad segment sits between two good ones, so checking just the first or last segment would
    // not be enough.
    const std::string path = "games/" + GetParam() + "/state";
    EXPECT_FALSE(db->Set(path, "1").ok);
    EXPECT_FALSE(db->Push(path, "1").status.ok);
    EXPECT_TRUE(db->Push(path, "1").key.empty());
    EXPECT_FALSE(db->Get(path).status.ok);
    EXPECT_FALSE(db->Query(path, QuerySpec{}).status.ok);
    EXPECT_FALSE(db->Listen(path, EventKind::Value, [](const DatabaseEvent&) {}).status.ok);
    EXPECT_EQ(db->ListenerCount(), 0u);
    // The root does not exist as long as nothing is stored, which shows that neither Set nor the
    // two pushes left anything behind.
    EXPECT_FALSE(db->Get("").snapshot.exists);
}

INSTANTIATE_TEST_SUITE_P(Segments, DatabaseBadPath,
                         ::testing::Values("g.1", "g#1", "g$1", "g[1", "g]1", ".", std::string("g\x01", 2),
                                           // not UTF-8: a stray byte, a cut sequence, an overlong "/",
                                           // a surrogate
                                           "g\xFF", "g\xC3", "\xC0\xAF", "\xED\xA0\x80"));

TEST(DatabasePush, KeysAreUniqueAndSortInCreationOrder) {
    auto db = Database::OpenInMemory();
    std::vector<std::string> keys;
    // The pushes follow each other closely, so keys have to stay distinct and ascending even when
    // the clock has barely moved.
    for (int i = 0; i < 500; ++i) {
        auto r = db->Push("games/g1/quiz", std::to_string(i));
        ASSERT_TRUE(r.status.ok);
        ASSERT_EQ(r.key.size(), 20u);
        keys.push_back(r.key);
    }
    // Builds the object with the keys in the order they were returned, as {"key0":0,"key1":1,...}.
    // A duplicate key would have overwritten an earlier child and so would also break the
    // equality.
    std::string expected = "{";
    for (size_t i = 0; i < keys.size(); ++i)
        expected += (i ? ",\"" : "\"") + keys[i] + "\":" + std::to_string(i);
    expected += "}";
    // The object lists children in key order, so creation order shows as key order.
    EXPECT_EQ(db->Get("games/g1/quiz").snapshot.json, expected);
}

}  // namespace
}  // namespace bv::backend

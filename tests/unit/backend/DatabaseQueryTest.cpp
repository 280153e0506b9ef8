// Ordered, filtered and limited reads of a node's children.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "backend/database/Database.h"

namespace bv::backend {
namespace {

// Checks which children a query returns and in what order, by comparing the keys of the resulting
// JSON with keys worked out independently. The fixture fills the root with 100 player entries in
// scrambled order and keeps sorted key lists as the reference for key, child-value and limited
// queries. Two further tests use their own small databases for equal matches, an empty result and
// refused queries.
std::vector<std::string> KeysInOrder(const Snapshot& s) {
    std::vector<std::string> keys;
    if (!s.exists)
        return keys;
    // ordered_json keeps the keys as they stand in the text; plain nlohmann::json would sort them
    // and hide a wrong order.
    auto value = nlohmann::ordered_json::parse(s.json);
    for (auto it = value.begin(); it != value.end(); ++it)
        keys.push_back(it.key());
    return keys;
}

// For the indexes used here the product stays below 1000, so the modulo changes nothing and keys
// are distinct and rise with i: 98 gives uid0686X and 99 gives uid0693X.
std::string UserId(int i) {
    char id[32];
    std::snprintf(id, sizeof id, "uid%04dX", i * 7 % 1000);
    return id;
}

class DatabaseQuery : public ::testing::Test {
  protected:
    void SetUp() override {
        // 100 leaderboard entries written in a scrambled order; every third is from FR.
        std::vector<int> order(100);
        for (int i = 0; i < 100; ++i)
            order[static_cast<size_t>(i)] = i;
        // The seed is fixed so runs repeat. The exact permutation does not matter, because the
        // expected lists are sorted afterwards.
        std::shuffle(order.begin(), order.end(), std::mt19937(7));
        for (int i : order) {
            nlohmann::ordered_json entry = {{"Name", "P" + std::to_string(i)},
                                            {"XP", i * 10},
                                            {"Country", i % 3 == 0 ? "FR" : "DE"},
                                            {"Link", ""}};
            ASSERT_TRUE(db->Set(UserId(i), entry.dump()).ok);
            keys.push_back(UserId(i));
            if (i % 3 == 0)
                frenchKeys.push_back(UserId(i));
        }
        // The ids have equal length and zero-padded numbers, so plain string order matches their
        // numeric order.
        std::sort(keys.begin(), keys.end());
        std::sort(frenchKeys.begin(), frenchKeys.end());
    }

    std::shared_ptr<Database> db = Database::OpenInMemory();
    std::vector<std::string> keys;
    std::vector<std::string> frenchKeys;
};

TEST_F(DatabaseQuery, LastThirtyByKeyAreTheGreatestKeysInOrder) {
    QuerySpec q;
    // The limit keeps the last 30 of the ordered children but does not reverse them; the result
    // still ascends.
    q.limitToLast = 30;
    auto result = db->Query("/", q);
    ASSERT_TRUE(result.status.ok);
    EXPECT_EQ(KeysInOrder(result.snapshot), std::vector<std::string>(keys.end() - 30, keys.end()));
    auto value = nlohmann::json::parse(result.snapshot.json);
    EXPECT_EQ(value[keys.back()]["Country"].is_string(), true);
}

TEST_F(DatabaseQuery, ByCountryEqualToCodeLastThirty) {
    QuerySpec q;
    q.order = QuerySpec::Order::Child;
    q.childPath = "Country";
    // The value to match is JSON text, so a string needs its own quotes inside the C++ literal.
    q.equalTo = "\"FR\"";
    q.limitToLast = 30;
    auto result = db->Query("", q);
    ASSERT_TRUE(result.status.ok);
    // The multiples of 3 from 0 to 99 number 34, more than the limit of 30, so the limit really
    // has to cut the four smallest keys.
    ASSERT_EQ(frenchKeys.size(), 34u);
    EXPECT_EQ(KeysInOrder(result.snapshot),
              std::vector<std::string>(frenchKeys.end() - 30, frenchKeys.end()));
    auto entries = nlohmann::json::parse(result.snapshot.json);
    for (const auto& entry : entries)
        EXPECT_EQ(entry["Country"], "FR");
}

TEST_F(DatabaseQuery, ByNumberOrdersByValueThenKey) {
    // Ties with entry 99, whose XP is also 990. "tie1" sorts before "uid0693X", so it comes
    // between entry 98 with 980 and entry 99.
    ASSERT_TRUE(db->Set("tie1", R"({"XP":990})").ok);
    QuerySpec q;
    q.order = QuerySpec::Order::Child;
    q.childPath = "XP";
    q.limitToLast = 3;
    auto result = db->Query("", q);
    EXPECT_EQ(KeysInOrder(result.snapshot), (std::vector<std::string>{UserId(98), "tie1", UserId(99)}));
}

TEST(DatabaseQueryMatches, SeveralEqualChildrenComeInKeyOrder) {
    auto db = Database::OpenInMemory();
    db->Set("u3", R"({"FBID":"55","OneSignalId":"c"})");
    db->Set("u1", R"({"FBID":"55","OneSignalId":"a"})");
    db->Set("u2", R"({"FBID":"66","OneSignalId":"x"})");
    // Has no FBID at all and must not be matched by an equality on that child.
    db->Set("u0", R"({"OneSignalId":"none"})");
    db->Set("u2b", R"({"FBID":"55","OneSignalId":"b"})");
    QuerySpec q;
    q.order = QuerySpec::Order::Child;
    q.childPath = "FBID";
    q.equalTo = "\"55\"";
    auto result = db->Query("", q);
    ASSERT_TRUE(result.status.ok);
    EXPECT_EQ(KeysInOrder(result.snapshot), (std::vector<std::string>{"u1", "u2b", "u3"}));

    q.equalTo = "\"77\"";
    // Finding nothing is not an error: the status is ok and the snapshot is missing, with empty
    // JSON text.
    auto none = db->Query("", q);
    EXPECT_TRUE(none.status.ok);
    EXPECT_FALSE(none.snapshot.exists);
    EXPECT_EQ(none.snapshot.json, "");
}

TEST(DatabaseQueryMatches, RefusesBadQueries) {
    auto db = Database::OpenInMemory();
    QuerySpec q;
    q.order = QuerySpec::Order::Child;
    q.childPath = "a.b";
    EXPECT_FALSE(db->Query("", q).status.ok);
    // The child path is made valid again so that the broken comparison value is the one remaining
    // reason for refusal.
    q.childPath = "Country";
    q.equalTo = "{";
    EXPECT_FALSE(db->Query("", q).status.ok);
    EXPECT_FALSE(db->Query("x$", QuerySpec{}).status.ok);
}

}  // namespace
}  // namespace bv::backend

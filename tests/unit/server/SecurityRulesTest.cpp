// The default security rules: a signed-in player reads what the game reads and writes only its own nodes.
#include <gtest/gtest.h>

#include "server/SecurityRules.h"

namespace bv::server {
namespace {

using nlohmann::json;

// Cuts a path at its slashes into the segments the rules take: "games/g1/Play" gives "games", "g1"
// and "Play". The loop does not run for an empty path, so the result is an empty list. A trailing
// slash adds no segment, but a leading or doubled one yields an empty segment.
std::vector<std::string> Split(const std::string& path) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < path.size()) {
        size_t slash = path.find('/', start);
        // The last segment has no slash after it, so the end of the text stands in for one. The
        // next start is then past the end and the loop stops.
        if (slash == std::string::npos)
            slash = path.size();
        out.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    return out;
}

class SecurityRulesTest : public ::testing::Test {
  protected:
    // No error text is asked for here, so rules that fail to parse show up as a null pointer; a
    // test must check it before use.
    std::shared_ptr<SecurityRules> rules = SecurityRules::Parse(SecurityRules::DefaultText(), nullptr);
    // games/g1 is played by "u1" and the social account "555".
    json tree = {{"games", {{"g1", {{"gameInfo", {{"gameId", "g1"}, {"playersIds", {"u1", "555"}}}}}}}}};
    // Anna is a player of g1 through her uid. Bob's uid "u2" is not in playersIds, so his
    // social_id "555" alone makes him one. Eve matches by neither.
    json anna = {{"uid", "u1"}, {"provider", "anonymous"}, {"token", {{"name", ""}, {"social_id", nullptr}}}};
    json bob = {{"uid", "u2"}, {"provider", "facebook"}, {"token", {{"name", "Bob"}, {"social_id", "555"}}}};
    json eve = {{"uid", "u3"}, {"provider", "anonymous"}, {"token", {{"name", ""}, {"social_id", nullptr}}}};

    // The context points at the caller's account and reads through this fixture, so both must
    // outlive it. A null account means nobody is signed in.
    RuleContext Context(const json* auth) {
        RuleContext c;
        c.auth = auth;
        // Rules look up other data through this reader, such as the players of a game. It walks
        // down from the root of the tree, and a path that leads nowhere gives a null value instead
        // of an error.
        c.read = [this](const std::vector<std::string>& segments) {
            const json* node = &tree;
            for (const auto& s : segments) {
                // Must come before the step down: indexing a const json with a missing key is
                // undefined behaviour.
                if (!node->is_object() || !node->contains(s))
                    return json();
                node = &(*node)[s];
            }
            return *node;
        };
        return c;
    }
};

TEST_F(SecurityRulesTest, DefaultsGrantOwnNodesOnly) {
    ASSERT_TRUE(rules);
    struct Case {
        const char* who;
        const char* instance;
        const char* path;
        bool write;
        bool allowed;
    };
    // The instance names the database and the path is relative to it, so "u1" in "profile" is a
    // whole node there. Most grants stand next to a refusal that differs in one respect, the
    // account or the node, which shows what the rule depends on.
    const Case cases[] = {
        {"anna", "game", "matchmaking/u1", true, true},
        {"bob", "game", "matchmaking/555", true, true},  // by the social network ID
        {"anna", "game", "matchmaking/u2", true, false},
        {"none", "game", "matchmaking/u1", true, false},
        {"anna", "game", "matchmaking", false, false},
        {"anna", "game", "games/g1", false, true},
        {"bob", "game", "games/g1/Play", false, true},
        {"eve", "game", "games/g1", false, false},  // not a player of g1
        {"anna", "game", "games/g1/Play/u1", true, true},
        {"anna", "game", "games/g1/Play/555", true, false},  // the other player's answers
        {"bob", "game", "games/g1/state/555", true, true},
        {"eve", "game", "games/g1/state/u3", true, false},  // own ID, but not in the game
        {"anna", "game", "games/g1/PlayerInfo/u1", true, true},
        {"anna", "game", "games/g1/quiz1", true, true},
        {"eve", "game", "games/g1/quiz1", true, false},
        {"anna", "game", "games/g1/gameInfo", true, false},  // only the matchmaking service
        {"anna", "game", "games/g1/turn", true, false},
        {"anna", "profile", "u1", false, true},
        {"anna", "profile", "u1", true, true},
        {"anna", "profile", "u2", false, false},  // another player's whole profile
        {"anna", "profile", "u2/Coin", true, false},
        {"anna", "profile", "", false, false},  // the whole database, without the lookup query
        {"anna", "leader", "", false, true},
        {"none", "leader", "", false, false},
        {"anna", "leader", "u1", true, true},
        {"anna", "leader", "u2", true, false},
        {"anna", "secrets", "x", false, false},
    };
    for (const auto& c : cases) {
        // A name outside the three accounts, "none" in the table, leaves the pointer null.
        const json* auth = std::string(c.who) == "anna"  ? &anna
                           : std::string(c.who) == "bob" ? &bob
                           : std::string(c.who) == "eve" ? &eve
                                                         : nullptr;
        RuleContext context = Context(auth);
        // Each write offers the same number, so the table tests who may write where, not what a
        // valid value looks like.
        json value = 1;
        context.newData = &value;
        // Write answers with a plain bool, while Read answers with a decision that may also limit
        // the fields, so its flag is taken out here.
        bool allowed = c.write ? rules->Write(c.instance, Split(c.path), context)
                               : rules->Read(c.instance, Split(c.path), context).allowed;
        EXPECT_EQ(allowed, c.allowed)
            << c.who << (c.write ? " writes " : " reads ") << c.instance << "/" << c.path;
    }
}

// The table above refuses Anna a read of the whole profile database. The same read passes when it
// asks for one FBID, but the decision then narrows the answer to two fields.
TEST_F(SecurityRulesTest, ThePushIdLookupAnswersOnlyThePushId) {
    RuleQuery lookup;
    lookup.orderByChild = "FBID";
    lookup.equalTo = json("555");
    RuleContext context = Context(&anna);
    context.query = &lookup;
    SecurityRules::Decision d = rules->Read("profile", {}, context);
    EXPECT_TRUE(d.allowed);
    EXPECT_EQ(d.fields, (std::vector<std::string>{"FBID", "OneSignalId"}));

    // Ordering by another child, with no value to match, would list every profile, so it gets the
    // same refusal as a read with no query.
    RuleQuery everything;
    everything.orderByChild = "Coin";
    context.query = &everything;
    EXPECT_FALSE(rules->Read("profile", {}, context).allowed);
}

// A rules text that fails must give no rules at all, never a partly working set, and must say why.
TEST_F(SecurityRulesTest, BadRuleFilesAreRefusedWithTheReason) {
    struct Case {
        const char* text;
        const char* reason;
    };
    // The rows go from the outside in: the JSON itself, the top "rules" key, an expression cut
    // short, a name the expressions do not know, a misspelt rule key, and two wildcards side by
    // side, which could both match one child.
    const Case cases[] = {
        {"{", "not JSON"},
        {R"({"game": {}})", "\"rules\""},
        {R"({"rules": {"game": {".read": "auth.uid =="}}})", "unexpected end"},
        {R"({"rules": {"game": {".read": "secret == 1"}}})", "unknown name"},
        {R"({"rules": {"game": {".red": true}}})", "unknown rule"},
        {R"({"rules": {"game": {"$a": {}, "$b": {}}}})", "two $"},
    };
    for (const auto& c : cases) {
        // Made anew for each row, so a reason left from an earlier row cannot satisfy this one.
        std::string error;
        EXPECT_FALSE(SecurityRules::Parse(c.text, &error)) << c.text;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.text << " -> " << error;
    }
}

}  // namespace
}  // namespace bv::server

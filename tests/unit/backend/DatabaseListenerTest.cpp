// Listener delivery and path addressing of one database instance, as a table of scripted cases.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "backend/database/Database.h"

namespace bv::backend {
namespace {

// Runs small scripts against one in-memory database and compares a single log of events and reads
// with the expected lines. A script is a list of steps made by the helper functions; the test loop
// executes them in order, and the listeners it registers append to the same log as the reads, so
// the order between listeners is checked as well as the content. Listeners are referred to by
// label because their ids exist only once the script runs. A separate test at the end covers a
// listener that removes another one in the middle of a delivery.
struct Step {
    enum Op { Set, Listen, Remove, Cancel, Get } op;
    std::string label;  // listener name for Listen/Remove
    std::string path;
    std::string arg;  // JSON for Set, message for Cancel
    EventKind kind = EventKind::Value;
};

Step SetAt(std::string path, std::string json) {
    return {Step::Set, "", std::move(path), std::move(json)};
}
Step ListenAt(std::string label, EventKind kind, std::string path) {
    return {Step::Listen, std::move(label), std::move(path), "", kind};
}
// The label must have been used by an earlier ListenAt step in the same script, since the id is
// looked up by it.
Step RemoveListener(std::string label) {
    return {Step::Remove, std::move(label), "", ""};
}
Step CancelAt(std::string path, std::string message) {
    return {Step::Cancel, "", std::move(path), std::move(message)};
}
Step GetAt(std::string path) {
    return {Step::Get, "", std::move(path), ""};
}

// The switch has no default, so a compiler can warn when an enumerator is added without a name
// here; the final return covers a value outside the enumeration.
const char* KindName(EventKind kind) {
    switch (kind) {
        case EventKind::Value:
            return "value";
        case EventKind::ChildAdded:
            return "added";
        case EventKind::ChildChanged:
            return "changed";
        case EventKind::ChildRemoved:
            return "removed";
    }
    return "?";
}

// A missing node still carries its key, giving "p1 missing". The root has an empty key, which is
// why lines about it show two spaces in a row, as in "R value  {...}".
std::string Describe(const Snapshot& s) {
    return s.key + " " + (s.exists ? s.json : "missing");
}

// The name becomes part of the test's name, so it has to be unique in the table and made of
// letters and digits.
struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> expected;  // events and reads, in the order they happened
};

class DatabaseListenerCases : public ::testing::TestWithParam<Case> {};

TEST_P(DatabaseListenerCases, DeliversExactlyTheExpectedEvents) {
    auto db = Database::OpenInMemory();
    std::vector<std::string> seen;
    // Ids are kept after removal, so a script can remove the same listener twice and show that the
    // second removal does no harm.
    std::map<std::string, ListenerId> ids;
    for (const Step& step : GetParam().steps) {
        switch (step.op) {
            case Step::Set:
                ASSERT_TRUE(db->Set(step.path, step.arg).ok) << step.path;
                break;
            case Step::Listen: {
                // The label is copied into the callback because this local ends with the step
                // while the callback lives on in the database. The log can be captured by
                // reference since it lasts for the whole test.
                std::string label = step.label;
                // The first delivery happens inside this call, before the id is stored below, so
                // the callback must not depend on the id map.
                auto result = db->Listen(step.path, step.kind, [&seen, label](const DatabaseEvent& e) {
                    // A non-empty error marks a cancellation; such an event is logged with its
                    // message and its snapshot is left out.
                    if (!e.error.empty()) {
                        seen.push_back(label + " error " + e.error);
                    } else {
                        seen.push_back(label + " " + KindName(e.kind) + " " + Describe(e.snapshot));
                    }
                });
                ASSERT_TRUE(result.status.ok);
                ids[label] = result.id;
                break;
            }
            case Step::Remove:
                // at() throws for an unknown label, so a misspelt script fails instead of passing
                // without removing anything.
                db->RemoveListener(ids.at(step.label));
                break;
            case Step::Cancel:
                db->CancelListeners(step.path, step.arg);
                break;
            case Step::Get: {
                auto read = db->Get(step.path);
                // Reading a missing node is a success; its absence is told by the snapshot, not by
                // the status.
                ASSERT_TRUE(read.status.ok);
                seen.push_back("get " + Describe(read.snapshot));
                break;
            }
        }
    }
    // Comparing the whole list also catches surplus events, such as one delivered after a removal
    // or for a write that changed nothing.
    EXPECT_EQ(seen, GetParam().expected);
}

const EventKind kValue = EventKind::Value;
const EventKind kAdded = EventKind::ChildAdded;
const EventKind kChanged = EventKind::ChildChanged;
const EventKind kRemoved = EventKind::ChildRemoved;

// Deliveries run from the deepest node upwards, and at one node child events precede the value
// event: a write below games/g1 reports G at g1, then C at games, then R at the root. Writing the
// value already there reports nothing. Cancelling "secret" reaches the listener below it at
// secret/a. A null inside an object drops its key, so {"o":{"k":null}} leaves o empty and o goes
// too, while a null inside an array stays. Integer keys sort as -1, 9, 10, but "07" has a leading
// zero and sorts as text.
INSTANTIATE_TEST_SUITE_P(
    Cases, DatabaseListenerCases,
    ::testing::Values(
        Case{
            "NullRemovesAndValueListenerReportsMissing",
            {SetAt("matchmaking/p1", R"({"id":"p1"})"), ListenAt("V", kValue, "matchmaking/p1"),
             SetAt("matchmaking/p1", "null"), GetAt("matchmaking/p1"), GetAt("matchmaking")},
            {R"(V value p1 {"id":"p1"})", "V value p1 missing", "get p1 missing", "get matchmaking missing"}},
        Case{"ValueListenerOnMissingNodeDeliversMissingThenTheValue",
             {ListenAt("V", kValue, "games/g1/turn"), SetAt("games/g1/turn", "1")},
             {"V value turn missing", "V value turn 1"}},
        Case{"TrailingSlashAndEmptySegmentsAddressTheSameNode",
             {SetAt("games/g1/state/", "2"), ListenAt("V", kValue, "games/g1/state"),
              SetAt("/games//g1/state", "3"), GetAt("games/g1/state/")},
             {"V value state 2", "V value state 3", "get state 3"}},
        Case{
            "ValueAndChildAddedDeliverExistingStateAtOnceInKeyOrder",
            {SetAt("games/g1/PlayerDetails/p2", R"({"n":"b"})"),
             SetAt("games/g1/PlayerDetails/p1", R"({"n":"a"})"),
             ListenAt("V", kValue, "games/g1/PlayerDetails"), ListenAt("A", kAdded, "games/g1/PlayerDetails"),
             SetAt("games/g1/PlayerDetails/p3", R"({"n":"c"})")},
            {R"(V value PlayerDetails {"p1":{"n":"a"},"p2":{"n":"b"}})", R"(A added p1 {"n":"a"})",
             R"(A added p2 {"n":"b"})", R"(A added p3 {"n":"c"})",
             R"(V value PlayerDetails {"p1":{"n":"a"},"p2":{"n":"b"},"p3":{"n":"c"}})"}},
        Case{"CreatingAChildIsAnAdditionAndOnlyThenChangesCount",
             {ListenAt("A", kAdded, "games/g1"), ListenAt("C", kChanged, "games/g1"),
              SetAt("games/g1/turn", "0"), SetAt("games/g1/turn", "1"), SetAt("games/g1/turn", "1")},
             {"A added turn 0", "C changed turn 1"}},
        Case{"ChangeDeepBelowAChildIsAChildChangeAndAValueChangeOfEveryAncestor",
             {SetAt("games/g1/quiz1/Items", R"([1,2])"), ListenAt("C", kChanged, "games"),
              ListenAt("R", kValue, ""), ListenAt("G", kValue, "games/g1"),
              SetAt("games/g1/quiz1/Items", R"([1,3])")},
             {R"(R value  {"games":{"g1":{"quiz1":{"Items":[1,2]}}}})",
              R"(G value g1 {"quiz1":{"Items":[1,2]}})", R"(G value g1 {"quiz1":{"Items":[1,3]}})",
              R"(C changed g1 {"quiz1":{"Items":[1,3]}})",
              R"(R value  {"games":{"g1":{"quiz1":{"Items":[1,3]}}}})"}},
        Case{"RemovingTheLastChildRemovesTheParent",
             {SetAt("a/b/c", "1"), ListenAt("R", kRemoved, "a"), ListenAt("V", kValue, "a/b"),
              SetAt("a/b/c", "null"), GetAt("a")},
             {R"(V value b {"c":1})", "V value b missing", R"(R removed b {"c":1})", "get a missing"}},
        Case{"ReplacingAnObjectReportsEachChildOnce",
             {SetAt("p", R"({"x":1,"y":2})"), ListenAt("R", kRemoved, "p"), ListenAt("A", kAdded, "p"),
              ListenAt("C", kChanged, "p"), SetAt("p", R"({"y":3,"z":4})")},
             {"A added x 1", "A added y 2", "R removed x 1", "A added z 4", "C changed y 3"}},
        Case{"WritingBelowALeafTurnsItIntoAnObject",
             {SetAt("s", "5"), ListenAt("V", kValue, "s"), SetAt("s/t", "\"x\""), GetAt("s/t")},
             {"V value s 5", R"(V value s {"t":"x"})", R"(get t "x")"}},
        Case{"RemovedListenerReceivesNothing",
             {ListenAt("V", kValue, "x"), ListenAt("A", kAdded, "x"), RemoveListener("V"),
              RemoveListener("A"), RemoveListener("A"), SetAt("x/y", "1")},
             {"V value x missing"}},
        Case{"CancelledListenerGetsOneErrorThenNothing",
             {ListenAt("V", kValue, "secret/a"), ListenAt("O", kValue, "open"),
              CancelAt("secret", "Permission denied"), SetAt("secret/a", "1"), SetAt("open", "2")},
             {"V value a missing", "O value open missing", "V error Permission denied", "O value open 2"}},
        Case{"ValuesKeepTheirJsonTypesAsWritten",
             {SetAt("n", R"({"i":2,"s":"2","f":2.5,"b":true,"a":[1,"x",null],"o":{"k":null},"e":{}})"),
              GetAt("n"), SetAt("n/i", "-7"), GetAt("n/i")},
             {R"(get n {"a":[1,"x",null],"b":true,"f":2.5,"i":2,"s":"2"})", "get i -7"}},
        Case{"IntegerKeysSortNumericallyBeforeOtherKeys",
             {SetAt("k", R"({"10":1,"9":1,"a":1,"-1":1,"07":1})"), GetAt("k")},
             {R"(get k {"-1":1,"9":1,"10":1,"07":1,"a":1})"}}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Removal has to take effect within a delivery that is already under way, not just for the next
// write.
TEST(DatabaseListener, AListenerMayRemoveAnotherDuringDelivery) {
    auto db = Database::OpenInMemory();
    // Needs a value from the start because the first callback captures it by reference and runs
    // once before the second listener has an id.
    ListenerId second = 0;
    int secondCalls = 0;
    db->Listen("x", EventKind::Value, [&](const DatabaseEvent& e) {
        // At registration x is missing, so this guard skips the removal then; it happens only on
        // the write below, when the second id is known.
        if (e.snapshot.exists)
            db->RemoveListener(second);
    });
    second = db->Listen("x", EventKind::Value, [&](const DatabaseEvent&) { ++secondCalls; }).id;
    // The first listener is called first and removes the second before its turn, so the second
    // one's count stays at 1 and one listener remains.
    db->Set("x", "1");
    EXPECT_EQ(secondCalls, 1);  // only the delivery at registration
    EXPECT_EQ(db->ListenerCount(), 1u);
}

}  // namespace
}  // namespace bv::backend

#include "engine/JsonRecord.h"

#include <gtest/gtest.h>

namespace bv::jsontest {

enum class Kind { First = 0, Second = 1, Third = 2 };

struct Entry {
    std::string Name;
    int Score = 0;
};
BV_JSON_RECORD(Entry, Name, Score)

struct Profile {
    int Coin = 40;
    std::optional<std::string> Link;
    std::vector<Entry> Items;
    Kind State = Kind::Second;
    float Volume = 1.f;
    bool Enabled = true;
    std::int64_t Stamp = 0;
    std::map<std::string, Entry> Table;
};
// Listed in another order than declared: the list decides.
BV_JSON_RECORD(Profile, Link, Coin, Items, State, Volume, Enabled, Stamp, Table)

// A record that gained a member later: older texts read as before and write as before.
struct Grown {
    int Coin = 0;
    bv::WrittenWhenSet<bool> Paid;
    std::optional<std::string> Note;
};
BV_JSON_RECORD(Grown, Coin, Paid, Note)

TEST(JsonRecordTest, AMemberWrittenWhenSetIsLeftOutWhileEmpty) {
    struct Case {
        const char* text;
        std::optional<bool> paid;
        const char* written;
    };
    for (const Case& c :
         {Case{R"({"Coin":5})", std::nullopt, R"({"Coin":5,"Note":null})"},
          Case{R"({"Coin":5,"Paid":null})", std::nullopt, R"({"Coin":5,"Note":null})"},
          Case{R"({"Paid":true,"Coin":5})", true, R"({"Coin":5,"Paid":true,"Note":null})"},
          Case{R"({"Coin":5,"Paid":false})", false, R"({"Coin":5,"Paid":false,"Note":null})"}}) {
        SCOPED_TRACE(c.text);
        auto grown = bv::FromJsonText<Grown>(c.text);
        ASSERT_TRUE(grown);
        EXPECT_EQ(grown->Paid.has_value(), c.paid.has_value());
        EXPECT_EQ(grown->Paid.value_or(false), c.paid.value_or(false));
        EXPECT_EQ(bv::ToJsonText(*grown), c.written);
    }
    EXPECT_FALSE(bv::FromJsonText<Grown>(R"({"Paid":"yes"})"));
}

TEST(JsonRecordTest, WritesTheListedMembersInOrderWithoutWhitespace) {
    Profile p;
    p.Items = {{"Ann", 3}, {"Bob", -1}};
    p.Volume = 0.1f;
    p.Table["u1"] = {"Cy", 9};
    EXPECT_EQ(ToJsonText(p),
              R"({"Link":null,"Coin":40,"Items":[{"Name":"Ann","Score":3},{"Name":"Bob","Score":-1}],)"
              R"("State":1,"Volume":0.1,"Enabled":true,"Stamp":0,"Table":{"u1":{"Name":"Cy","Score":9}}})");
}

TEST(JsonRecordTest, RoundTripsEveryMember) {
    Profile p;
    p.Coin = -7;
    p.Link = "https://example.test/pic?x=1&y=\"2\"";
    p.Items = {{"Zoë", 1}, {"", 0}};
    p.State = Kind::Third;
    p.Volume = 0.3f;
    p.Enabled = false;
    p.Stamp = 4102444800;
    p.Table["a"] = {"A", 1};
    auto back = FromJsonText<Profile>(ToJsonText(p));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->Coin, -7);
    EXPECT_EQ(back->Link, p.Link);
    ASSERT_EQ(back->Items.size(), 2u);
    EXPECT_EQ(back->Items[0].Name, "Zoë");
    EXPECT_EQ(back->Items[0].Score, 1);
    EXPECT_EQ(back->State, Kind::Third);
    EXPECT_EQ(back->Volume, 0.3f);
    EXPECT_FALSE(back->Enabled);
    EXPECT_EQ(back->Stamp, 4102444800);
    EXPECT_EQ(back->Table.at("a").Name, "A");
    EXPECT_EQ(ToJsonText(*back), ToJsonText(p));
}

TEST(JsonRecordTest, ReadsAnyOrderIgnoresUnknownMembersAndDefaultsMissingOnes) {
    auto p =
        FromJsonText<Profile>(R"({"Items":[{"Score":5,"Extra":[1,2]}],"Unknown":{"deep":true},"Coin":12})");
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->Coin, 12);
    ASSERT_EQ(p->Items.size(), 1u);
    EXPECT_EQ(p->Items[0].Score, 5);
    EXPECT_EQ(p->Items[0].Name, "");
    // Missing members keep what a default-constructed record holds.
    EXPECT_EQ(p->Link, std::nullopt);
    EXPECT_EQ(p->State, Kind::Second);
    EXPECT_EQ(p->Volume, 1.f);
    EXPECT_TRUE(p->Enabled);

    auto empty = FromJsonText<Profile>("{}");
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(empty->Coin, 40);
}

TEST(JsonRecordTest, NullReadsAsAnEmptyOptional) {
    auto p = FromJsonText<Profile>(R"({"Link":null})");
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->Link, std::nullopt);
    p = FromJsonText<Profile>(R"({"Link":""})");
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->Link, "");
}

TEST(JsonRecordTest, WrongTypesFailWithTheirPath) {
    struct Case {
        const char* text;
        const char* error;
    };
    const Case kCases[] = {
        {R"({"Coin":"40"})", "Coin: expected a whole number, found string"},
        {R"({"Coin":40.5})", "Coin: expected a whole number, found number 40.5"},
        {R"({"Coin":true})", "Coin: expected a whole number, found boolean"},
        {R"({"Coin":null})", "Coin: expected a whole number, found null"},
        {R"({"Coin":3000000000})", "Coin: expected a smaller whole number, found number 3000000000"},
        {R"({"Coin":-3000000000})", "Coin: expected a whole number in range, found number -3000000000"},
        {R"({"Link":5})", "Link: expected a string, found number 5"},
        {R"({"Items":{}})", "Items: expected an array, found object"},
        {R"({"Items":[{"Name":"a"},{"Name":7}]})", "Items[1].Name: expected a string, found number 7"},
        {R"({"Items":[3]})", "Items[0]: expected an object, found number 3"},
        {R"({"Table":{"u":{"Score":"x"}}})", "Table.u.Score: expected a whole number, found string"},
        {R"({"Volume":"loud"})", "Volume: expected a number, found string"},
        {R"({"Enabled":1})", "Enabled: expected true or false, found number 1"},
        {R"([1,2])", "expected an object, found array"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        std::string error;
        EXPECT_EQ(FromJsonText<Profile>(c.text, error), std::nullopt);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(FromJsonText<Profile>(c.text), std::nullopt);
    }
}

TEST(JsonRecordTest, TextThatIsNotJsonFailsWithoutThrowing) {
    for (const char* text : {"", "{", "{\"Coin\":}", "nonsense", "{\"Coin\":1} trailing"}) {
        SCOPED_TRACE(text);
        std::string error;
        EXPECT_EQ(FromJsonText<Profile>(text, error), std::nullopt);
        EXPECT_NE(error.find("parse error"), std::string::npos) << error;
    }
}

TEST(JsonRecordTest, RecordsConvertWithNlohmannDirectly) {
    Json j = Entry{"Ann", 2};
    EXPECT_EQ(j.dump(), R"({"Name":"Ann","Score":2})");
    EXPECT_EQ(j.get<Entry>().Score, 2);
    EXPECT_THROW(Json::parse(R"({"Score":"x"})").get<Entry>(), Json::type_error);
    std::vector<Entry> list = Json::parse(R"([{"Name":"B"}])");
    EXPECT_EQ(list.at(0).Name, "B");
}

TEST(JsonRecordTest, InvalidUtf8IsWrittenWithReplacementCharacters) {
    Entry e{"bad \xFF byte", 0};
    EXPECT_EQ(ToJsonText(e), "{\"Name\":\"bad \xEF\xBF\xBD byte\",\"Score\":0}");
}

}  // namespace bv::jsontest

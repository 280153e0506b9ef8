#include "game/quiz/QuestionDraw.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <unordered_map>

#include "engine/Random.h"
#include "engine/Resources.h"
#include "game/cloud/JsonHelper.h"
#include "game/core/GameManager.h"

namespace {

QuizData Question(const std::string& id, const std::string& subject) {
    QuizData q;
    q.Id = id;
    if (!subject.empty())
        q.Subject = subject;
    return q;
}

std::vector<std::string> Ids(const std::vector<QuizData>& questions) {
    std::vector<std::string> ids;
    for (const QuizData& q : questions)
        ids.push_back(q.Id);
    return ids;
}

// A shipped bank as the draw sees it: each question's id and subject (the rest does not take
// part, and leaving it out keeps 70,000 draws quick).
std::vector<QuizData> ShippedBank(const std::string& category) {
    auto text = bv::Resources::LoadText("Category/" + category);
    EXPECT_TRUE(text) << category;
    auto bank = bv::FromJsonText<CategoryData>(JsonHelper::fixJson(text.value_or("[]")));
    EXPECT_TRUE(bank) << category;
    std::vector<QuizData> drawn;
    for (const QuizData& q : bank ? bank->Items : std::vector<QuizData>{})
        drawn.push_back(Question(q.Id, q.Subject.value_or("")));
    return drawn;
}

// Two questions of the same subject in one list, as "id, id" (empty when there are none).
std::string RepeatedSubject(const std::vector<QuizData>& questions) {
    std::unordered_map<std::string, std::string> first;
    for (const QuizData& q : questions) {
        if (!q.Subject || q.Subject->empty())
            return q.Id + " has no subject";
        auto [at, fresh] = first.emplace(*q.Subject, q.Id);
        if (!fresh)
            return at->second + ", " + q.Id;
    }
    return "";
}

TEST(QuestionDrawTest, AQuestionWhoseSubjectCameEarlierIsLeftOutAndOneWithoutASubjectIsKept) {
    struct Case {
        const char* name;
        std::vector<QuizData> bank;
        std::set<std::string> alwaysKept;  // ids kept whatever the order
        size_t size;                       // questions after the draw
    };
    const std::vector<Case> cases = {
        {"capital and its reverse",
         {Question("capital-FR", "FR"), Question("capital-of-FR", "FR"), Question("flag-DE", "DE")},
         {"flag-DE"},
         2},
        {"three of one place",
         {Question("capital-PE", "PE"), Question("flag-PE", "PE"), Question("outline-PE", "PE")},
         {},
         1},
        {"no subject", {Question("a", ""), Question("b", ""), Question("c", "")}, {"a", "b", "c"}, 3},
        {"all different",
         {Question("flag-AR", "AR"), Question("flag-BR", "BR"), Question("flag-CL", "CL")},
         {"flag-AR", "flag-BR", "flag-CL"},
         3},
    };
    bv::Random::Seed(7);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::set<std::string> keptOfSameSubject;
        for (int run = 0; run < 200; ++run) {
            auto drawn = QuestionDraw::Classic(c.bank);
            ASSERT_EQ(drawn.size(), c.size);
            std::set<std::string> subjects;
            for (const QuizData& q : drawn) {
                if (q.Subject) {
                    EXPECT_TRUE(subjects.insert(*q.Subject).second) << q.Id;
                }
            }
            auto ids = Ids(drawn);
            for (const std::string& id : c.alwaysKept)
                EXPECT_NE(std::find(ids.begin(), ids.end(), id), ids.end()) << id;
            for (const std::string& id : ids)
                keptOfSameSubject.insert(id);
        }
        // Which question of a subject stays is random: over many draws each of them does.
        EXPECT_EQ(keptOfSameSubject.size(), c.bank.size());
    }
}

TEST(QuestionDrawTest, ARacePoolTakesAtMostSoManyOfEachBankAndNoSubjectTwice) {
    std::vector<std::vector<QuizData>> banks = {
        {Question("a1", "A"), Question("a2", "A"), Question("b1", "B"), Question("c1", "C"),
         Question("d1", "D")},
        {Question("e1", "E"), Question("e2", "E")},
        // A subject the first bank may already have taken.
        {Question("z-b", "B"), Question("z-f", "F"), Question("z-g", "G")},
    };
    bv::Random::Seed(11);
    for (int run = 0; run < 200; ++run) {
        auto pool = QuestionDraw::Race(banks, 3);
        EXPECT_EQ(RepeatedSubject(pool), "");
        std::map<char, int> perBank;
        for (const QuizData& q : pool)
            ++perBank[q.Id[0] == 'z' ? 'z' : q.Id[0] == 'e' ? 'y' : 'x'];
        EXPECT_EQ(perBank['x'], 3);  // four subjects, three taken
        EXPECT_EQ(perBank['y'], 1);  // one subject
        // The third bank's B question is left out when the first bank took B.
        EXPECT_GE(perBank['z'], 2);
        EXPECT_LE(perBank['z'], 3);
    }
}

// Every game from the shipped banks, drawn as the loading screen draws it: the questions played
// and the whole reserve behind them (swaps, top-ups) never hold two of one subject, and the draw
// still reaches every question of a bank.
TEST(QuestionDrawTest, TenThousandGamesOfEveryContinentAndOfTheRaceNeverAskAboutOnePlaceTwice) {
    const GameManager settings;
    std::vector<std::vector<QuizData>> banks;
    for (const std::string& category : settings.QuizContinent)
        banks.push_back(ShippedBank(category));
    constexpr int kGames = 10000;
    bv::Random::Seed(20261224);

    for (size_t b = 0; b < banks.size(); ++b) {
        SCOPED_TRACE(settings.QuizContinent[b]);
        std::set<std::string> everDrawn;
        for (int game = 0; game < kGames; ++game) {
            auto drawn = QuestionDraw::Classic(banks[b]);
            ASSERT_GT(drawn.size(), static_cast<size_t>(settings.ClassicModeQuestionsCnt));
            std::string repeat = RepeatedSubject(drawn);
            ASSERT_EQ(repeat, "") << "game " << game;
            for (int i = 0; i < settings.ClassicModeQuestionsCnt; ++i)
                everDrawn.insert(drawn[i].Id);
        }
        EXPECT_EQ(everDrawn.size(), banks[b].size());
    }

    for (int game = 0; game < kGames; ++game) {
        auto pool = QuestionDraw::Race(banks, 50);
        ASSERT_GT(pool.size(), static_cast<size_t>(settings.RaceAgainstTimeQuestionsCnt));
        ASSERT_EQ(RepeatedSubject(pool), "") << "race " << game;
    }
}

}  // namespace

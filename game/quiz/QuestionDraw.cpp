/*
 * Builds the question list of a single-player game by shuffling first and dropping repeated
 * subjects afterwards, so chance decides which question of a subject survives.
 */
#include "game/quiz/QuestionDraw.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <unordered_set>

#include "engine/Random.h"

namespace {

// Keeps, in order, up to `most` questions whose subjects are not yet in `asked`, and adds the
// kept ones' subjects to it.
void KeepNewSubjects(std::vector<QuizData>& questions, std::unordered_set<std::string>& asked,
                     std::size_t most) {
    std::vector<QuizData> kept;
    kept.reserve(std::min(questions.size(), most));
    for (QuizData& q : questions) {
        if (kept.size() == most)
            break;
        const std::string subject = q.Subject.value_or("");
        // An empty subject passes without being recorded. With `most` 3, the subjects A, B, A,
        // none keep A, B and the one without a subject.
        if (subject.empty() || asked.insert(subject).second)
            kept.push_back(std::move(q));
    }
    questions = std::move(kept);
}

}  // namespace

namespace QuestionDraw {

std::vector<QuizData> Classic(std::vector<QuizData> bank) {
    bv::Random::Shuffle(bank);
    std::unordered_set<std::string> asked;
    KeepNewSubjects(bank, asked, bank.size());
    return bank;
}

std::vector<QuizData> Race(std::vector<std::vector<QuizData>> banks, std::size_t perBank) {
    std::vector<QuizData> pool;
    std::unordered_set<std::string> asked;
    for (auto& bank : banks) {
        bv::Random::Shuffle(bank);
        // `asked` is shared by the banks, so a subject kept from an earlier bank is closed to the
        // later ones.
        KeepNewSubjects(bank, asked, perBank);
        pool.insert(pool.end(), std::make_move_iterator(bank.begin()), std::make_move_iterator(bank.end()));
    }
    // Without this second shuffle the pool would stay grouped by bank.
    bv::Random::Shuffle(pool);
    return pool;
}

}  // namespace QuestionDraw

#pragma once
// The order in which a single-player game meets the questions of its banks. A bank is put in
// random order (every question a fresh random key, sorted by key) and a question whose subject
// (the place it is about, QuizData::Subject) an earlier question already has is left out, so a
// game never asks two questions about one place and no question gives another away (a capital
// and its reverse, a largest city and the country of that city). A question without a subject
// is about nothing in particular and is always kept.
//
// The first questions of the result are the game, the rest its reserve (swaps, top-ups): every
// question of it is about a place of its own. Uses bv::Random; main thread.
#include <cstddef>
#include <vector>

#include "game/quiz/QuizData.h"

namespace QuestionDraw {

// One bank in random order, one question per subject.
std::vector<QuizData> Classic(std::vector<QuizData> bank);

// Up to `perBank` questions of each bank, each bank drawn as Classic in the given order, then
// the whole pool in random order (still one question per subject across the banks).
std::vector<QuizData> Race(std::vector<std::vector<QuizData>> banks, std::size_t perBank);

}  // namespace QuestionDraw

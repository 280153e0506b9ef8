/*
 * The answer is saved before the shuffled texts overwrite Op1, its only mark.
 */
#include "game/quiz/QuizData.h"

#include "engine/Random.h"

void QuizData::SuffleData() {
    CorrectAnswer = Op1;
    options = {Op1, Op2, Op3, Op4};
    bv::Random::Shuffle(options);
    Op1 = options[0];
    Op2 = options[1];
    Op3 = options[2];
    Op4 = options[3];
}

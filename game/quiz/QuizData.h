#pragma once
// One question and a list of them. In the bank Op1 is the correct answer; SuffleData puts the
// options in random order and keeps the answer in CorrectAnswer (a public member, so it
// travels with a question shared with the opponent). `image` and `options` are not stored.
#include <optional>
#include <string>
#include <vector>

#include "engine/JsonRecord.h"
#include "engine/Picture.h"

struct QuizData {
    std::string Id;
    std::string Question;
    std::optional<std::string> Link;  // picture address; empty or absent for a text-only question
    std::string Op1;
    std::string Op2;
    std::string Op3;
    std::string Op4;
    std::optional<std::string> CorrectAnswer;
    // The place the question is about (a country or territory code); a game asks one question
    // per subject (QuestionDraw). Absent: about no place in particular.
    std::optional<std::string> Subject;

    bv::PicturePtr image;
    std::vector<std::string> options;

    // CorrectAnswer = Op1, then the four options in shuffled order back into Op1..Op4.
    void SuffleData();
    std::string GetAnswer() const { return CorrectAnswer.value_or(""); }
    bv::PicturePtr GetImage() const { return image; }
    void SetImage(bv::PicturePtr picture) { image = std::move(picture); }
    bool HasPicture() const { return Link && !Link->empty(); }
};

BV_JSON_RECORD(QuizData, Id, Question, Link, Op1, Op2, Op3, Op4, CorrectAnswer, Subject)

struct CategoryData {
    std::vector<QuizData> Items;
};

BV_JSON_RECORD(CategoryData, Items)

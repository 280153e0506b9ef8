#pragma once
// A started game (splash managers, ads loaded) that opens "07_Game" with prepared text questions
// of the "Europe" bank, or "05_Category", and plays them: answers, taps by node name, waits in
// virtual time, counts log lines. The game screen's continue offer is the real one
// (ContinueOfferUi); a screen that has not built it yet gets it here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/Random.h"
#include "engine/Resources.h"
#include "engine/UiComponents.h"
#include "game/ads/AdmobManager.h"
#include "game/cloud/JsonHelper.h"
#include "game/core/GameManager.h"
#include "game/core/LevelManager.h"
#include "game/quiz/AdInGamePopup.h"
#include "game/quiz/QuizContent.h"
#include "game/quiz/QuizManager.h"
#include "game/screens/ContinueOfferUi.h"
#include "tests/unit/game/GameFixture.h"

class QuizEndFixture : public GameFixture {
  protected:
    bv::LogCapture log;

    void SetUp() override {
        GameFixture::SetUp();
        StartGame();
        bv::Random::Seed(5);
        Wait(1);  // the ads load
        ASSERT_NE(AdmobManager::Instance, nullptr);
    }

    GameManager& Game() { return *GameManager::instance; }
    ::Player& Profile() { return GameManager::instance->Player; }
    QuizManager& Quiz() { return *QuizManager::Instance; }
    QuizContent& Panel() { return *Quiz().Current(); }

    // The game as the loading screen hands it over: `count` text questions with shuffled options
    // and the rest of the bank as the reserve.
    void Prepare(GameType mode, int count = 10) {
        auto text = bv::Resources::LoadText("Category/Europe");
        ASSERT_TRUE(text);
        auto bank = bv::FromJsonText<CategoryData>(JsonHelper::fixJson(*text));
        ASSERT_TRUE(bank);
        std::vector<QuizData> questions;
        for (const QuizData& q : bank->Items)
            if (!q.HasPicture())
                questions.push_back(q);
        ASSERT_GT(static_cast<int>(questions.size()), count);
        Game().SelectedQuizData.clear();
        for (int i = 0; i < count; ++i) {
            questions[i].SuffleData();
            Game().SelectedQuizData.push_back(questions[i]);
        }
        Game().TotalQuizData.assign(questions.begin() + count, questions.end());
        Game().SelectedGameType = mode;
        Game().SelectedCategory = "Europe";
    }

    // Opens the game scene and runs the controller's start.
    void OpenGame(GameType mode, int count = 10) {
        Prepare(mode, count);
        LevelManager::instance->LoadLevel("07_Game");
        ASSERT_NE(QuizManager::Instance, nullptr);
        bv::Node* screenOffer = Quiz().AdPopUp.Get();
        if (!screenOffer || !screenOffer->Get<AdInGamePopup>())
            Quiz().AdPopUp = ContinueOfferUi::Build(*Quiz().canvas);
        Frames(1);
    }

    void OpenCategory() {
        LevelManager::instance->LoadLevel("05_Category");
        Frames(1);
    }

    AdInGamePopup& Offer() { return *Quiz().AdPopUp->Get<AdInGamePopup>(); }
    bool OfferShown() { return Quiz().AdPopUp && Quiz().AdPopUp->ActiveInHierarchy(); }

    void Wait(double seconds) { Frames(static_cast<int>(std::lround(seconds * 60))); }

    // Steps until the panel on screen takes answers (at most 5 s of play). A full-screen ad holds
    // the game; the player closes it as soon as its close control shows.
    void UntilAnswerable() {
        for (int i = 0; i < 300 && !(Quiz().Current() && Panel().AcceptsAnswers()); ++i) {
            Frames(1);
            if (Quiz().IsHeld()) {
                --i;
                if (bv::Node* close = engine->Find("AdClose"); close && close->ActiveInHierarchy())
                    close->Get<bv::Button>()->Click();
                ASSERT_LT(++heldFrames_, 60 * 60) << "held for a minute";
            }
        }
        ASSERT_TRUE(Quiz().Current() && Panel().AcceptsAnswers());
    }
    int heldFrames_ = 0;
    void Answer(bool correct) {
        UntilAnswerable();
        int option = Panel().CorrectAnswer;
        if (!correct)
            for (int i = 0; i < 4; ++i)
                if (i != Panel().CorrectAnswer) {
                    option = i;
                    break;
                }
        ASSERT_TRUE(Panel().Options[option]->Click());
    }
    // A wrong answer and the 1.5 s until the continue offer shows.
    void MissAndWaitForOffer() {
        Answer(false);
        Wait(QuizContent::ContinueOfferDelay + 0.1);
    }

    bool Shown(const std::string& name) {
        bv::Node* node = engine->Find(name);
        return node && node->ActiveInHierarchy();
    }
    // A tap on a shown, interactable control.
    void Tap(const std::string& name) {
        ASSERT_TRUE(Shown(name)) << name;
        bv::Button* button = engine->Find(name)->Get<bv::Button>();
        ASSERT_NE(button, nullptr) << name;
        ASSERT_TRUE(button->Click()) << name;
    }
    // A tap on a shown control inside `root` (names such as "CloseBtn" recur on a screen).
    void TapIn(bv::Node& root, const std::string& name) {
        bv::Node* node = root.Find(name);
        ASSERT_TRUE(node && node->ActiveInHierarchy()) << name;
        bv::Button* button = node->Get<bv::Button>();
        ASSERT_NE(button, nullptr) << name;
        ASSERT_TRUE(button->Click()) << name;
    }
    std::string TextOf(const std::string& name) {
        bv::Node* node = engine->Find(name);
        bv::Text* text = node ? node->Get<bv::Text>() : nullptr;
        return text ? text->text : "<no text " + name + ">";
    }
    int Count(const std::string& line) const {
        auto lines = log.Lines();
        return static_cast<int>(std::count(lines.begin(), lines.end(), line));
    }
    // The profile as stored under "Player".
    ::Player Stored() {
        auto stored = bv::FromJsonText<::Player>(Prefs().GetString("Player", ""));
        EXPECT_TRUE(stored);
        return stored.value_or(::Player{});
    }
    std::string Scene() const { return engine->ActiveSceneName(); }
};

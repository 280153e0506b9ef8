/*
 * Lets a script answer the question on screen and adds the running quiz's numbers to the state
 * dump. An answer first steps game time until the current panel accepts one, then either taps an
 * option's button, as a player would, or keeps stepping until the clock has decided the question.
 * Both paths read QuizManager::Instance again after stepping, since game time may change the quiz
 * meanwhile.
 */
#include "game/automation/QuizCommands.h"

#include <string>

#include "engine/Engine.h"
#include "game/automation/ScriptRunner.h"
#include "game/core/GameManager.h"
#include "game/quiz/QuizContent.h"
#include "game/quiz/QuizManager.h"

namespace QuizCommands {
namespace {

// A question change takes 0.5 + 0.7 + 1 s; a few seconds more cover a question still being
// added from the reserve.
constexpr double kWaitForQuestion = 6;

// Looks the panel up afresh each time, because the current one changes from question to question.
// Null covers a missing manager, a missing panel and a panel that takes no answers yet.
QuizContent* Answerable() {
    QuizManager* qm = QuizManager::Instance;
    QuizContent* panel = qm ? qm->Current() : nullptr;
    return panel && panel->AcceptsAnswers() ? panel : nullptr;
}

bool Answer(ScriptRunner& runner, const ScriptRunner::Line& line, std::string& error) {
    if (line.words.size() != 2) {
        error = "usage: answer correct|wrong|none|1|2|3|4";
        return false;
    }
    const std::string& how = line.words[1];
    // Stays 0 for the three words; "1" to "4" become 1 to 4, and the option index used below is
    // one less.
    int number = 0;
    if (how != "correct" && how != "wrong" && how != "none") {
        if (how.size() == 1 && how[0] >= '1' && how[0] <= '4') {
            number = how[0] - '0';
        } else {
            error = "expected correct, wrong, none or an option 1-4, found \"" + how + "\"";
            return false;
        }
    }
    // Without a manager this fails at once instead of stepping through the full six seconds. A
    // question that already takes answers costs no frame.
    if (!QuizManager::Instance ||
        !runner.StepUntil(kWaitForQuestion, [] { return Answerable() != nullptr; })) {
        error = "no question on screen";
        return false;
    }
    QuizContent* panel = Answerable();
    // The panel may be destroyed while time is stepped below; the Ref then tests false, where the
    // bare pointer would dangle.
    bv::Ref<QuizContent> held(panel);

    if (how == "none") {
        QuizManager* qm = QuizManager::Instance;
        bool race = qm->Mode() == GameType::RaceAgainstTime;
        // Two seconds of margin over the clock that matters: with 10 s left on the question, the
        // wait lasts up to 12 s.
        double limit = (race ? qm->RAT_TimeLeft : panel->RemainingTime) + 2;
        bool judged = runner.StepUntil(limit, [held, race] {
            QuizManager* now = QuizManager::Instance;
            // A panel that is gone counts as judged, because its question is over.
            if (!held || held->Decided())
                return true;
            return race && now && !now->StartTime;
        });
        if (!judged) {
            error = "expected the question's clock to run out within " + std::to_string(limit) + " s";
            return false;
        }
        return true;
    }

    int option = number - 1;
    if (number == 0) {
        const std::string answer = panel->Data().GetAnswer();
        option = -1;
        // Takes the first enabled option that fits. With the answer "Paris" and the options "Rome"
        // and "Paris", correct gives index 1 and wrong gives index 0. Options already disabled are
        // passed over.
        for (int i = 0; i < QuizContent::OptionCount; ++i) {
            bool isAnswer = panel->OptionText(i) == answer;
            if (panel->OptionEnabled(i) && isAnswer == (how == "correct")) {
                option = i;
                break;
            }
        }
        if (option < 0) {
            error = "expected an enabled " + how + " option, found none";
            return false;
        }
    }
    // Options may hold fewer buttons than the number asked for; such an index ends in the same
    // error as a disabled button.
    bv::Button* button =
        option < static_cast<int>(panel->Options.size()) ? panel->Options[option].Get() : nullptr;
    if (!button || !button->Click()) {
        error = "expected option " + std::to_string(option + 1) + " to take a tap, found it disabled";
        return false;
    }
    return true;
}

bv::Json QuizState() {
    QuizManager* qm = QuizManager::Instance;
    // With no quiz running the counter reads as JSON null.
    if (!qm)
        return nullptr;
    bv::Json state = bv::Json::object();
    state["currentQuestion"] = qm->CurrentQuestion;
    state["totalQuestion"] = qm->TotalQuestion;
    state["correctAnswers"] = qm->TotalCorrectAnswer;
    state["xpGained"] = qm->XPGained;
    state["starGained"] = qm->StarGained;
    state["raceTimeLeft"] = qm->RAT_TimeLeft;
    state["isPause"] = qm->isPause;
    state["isGameOver"] = qm->isGameOver;
    return state;
}

}  // namespace

void Register() {
    ScriptRunner::RegisterCommand("answer", Answer);
    ScriptRunner::RegisterCounter("quiz", QuizState);
}

}  // namespace QuizCommands

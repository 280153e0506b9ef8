/*
 * Runs one question on screen, from filling in its texts to leaving for the next one.
 * SetQuizContent loads the data, OnEnable sets the clock for the mode, and Update counts down
 * while StartTime is set, calling SelectAnswer(-1) when the time is up. SelectAnswer judges picks
 * and timeouts; single-player modes go on through GoOn, a match through SelectMatchAnswer and
 * GoOnInMatch. In a match judged_ means this player's part is settled, while decided_ means the
 * whole question is over. The RaceAgainstTime clock belongs to QuizManager and carries over from
 * question to question; the other modes count RemainingTime here.
 */
#include "game/quiz/QuizContent.h"

#include <algorithm>
#include <cstdio>

#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/Scheduler.h"
#include "engine/Tweens.h"
#include "game/core/GameManager.h"
#include "game/core/LevelManager.h"
#include "game/multiplayer/MultiplayerManager.h"
#include "game/quiz/CM_GameEnd.h"
#include "game/quiz/QuizManager.h"
#include "game/screens/Theme.h"

namespace {

GameType CurrentMode() {
    return GameManager::instance ? GameManager::instance->SelectedGameType : GameType::ClassicMode;
}

float ClassicSeconds() {
    return GameManager::instance ? GameManager::instance->ClassicModeSecondsCnt : 20.f;
}

float ChallangeSeconds() {
    return GameManager::instance ? GameManager::instance->ChallangeModeSecondsCnt : 10.f;
}

// "mm:ss" of a clock; a clock below 0 reads "00:00".
std::string MinutesAndSeconds(float seconds) {
    // Fractions are cut off, so 75.8 s reads "01:15". Minutes stop at 99, which keeps the text at
    // five characters.
    int whole = std::max(0, static_cast<int>(seconds));
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d", std::min(whole / 60, 99), whole % 60);
    return text;
}

double FrameTime() {
    return bv::Engine::Current().GetScheduler().DeltaTime();
}

const bv::Color kEliminatedText{40 / 255.f, 25 / 255.f, 7 / 255.f, 0.35f};

}  // namespace

void QuizContent::SetQuizContent(const QuizData& data) {
    data_ = data;
    bool withPicture = data.HasPicture();
    if (QuestionWithOutImageGO)
        QuestionWithOutImageGO->SetActive(!withPicture);
    if (QuestionWithImageGO)
        QuestionWithImageGO->SetActive(withPicture);
    if (QuestionNoImage)
        QuestionNoImage->text = withPicture ? "" : data.Question;
    if (QuestionWithImage)
        QuestionWithImage->text = withPicture ? data.Question : "";
    if (withPicture && QuestionImage)
        QuestionImage->SetPicture(data.GetImage(), data.Link.value_or(""));

    const std::string ops[OptionCount] = {data.Op1, data.Op2, data.Op3, data.Op4};
    CorrectAnswer = 0;
    // The answer is found by its text, which works for any order of the options: an answer equal
    // to Op3 gives index 2. The first match wins if two options read the same.
    auto match = std::find(std::begin(ops), std::end(ops), data.GetAnswer());
    if (match == std::end(ops))
        bv::Log::Info("Something went wrong!");
    else
        CorrectAnswer = static_cast<int>(match - std::begin(ops));
    for (int i = 0; i < OptionCount && i < static_cast<int>(Options.size()); ++i) {
        if (!Options[i])
            continue;
        if (auto* label = Options[i]->GetNode()->GetInChildren<bv::Text>())
            label->text = ops[i];
        SetLook(i, Look::Normal);
    }
}

void QuizContent::OnEnable() {
    if (audioSource)
        audioSource->SetMute(!QuizManager::SoundEnabled());
    MyAnswer = OpponentAnswer = -1;
    RAT_QuestionChange = false;
    StartTime = false;

    QuizManager* qm = QuizManager::Instance;
    switch (CurrentMode()) {
        case GameType::ChallangeMode:
            RemainingTime = TotalTime = ChallangeSeconds();
            break;
        // The clock and the goal continue from the previous question, so the bar may start partly
        // empty: 30 s left of 60 gives a fill of 0.5.
        case GameType::RaceAgainstTime:
            RemainingTime = qm ? qm->RAT_TimeLeft : 0;
            TotalTime = qm ? qm->RAT_TotalTime : 0;
            if (RAT_GoalTxt && qm)
                RAT_GoalTxt->text =
                    std::to_string(qm->RAT_GoalReached) + "/" + std::to_string(qm->RAT_CurrentGoal);
            if (TimerTxt)
                TimerTxt->text = MinutesAndSeconds(RemainingTime);
            if (FillerM1)
                FillerM1->fillAmount = TotalTime > 0 ? std::clamp(RemainingTime / TotalTime, 0.f, 1.f) : 0;
            break;
        default:
            RemainingTime = TotalTime = ClassicSeconds();
            if (TimerTxt)
                TimerTxt->text = std::to_string(static_cast<int>(TotalTime));
            if (FillerM1)
                FillerM1->fillAmount = 1;
            break;
    }

    // Fly-in: the question first, then the options top to bottom, in about 0.6 s.
    double delay = 0;
    // The delay grows by 0.08 s per element across both loops. With one part and four options the
    // last one starts at 0.32 s and ends at 0.62 s.
    auto popIn = [&](bv::Node& node) {
        node.transform.scale = {0, 0};
        bv::Tweens::Scale(node, 1.f, 0.3).SetEase(bv::Ease::OutBack).SetDelay(delay);
        delay += 0.08;
    };
    for (auto& part : parts)
        if (part)
            popIn(*part);
    for (auto& option : Options)
        if (option)
            popIn(*option->GetNode());
    if (closeButton)
        closeButton->interactable = true;
}

void QuizContent::Update() {
    if (!StartTime)
        return;
    QuizManager* qm = QuizManager::Instance;
    // While the game is held or over the countdown stands still, so neither a dialog nor an ad can
    // use up the question's time.
    if (qm && (qm->isGameOver || qm->IsHeld()))
        return;
    switch (CurrentMode()) {
        case GameType::RaceAgainstTime:
            RemainingTime = qm ? qm->RAT_TimeLeft : 0;
            if (TimerTxt)
                TimerTxt->text = MinutesAndSeconds(RemainingTime);
            if (FillerM1 && TotalTime > 0)
                FillerM1->fillAmount = std::clamp(RemainingTime / TotalTime, 0.f, 1.f);
            break;
        case GameType::ClassicMode:
            // The frame that takes the clock to 0 or below still draws it, clamped to 0; the next
            // frame ends the question. With 0.01 s left and a frame of 0.016 s, RemainingTime
            // becomes -0.006 and the text reads "0".
            if (RemainingTime > 0) {
                RemainingTime -= static_cast<float>(FrameTime());
                float fill = TotalTime > 0 ? std::clamp(RemainingTime / TotalTime, 0.f, 1.f) : 0;
                if (FillerM1)
                    FillerM1->fillAmount = fill;
                if (TimerTxt)
                    TimerTxt->text = std::to_string(std::max(0, static_cast<int>(RemainingTime)));
            } else {
                SelectAnswer(-1);
                StartTime = false;
            }
            break;
        default:
            if (RemainingTime > 0) {
                // Same countdown as ClassicMode, but the match's clock is drawn by QuizManager
                // instead of this panel.
                RemainingTime -= static_cast<float>(FrameTime());
                if (qm)
                    qm->UpdateTime(TotalTime > 0 ? std::clamp(RemainingTime / TotalTime, 0.f, 1.f) : 0,
                                   std::to_string(std::max(0, static_cast<int>(RemainingTime))));
            } else {
                SelectAnswer(-1);
                StartTime = false;
            }
            break;
    }
}

// The common test for a press that may still matter: SelectAnswer uses it for picks and the
// power-up bar asks it before spending a unit. A timeout does not pass through it.
bool QuizContent::AcceptsAnswers() const {
    QuizManager* qm = QuizManager::Instance;
    return GetNode()->ActiveInHierarchy() && StartTime && !decided_ && !judged_ && (!qm || qm->ClockRuns());
}

std::string QuizContent::OptionText(int option) const {
    if (option < 0 || option >= static_cast<int>(Options.size()) || !Options[option])
        return {};
    auto* label = Options[option]->GetNode()->GetInChildren<bv::Text>();
    return label ? label->text : std::string();
}

bool QuizContent::OptionEnabled(int option) const {
    return option >= 0 && option < static_cast<int>(Options.size()) && Options[option] &&
           Options[option]->interactable;
}

// Takes an option index, or a negative value when the question ends without a pick. Negative
// values skip the clock test below, because the timeout arrives when the clock has already run
// out.
void QuizContent::SelectAnswer(int option) {
    QuizManager* qm = QuizManager::Instance;
    if ((qm && qm->isGameOver) || decided_)
        return;
    if (option >= static_cast<int>(Options.size())) {
        bv::Log::Error("No option " + std::to_string(option) + " on this question");
        return;
    }
    // A pick counts only while the question's clock runs: not in the second before it starts, not
    // under the quit dialog or an ad.
    if (option >= 0 && !AcceptsAnswers())
        return;
    GameType mode = CurrentMode();
    if (mode == GameType::ChallangeMode) {
        SelectMatchAnswer(option);
        return;
    }
    // With the double chance armed the options stay enabled, so that a wrong first pick leaves the
    // others open.
    if (!Power_2X_Active)
        DisableAll();

    bool correct = false;
    if (option < 0) {
        Power_2X_Active = false;
    } else {
        if (option == CorrectAnswer) {
            correct = true;
            SetLook(option, Look::Correct);
            // Clearing the double chance here makes a correct pick pass the check below and decide
            // the question; otherwise it would be treated as a first miss.
            Power_2X_Active = false;
            if (qm)
                qm->CountCorrectAnswer();
            if (mode == GameType::RaceAgainstTime) {
                PlayClip(correctAnsClip);
                if (qm && RAT_GoalTxt)
                    RAT_GoalTxt->text = qm->UpdateGoal(1);
                else if (qm)
                    qm->UpdateGoal(1);
                SpawnEffect("Effect/Effect+5");
                if (qm)
                    qm->RAT_TimeLeft += 5;
                ShowSharedClock(true);
            }
        } else {
            SetLook(option, Look::Wrong);
            PlayClip(wrongAnsClip);
            if (mode == GameType::RaceAgainstTime) {
                SpawnEffect("Effect/Effect-10");
                // The penalty is applied before GoOn looks at the clock. With 8 s left a wrong
                // pick gives -2, which shows as "00:00" and keeps GoOn from changing the question.
                // With the double chance armed, the first miss costs the 10 s as well.
                if (qm)
                    qm->RAT_TimeLeft -= 10;
                ShowSharedClock(true);
            }
        }
        // Still armed means the pick was wrong: the double chance lets the player pick again.
        if (Power_2X_Active) {
            if (Options[option])
                Options[option]->interactable = false;
            // The second chance is used up, so the next pick decides the question whatever it is.
            Power_2X_Active = false;
            return;
        }
    }

    // From here on further picks and timeouts return at the top of SelectAnswer, so a question is
    // scored and left once.
    decided_ = true;
    DisableAll();
    // Also reached after a wrong pick or a timeout, so the player sees the right option.
    SetLook(CorrectAnswer, Look::Correct);
    GoOn(correct);
}

void QuizContent::GoOn(bool wasCorrect) {
    QuizManager* qm = QuizManager::Instance;
    if (!qm)
        return;
    switch (CurrentMode()) {
        case GameType::RaceAgainstTime:
            // With no time left the next question is not opened; RAT_QuestionChange records that a
            // change was due.
            if (qm->RAT_TimeLeft > 0)
                qm->ChangeQuestion(-1);
            else
                RAT_QuestionChange = true;
            break;
        case GameType::ClassicMode:
            StartTime = false;
            // A miss on the last question gets no continue offer: it goes through ChangeQuestion
            // like a correct answer.
            if (!wasCorrect && !qm->IsLastQuestion()) {
                qm->DidAnswerAllCorrect = false;
                StartTask(ShowAdPopUpAfter(ContinueOfferDelay));
            } else {
                qm->ChangeQuestion(-1);
            }
            break;
        default:
            break;
    }
}

// Disables up to `cnt` wrong options at random, never the correct one. The count is first cut to
// the wrong options still enabled, since the loop draws until it has removed that many and would
// otherwise never end. If a double chance already disabled one of three wrong options, a request
// for 3 removes 2.
void QuizContent::EliminateOption(int cnt) {
    int candidates = 0;
    for (int i = 0; i < static_cast<int>(Options.size()); ++i)
        if (i != CorrectAnswer && OptionEnabled(i))
            ++candidates;
    cnt = std::min(cnt, candidates);
    int removed = 0;
    while (removed < cnt) {
        int i = bv::Random::Range(0, static_cast<int>(Options.size()));
        if (i == CorrectAnswer || !OptionEnabled(i)) {
            bv::Log::Info("Skip");
            continue;
        }
        SetLook(i, Look::Disabled);
        Options[i]->interactable = false;
        ++removed;
    }
}

void QuizContent::CloseGame() {
    // The quit dialog holds the game (QuizManager's hold rule) until the player stays or quits.
    if (QuizManager* qm = QuizManager::Instance)
        qm->OpenQuitDialog(*this);
}

bv::Task QuizContent::ShowAdPopUpAfter(double seconds) {
    if (QuizManager* qm = QuizManager::Instance)
        co_await qm->PlaySeconds(seconds);
    ShowAdPopUp();
}

void QuizContent::ShowAdPopUp() {
    if (QuizManager::Instance)
        QuizManager::Instance->ShowAdPopUp();
}

void QuizContent::FlyOut() {
    // The close button stays, and takes taps, until the next panel's covers it: the quit dialog
    // may open during a question change.
    double delay = 0;
    // Runs the fly-in backwards, last option first, with starts 0.06 s apart. After four options
    // the last part starts at 0.24 s and is gone at 0.49 s.
    auto shrink = [&](bv::Node& node) {
        bv::Tweens::Scale(node, 0.f, 0.25).SetEase(bv::Ease::InBack).SetDelay(delay);
        delay += 0.06;
    };
    for (auto it = Options.rbegin(); it != Options.rend(); ++it)
        if (*it)
            shrink(*(*it)->GetNode());
    for (auto it = parts.rbegin(); it != parts.rend(); ++it)
        if (*it)
            shrink(**it);
    Invoke("Hide", FlyOutHideDelay, [this] { GetNode()->SetActive(false); });
}

// Gives an option its picture, text colour and marks for one state. It does not touch
// `interactable`, so callers that also want to block taps set that themselves.
void QuizContent::SetLook(int option, Look look) {
    if (option < 0 || option >= static_cast<int>(Options.size()) || !Options[option])
        return;
    bv::Node* node = Options[option]->GetNode();
    auto* image = node->Get<bv::Image>();
    // The child named "Label" is preferred, so another text under the option is not recoloured by
    // mistake; the first text found is the fallback.
    bv::Node* labelNode = node->Find("Label");
    auto* label = labelNode ? labelNode->Get<bv::Text>() : node->GetInChildren<bv::Text>();
    bv::PicturePtr picture;
    bv::Color fallback = Theme::PanelLight;
    bv::Color tint{1, 1, 1, 1};
    bv::Color text = Theme::TextDark;
    switch (look) {
        case Look::Normal:
            picture = NormalAnsOptionImage, fallback = {0.95f, 0.94f, 1, 1};
            break;
        case Look::Correct:
            picture = CorrectAnsOptionImage, fallback = Theme::Correct, text = Theme::TextLight;
            break;
        case Look::Wrong:
            picture = WrongAnsOptionImage, fallback = Theme::Wrong, text = Theme::TextLight;
            break;
        case Look::Disabled:
            picture = DisabledAnsOptionImage, fallback = Theme::Grey, tint = {1, 1, 1, 0.35f},
            text = kEliminatedText;
            break;
    }
    if (image) {
        if (picture) {
            image->SetPicture(picture, picture->name);
            image->color = tint;
        } else {
            // The fallback colour takes its alpha from the tint, so an eliminated option without a
            // picture is as faint (0.35) as one with a picture.
            image->color = {fallback.r, fallback.g, fallback.b, tint.a};
        }
    }
    if (label) {
        label->color = text;
        // Light text on a coloured answer is outlined, so it reads on any colour.
        label->outlineColor = Theme::Outline;
        label->outlineWidth = text == Theme::TextLight ? 4 : 0;
    }
    // The marks that tell the result by shape: a tick on the right option, a cross on a wrong one.
    if (bv::Node* tick = node->Find("Tick"))
        tick->SetActive(look == Look::Correct);
    if (bv::Node* cross = node->Find("Cross"))
        cross->SetActive(look == Look::Wrong);
}

void QuizContent::DisableAll() {
    for (auto& option : Options)
        if (option)
            option->interactable = false;
}

// Copies QuizManager's clock at once after a bonus or penalty, rather than waiting for the next
// Update.
void QuizContent::ShowSharedClock(bool punch) {
    QuizManager* qm = QuizManager::Instance;
    RemainingTime = qm ? qm->RAT_TimeLeft : 0;
    if (!TimerTxt)
        return;
    TimerTxt->text = MinutesAndSeconds(RemainingTime);
    if (punch) {
        bv::Node& clock = *TimerTxt->GetNode();
        // Back to full size first, so a punch that begins while an earlier one is still running
        // does not start from a stretched scale.
        clock.transform.scale = {1, 1};
        bv::Tweens::PunchScale(clock, {0.15f, 0.15f}, 0.6).SetLoops(2);
    }
}

void QuizContent::PlayClip(const std::string& clip) {
    if (!audioSource || clip.empty())
        return;
    audioSource->clip = clip;
    audioSource->Play();
}

void QuizContent::SpawnEffect(const std::string& resource) {
    if (EffectZone)
        bv::Engine::Current().Instantiate(resource, *EffectZone);
}

int QuizContent::GetScore(float remaining) {
    // Whole seconds left, but at least 4 points: 7.9 s gives 7 and 2.5 s gives 4.
    return std::max(4, static_cast<int>(remaining));
}

// The highest draw at which BotAnswer picks the correct option outright. The limits are exclusive:
// 99 XP gives 99, 100 XP gives 119.
int QuizContent::BotThreshold(int xp) {
    if (xp < 100)
        return 99;
    if (xp < 250)
        return 119;
    if (xp < 500)
        return 139;
    if (xp < 1000)
        return 149;
    return 0;
}

// The match's half of SelectAnswer. A pick is judged, scored and sent or answered by the bot,
// while a negative value settles the question without a pick; both then ask GoOnInMatch whether
// the question can end.
void QuizContent::SelectMatchAnswer(int option) {
    QuizManager* qm = QuizManager::Instance;
    if (option >= 0) {
        // One final pick per player: the question may stay open for the opponent after this player
        // is done.
        if (judged_)
            return;
        if (!Power_2X_Active)
            DisableAll();
        bool correct = option == CorrectAnswer;
        if (correct) {
            SetLook(option, Look::Correct);
            Power_2X_Active = false;
            if (qm)
                qm->CountCorrectAnswer();
        } else {
            SetLook(option, Look::Wrong);
            PlayClip(wrongAnsClip);
        }
        if (Power_2X_Active) {
            if (Options[option])
                Options[option]->interactable = false;
            Power_2X_Active = false;
            // Returns before judged_ and MyAnswer are set, so nothing is scored or sent for the
            // first miss of a double chance.
            return;
        }
        judged_ = true;
        DisableAll();
        SetLook(CorrectAnswer, Look::Correct);
        MyAnswer = option;
        MultiplayerManager* match = MultiplayerManager::Instance;
        if (correct) {
            if (match)
                match->Player1CorrectAns += 1;
            if (qm) {
                // Added before the QuizInfo is built, so the score sent to the opponent already
                // includes this question.
                qm->Player1Score += GetScore(RemainingTime);
                qm->UpdateMPScores();
            }
        }
        if (!QuizManager::AgainstBot()) {
            QuizInfo info{qm ? qm->CurrentQuestion : 0, option, std::max(0, static_cast<int>(RemainingTime)),
                          qm ? qm->Player1Score : 0};
            match->SetLocalPlayerAnswer([] { bv::Log::Info("Answer Sent!"); }, info,
                                        [](const std::optional<APIs::AggregateError>& error) {
                                            if (error)
                                                bv::Log::Error(error->Text());
                                        });
        } else if (RemainingTime > 3 && OpponentAnswer == -1) {
            // The bot answers 1 to 2 s after the player's pick, which fits because more than 3 s
            // are left. With less time no bot answer is scheduled and the question runs until the
            // clock ends it.
            Invoke("BotAnswer", bv::Random::RangeFloat(1, 2), [this] { BotAnswer(); });
        }
    } else if (!judged_) {
        // The time is up (or the question ends) without a pick of this player's.
        judged_ = true;
        Power_2X_Active = false;
        DisableAll();
        SetLook(CorrectAnswer, Look::Correct);
    }
    GoOnInMatch();
}

void QuizContent::GoOnInMatch() {
    QuizManager* qm = QuizManager::Instance;
    if (decided_ || !qm)
        return;
    // With time left both answers are needed: a pick at 4 s without an opponent's answer waits. At
    // 0 s the question ends even if one or both are missing.
    if (RemainingTime > 0 && (MyAnswer == -1 || OpponentAnswer == -1))
        return;
    // Set before anything is counted, so a late answer or timeout cannot add to the opponent's
    // tally again.
    decided_ = true;
    StartTime = false;
    if (OpponentAnswer >= 0 && OpponentAnswer < static_cast<int>(Options.size()) && Options[OpponentAnswer]) {
        // The mark for the opponent's choice is found by position as the option's second child, so
        // the order of the children matters.
        const auto& children = Options[OpponentAnswer]->GetNode()->Children();
        if (children.size() > 1) {
            bv::Node& mark = *children[1];
            mark.SetActive(true);
            mark.transform.scale = {0, 0};
            bv::Tweens::Scale(mark, 1.f, 0.25);
        }
        if (OpponentAnswer == CorrectAnswer) {
            if (MultiplayerManager::Instance)
                MultiplayerManager::Instance->Player2CorrectAns += 1;
            qm->UpdateMPScores();
        }
    }
    if (!qm->IsLastQuestion()) {
        qm->ChangeQuestion(-1);
        return;
    }
    if (MultiplayerManager* match = MultiplayerManager::Instance) {
        if (!match->IsBotMode())
            match->StopListeningForQuiz();
        // The final scores move to the MultiplayerManager before "09_MultiGameOver" is loaded one
        // second later.
        match->Player1Score = qm->Player1Score;
        match->Player2Score = qm->Player2Score;
        // Once either side has recorded the loss of sync it stays recorded.
        match->isOutOfSync = match->isOutOfSync || qm->isOutOfSync;
    }
    bv::Log::Info("Correct ans " + data_.GetAnswer());
    Invoke("OnGameOver", 1.0, [this] { OnGameOver(); });
}

void QuizContent::OnGameOver() {
    if (LevelManager::instance)
        LevelManager::instance->LoadLevel("09_MultiGameOver");
}

// Chooses and scores the bot's answer, unless an opponent's answer is already there.
void QuizContent::BotAnswer() {
    if (OpponentAnswer != -1)
        return;
    int xp = GameManager::instance ? GameManager::instance->Player.XP : 0;
    int draw = bv::Random::Range(1, 200);
    int threshold = BotThreshold(xp);
    // At 300 XP the threshold is 139: a draw of 120 takes the correct option, a draw of 150 picks
    // any of the four, which can still be the right one.
    int pick = threshold > 0 && draw <= threshold ? CorrectAnswer : bv::Random::Range(0, OptionCount);
    OpponentAnswer = pick;
    QuizManager* qm = QuizManager::Instance;
    // Scored with the time left now, not at the player's pick, so the bot's delay costs it points.
    // The count of its correct answers is raised later, in GoOnInMatch.
    if (pick == CorrectAnswer && qm)
        qm->Player2Score += GetScore(RemainingTime);
    // The player is already done, so this answer completes the pair: SelectAnswer(-1) leads to
    // GoOnInMatch without judging the player again.
    if (MyAnswer != -1 || judged_) {
        SelectAnswer(-1);
        StartTime = false;
    }
}

// Takes the opponent's option index. If this player is still thinking it is only stored, and the
// question ends with the player's own pick or the clock.
void QuizContent::OpponentPlayerAnswer(int index) {
    OpponentAnswer = index;
    if (MyAnswer != -1 || judged_) {
        SelectAnswer(-1);
        StartTime = false;
    }
}

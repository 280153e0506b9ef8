#include "game/quiz/QuizContent.h"

#include <algorithm>
#include <cstdio>

#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/Scheduler.h"
#include "engine/Tweens.h"
#include "game/core/GameManager.h"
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
            // The one-against-one clock runs with the multiplayer answer exchange.
            break;
    }
}

bool QuizContent::AcceptsAnswers() const {
    QuizManager* qm = QuizManager::Instance;
    return GetNode()->ActiveInHierarchy() && StartTime && !decided_ && (!qm || qm->ClockRuns());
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
    if (!Power_2X_Active)
        DisableAll();

    bool correct = false;
    if (option < 0) {
        Power_2X_Active = false;
    } else {
        if (option == CorrectAnswer) {
            correct = true;
            SetLook(option, Look::Correct);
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
                if (qm)
                    qm->RAT_TimeLeft -= 10;
                ShowSharedClock(true);
            }
        }
        // Still armed means the pick was wrong: the double chance lets the player pick again.
        if (Power_2X_Active) {
            if (Options[option])
                Options[option]->interactable = false;
            Power_2X_Active = false;
            return;
        }
    }

    decided_ = true;
    DisableAll();
    SetLook(CorrectAnswer, Look::Correct);
    GoOn(correct);
}

void QuizContent::GoOn(bool wasCorrect) {
    QuizManager* qm = QuizManager::Instance;
    if (!qm)
        return;
    switch (CurrentMode()) {
        case GameType::RaceAgainstTime:
            if (qm->RAT_TimeLeft > 0)
                qm->ChangeQuestion(-1);
            else
                RAT_QuestionChange = true;
            break;
        case GameType::ClassicMode:
            StartTime = false;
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

void QuizContent::SetLook(int option, Look look) {
    if (option < 0 || option >= static_cast<int>(Options.size()) || !Options[option])
        return;
    bv::Node* node = Options[option]->GetNode();
    auto* image = node->Get<bv::Image>();
    auto* label = node->GetInChildren<bv::Text>();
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
            image->color = {fallback.r, fallback.g, fallback.b, tint.a};
        }
    }
    if (label)
        label->color = text;
}

void QuizContent::DisableAll() {
    for (auto& option : Options)
        if (option)
            option->interactable = false;
}

void QuizContent::ShowSharedClock(bool punch) {
    QuizManager* qm = QuizManager::Instance;
    RemainingTime = qm ? qm->RAT_TimeLeft : 0;
    if (!TimerTxt)
        return;
    TimerTxt->text = MinutesAndSeconds(RemainingTime);
    if (punch) {
        bv::Node& clock = *TimerTxt->GetNode();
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

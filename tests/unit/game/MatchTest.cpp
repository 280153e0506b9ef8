// One against one with a scripted opponent on the same game database: pairing by the matchmaking
// service, the shared quiz, the answers both ways, the rematch handshake from either side, the
// refusals, the stalled opponent, and a search closed or answered too late.
#include <gtest/gtest.h>

#include <set>

#include "game/multiplayer/MatchMakingManager.h"
#include "game/multiplayer/MultiplayerGameOver.h"
#include "game/quiz/QuizContent.h"
#include "game/quiz/QuizManager.h"
#include "tests/unit/game/MatchFixture.h"

namespace {

// Returns a text that names the node when the node or its text is missing, so a failed comparison
// tells which one was not found.
std::string TextOf(bv::Engine& engine, const std::string& name) {
    bv::Node* node = engine.Find(name);
    auto* text = node ? node->Get<bv::Text>() : nullptr;
    return text ? text->text : "<missing " + name + ">";
}

// Joins the id, the question and the four options in their order, so two quizzes with the same
// questions but shuffled options compare as different.
std::vector<std::string> Shown(const std::vector<QuizData>& questions) {
    std::vector<std::string> rows;
    for (const auto& q : questions)
        rows.push_back(q.Id + "|" + q.Question + "|" + q.Op1 + "|" + q.Op2 + "|" + q.Op3 + "|" + q.Op4);
    return rows;
}

// PlayToResult brings both sides to the result screen, where the rematch tests begin. The tests of
// a stalled, late or closed search drive the steps before that themselves.
class MatchTest : public MatchFixture {
  protected:
    // Gives null while no manager exists, between questions and once a panel takes no more
    // answers, so it can be polled until the next question is open.
    QuizContent* Panel() {
        QuizManager* qm = QuizManager::Instance;
        QuizContent* panel = qm ? qm->Current() : nullptr;
        return panel && panel->AcceptsAnswers() ? panel : nullptr;
    }

    // Pairs the player with the opponent, lets `playerHosts` decide who builds the quiz, and plays
    // the seven questions, each side answering in turn first. Ends on the result screen.
    // A nonzero `opponentStateAtEnd` is the opponent's state written after the last answer, before
    // the result screen listens for the rematch answer.
    void PlayToResult(bool playerHosts, int opponentStateAtEnd = 0) {
        StartOnMainMenu();
        // Counted before the search starts, so everything the match attaches later lies above this
        // number.
        listenersBefore = db->ListenerCount();
        JoinQueue();
        StartSearch();
        // The id is empty until the pairing has been written; the poll stores it in `gameId`,
        // which the paths below are built from.
        ASSERT_TRUE(Within(2, [&] { return !(gameId = TakeGameId()).empty(); }));
        nlohmann::json info = Read(Game("gameInfo"));
        EXPECT_EQ(info["gameId"], gameId);
        // Compared as a set, because the order of the two players does not matter.
        EXPECT_EQ(std::set<std::string>(info["playersIds"].begin(), info["playersIds"].end()),
                  (std::set<std::string>{Me(), kOpponent}));
        EXPECT_TRUE(Read("matchmaking/" + Me()).is_null()) << "the game left the queue";

        // The id passed here is the one that holds the turn, and the player who holds the turn
        // builds the quiz.
        ShareCard(playerHosts ? Me() : std::string(kOpponent));
        MultiplayerManager* match = MultiplayerManager::Instance;
        CategoryData quiz;
        if (playerHosts) {
            ASSERT_TRUE(Within(3, [&] { return PushedQuiz(1).has_value(); }));
            quiz = *PushedQuiz(1);
            EXPECT_TRUE(match->isHost);
        } else {
            // That nothing is built can only be seen by waiting: a player who wrongly hosted would
            // have this second to push a quiz.
            Seconds(1);
            EXPECT_FALSE(PushedQuiz(1)) << "the player who does not hold the turn builds nothing";
            EXPECT_FALSE(match->isHost);
            // From here the opponent plays host, and the player must take over this quiz.
            quiz = PushQuiz(1);
        }
        ASSERT_EQ(quiz.Items.size(), 7u);
        ASSERT_TRUE(Within(2, [&] { return match->isReadyToPlay; }));
        EXPECT_EQ(log.Contains("Quiz sent successfully!"), playerHosts);
        EXPECT_EQ(TextOf(*engine, "P2_Name"), "Olga");
        ASSERT_TRUE(Within(3, [&] { return InScene("06_Loading"); }));
        // The opponent reports ready only once the player is on the loading screen; the game scene
        // and the log line below follow from it.
        SetState(2);
        ASSERT_TRUE(Within(6, [&] { return InScene("08_MultiGame"); }));
        EXPECT_TRUE(log.Contains("All players are ready for Game!"));
        EXPECT_FALSE(MultiplayerManager::Instance->IsBotMode());
        EXPECT_EQ(Shown(GameManager::instance->SelectedQuizData), Shown(quiz.Items))
            << "both play the same questions in the same option order";
        // The loop below counts its questions from 0, so this first entry with question -1 answers
        // none of them.
        Answer(-1, 0, 0, 0);

        int opponentScore = 0;
        for (int i = 0; i < 7; ++i) {
            SCOPED_TRACE("question " + std::to_string(i));
            ASSERT_TRUE(Within(4, [&] { return Panel() != nullptr; }));
            QuizContent* panel = Panel();
            bv::Ref<QuizContent> held(panel);
            // Gives 0, 1, 2, 3, 0, 1, 2 over the seven questions, so the opponent is right only
            // where the correct option happens to be at that place.
            const int opponentPick = i % 4;
            // Kept as a lambda because it runs either before or after the player's click. It adds
            // 8 points only for a correct pick and checks that the panel and the running score
            // both follow.
            auto opponentAnswers = [&] {
                if (opponentPick == panel->CorrectAnswer)
                    opponentScore += 8;
                Answer(i, opponentPick, 8, opponentScore);
                Frames(2);
                EXPECT_EQ(held->OpponentAnswer, opponentPick);
                EXPECT_EQ(QuizManager::Instance->Player2Score, opponentScore);
            };
            // On questions 0, 2, 4 and 6 the opponent answers first, on 1, 3 and 5 the player
            // does, so both orders are covered in one match.
            if (i % 2 == 0)
                opponentAnswers();
            ASSERT_TRUE(panel->Options[panel->CorrectAnswer]->Click());
            Frames(2);
            // What the opponent would read: the player's entry must carry this question's index,
            // the chosen option and the new total.
            nlohmann::json mine = Read(Game("Play/" + Me()));
            EXPECT_EQ(mine["que"], i);
            EXPECT_EQ(mine["op"], panel->CorrectAnswer);
            EXPECT_EQ(mine["score"], QuizManager::Instance->Player1Score);
            if (i % 2 == 1)
                opponentAnswers();
            // Both sides have answered by now in either order, which is what decides the question.
            ASSERT_TRUE(held->Decided());
            EXPECT_TRUE(held->Options[opponentPick]->GetNode()->Children()[1]->ActiveSelf())
                << "the opponent's mark shows on its pick";
        }
        // Writes the state while the last question is still on screen. The log check proves the
        // order: if the listener were already attached, this would no longer be the early request.
        if (opponentStateAtEnd != 0) {
            ASSERT_FALSE(log.Contains("Binding")) << "the result screen is not listening yet";
            SetState(opponentStateAtEnd);
        }
        ASSERT_TRUE(Within(4, [&] { return InScene("09_MultiGameOver"); }));
        EXPECT_EQ(TextOf(*engine, "P2_Name"), "Olga");
        EXPECT_EQ(TextOf(*engine, "P2_Score"), std::to_string(opponentScore));
        // The player's points depend on the seconds left, so the expected text comes from the
        // match object, while the opponent's total was counted above.
        EXPECT_EQ(TextOf(*engine, "P1_Score"), std::to_string(MultiplayerManager::Instance->Player1Score));
    }

    // The number of listeners on the main menu before the search, to which leaving the match must
    // return.
    size_t listenersBefore = 0;
};

TEST_F(MatchTest, ThePlayerHostsAndAcceptsTheOpponentsRematchWithANewQuiz) {
    PlayToResult(true);
    // A copy, taken now because game 2 replaces the match's selected quiz.
    CategoryData first = MultiplayerManager::Instance->selectedQuizData;

    // A state of 3 from the opponent is a request for a rematch, and here it comes before the
    // player has asked.
    SetState(3);
    Frames(3);
    EXPECT_TRUE(Visible("ChallangePopUp"));
    EXPECT_EQ(TextOf(*engine, "ChallangedPopUpTxt"), "Olga sent you a Challange!");
    // The dialog, over the screen's own countdown, counts down too: 10 two seconds after the request.
    Seconds(2.1);
    EXPECT_TRUE(Visible("ChallangePopUpTimerTxt"));
    EXPECT_EQ(TextOf(*engine, "ChallangePopUpTimerTxt"), "10");
    ASSERT_TRUE(Tap("AcceptBtn"));
    ASSERT_TRUE(Within(4, [&] { return PushedQuiz(2).has_value(); })) << "the host builds game 2";
    EXPECT_EQ(MultiplayerManager::Instance->Round, 2);
    EXPECT_NE(Shown(PushedQuiz(2)->Items), Shown(first.Items));
    // The match asks one question per place, so no question gives another away.
    for (const CategoryData& quiz : {first, *PushedQuiz(2)}) {
        // A set drops repeats: seven questions with one place used twice would leave six entries
        // and fail the size check. A question without a place counts as "" and is caught
        // separately.
        std::set<std::string> places;
        for (const QuizData& q : quiz.Items)
            places.insert(q.Subject.value_or(""));
        EXPECT_EQ(places.size(), quiz.Items.size());
        EXPECT_FALSE(places.contains(""));
    }
    EXPECT_TRUE(Within(3, [&] { return InScene("06_Loading"); }));
}

TEST_F(MatchTest, TheOpponentHostsAndThePlayersRematchRequestIsAnsweredWithTheOpponentsQuiz) {
    PlayToResult(false);
    ASSERT_TRUE(Tap("RevengeBtn"));
    ASSERT_TRUE(Within(3, [&] { return Read(Game("state/" + Me())) == 3; })) << "the request is written";
    // Sent only after the player's own 3 has been seen in the database, so it is an answer to that
    // request and not a request of its own.
    SetState(3);
    Seconds(1);
    EXPECT_EQ(MultiplayerManager::Instance->Round, 2);
    // Round 2 has begun, but a player who does not host has to wait for the opponent's quiz; the
    // loading screen comes only after it is pushed.
    EXPECT_TRUE(Read(Game("quiz2")).is_null()) << "only the host builds the next quiz";
    CategoryData second = PushQuiz(2);
    ASSERT_TRUE(Within(3, [&] { return InScene("06_Loading"); }));
    EXPECT_EQ(Shown(MultiplayerManager::Instance->selectedQuizData.Items), Shown(second.Items));
}

TEST_F(MatchTest, AnOpponentThatAskedBeforeTheResultScreenListenedAndMovedOnIsReadAsAgreeing) {
    // The opponent's request (3) lands before this player's listener attaches, so all the listener
    // sees after the player's own request is the opponent's next-game Init (1).
    PlayToResult(false, 3);
    ASSERT_TRUE(Tap("RevengeBtn"));
    ASSERT_TRUE(Within(3, [&] { return Read(Game("state/" + Me())) == 3; })) << "the request is written";
    // The opponent never sends a 3 after the player's request. The 1 must count as consent, not as
    // a refusal, and start round 2.
    SetState(1);
    Seconds(1);
    EXPECT_FALSE(Visible("ChallangeDeclinedPopUp"));
    EXPECT_EQ(MultiplayerManager::Instance->Round, 2);
    CategoryData second = PushQuiz(2);
    ASSERT_TRUE(Within(3, [&] { return InScene("06_Loading"); }));
    EXPECT_EQ(Shown(MultiplayerManager::Instance->selectedQuizData.Items), Shown(second.Items));
}

TEST_F(MatchTest, ARefusalShowsTheDeclineAndLeavingTellsTheOpponentAndLeavesNoListener) {
    PlayToResult(true);
    // A state of 4 is a refusal. It shows the dialog without the player having asked for a
    // rematch.
    SetState(4);
    Frames(3);
    EXPECT_TRUE(Visible("ChallangeDeclinedPopUp"));
    EXPECT_EQ(TextOf(*engine, "ChallangeDeclinedPopUpTxt"), "Olga declined to Rematch!");

    ASSERT_TRUE(Tap("HomeBtn"));
    Frames(3);
    EXPECT_TRUE(InScene("01_MainMenu"));
    // Leaving writes the same 4 for the player, so the opponent gets its refusal the same way.
    EXPECT_EQ(Read(Game("state/" + Me())), 4) << "the opponent sees the player leave";
    EXPECT_EQ(MultiplayerManager::Instance, nullptr);
    // A listener left behind would go on reacting to a match that no longer exists, so the count
    // must be back where it was before the search.
    EXPECT_EQ(db->ListenerCount(), listenersBefore);
}

TEST_F(MatchTest, AnOpponentThatStallsBeforeReadyIsPlayedByTheBotWithItsCardKept) {
    StartOnMainMenu();
    JoinQueue();
    StartSearch();
    ASSERT_TRUE(Within(2, [&] { return !(gameId = TakeGameId()).empty(); }));
    // The player holds the turn, so the quiz gets built without the opponent and the match reaches
    // the loading screen.
    ShareCard(Me());
    ASSERT_TRUE(Within(4, [&] { return InScene("06_Loading"); }));
    // The opponent never gets ready: 3 s of loading, then 8 s of waiting.
    Seconds(10);
    EXPECT_TRUE(InScene("06_Loading"));
    // The two waits add up to 11 s; after 10 s the screen must still be loading, and these 3 s
    // cover the change with some slack.
    ASSERT_TRUE(Within(3, [&] { return InScene("08_MultiGame"); }));
    EXPECT_TRUE(MultiplayerManager::Instance->isOutOfSync);
    Seconds(1);
    // The bot takes over only the answers: the name stays the one from the opponent's card, not a
    // guest's.
    EXPECT_EQ(TextOf(*engine, "Player2Name"), "Olga");
    // 12 s is longer than the 9 s that are the slowest bot delay at any XP in the delay table.
    ASSERT_TRUE(Within(12, [&] {
        return QuizManager::Instance->Current() && QuizManager::Instance->Current()->OpponentAnswer >= 0;
    })) << "the bot answers for the opponent";
    EXPECT_TRUE(Read(Game("Play/" + Me())).is_null()) << "nothing is posted for a bot";
}

TEST_F(MatchTest, AnOpponentThatNeverSetsTheGameUpIsReplacedByTheBotAfterTheSetUpLimit) {
    StartOnMainMenu();
    JoinQueue();
    StartSearch();
    ASSERT_TRUE(Within(2, [&] { return !(gameId = TakeGameId()).empty(); }));
    // No card and no quiz ever come: the search display stays up to the limit, then a bot plays.
    Seconds(MultiplayerManager::SetupSeconds - 1);
    EXPECT_TRUE(InScene("02_MatchMaking"));
    // One second of the limit is left; the rest of the 4 s is for the bot's quiz and the scene
    // change.
    ASSERT_TRUE(Within(4, [&] { return InScene("06_Loading"); }));
    MultiplayerManager* match = MultiplayerManager::Instance;
    EXPECT_TRUE(match->IsBotMode());
    EXPECT_EQ(match->selectedQuizData.Items.size(), 7u);
    // The opponent never shared a card, so the match must have made one for the bot, with a guest
    // name.
    ASSERT_NE(match->Opponent(), nullptr);
    EXPECT_EQ(match->Opponent()->Name.rfind("Guest", 0), 0u) << match->Opponent()->Name;
    EXPECT_TRUE(Within(8, [&] { return InScene("08_MultiGame"); }));
}

TEST_F(MatchTest, AQueueAnswerAfterTheBotStartedChangesNothing) {
    StartOnMainMenu();
    StartSearch();
    // No opponent joined the queue, so after these 9 s the search has given up and the bot match
    // has begun.
    Seconds(9);
    MultiplayerManager* match = MultiplayerManager::Instance;
    ASSERT_TRUE(match->isBotMode);
    EXPECT_TRUE(Read("matchmaking/" + Me()).is_null());
    // Puts a game id where the player's queue entry was, as a pairing that arrives too late would.
    Write("matchmaking/" + Me(), "late-game");
    // Gives a listener that is still attached time to react, before the checks that nothing
    // changed.
    Seconds(2);
    EXPECT_TRUE(match->GameId.empty());
    EXPECT_FALSE(match->gameFound);
    EXPECT_FALSE(log.Contains("Game found. Ready-up!"));
    EXPECT_TRUE(InScene("06_Loading"));
}

TEST_F(MatchTest, ClosingTheScreenMidSearchLeavesNoEntryAndNoListener) {
    StartOnMainMenu();
    size_t before = db->ListenerCount();
    StartSearch();
    Seconds(2);
    // A running search has an entry of its own in the queue; without this check, finding it gone
    // later would prove nothing.
    EXPECT_TRUE(Read("matchmaking/" + Me()).is_object());
    EXPECT_GT(db->ListenerCount(), before);
    ASSERT_TRUE(Tap("CloseBtn"));
    Frames(3);
    EXPECT_TRUE(InScene("02_MatchMaking")) << "a search closed opens the screen afresh";
    EXPECT_TRUE(Read("matchmaking/" + Me()).is_null());
    EXPECT_EQ(db->ListenerCount(), before);
    EXPECT_FALSE(MatchMakingManager::Instance->ChallangeStarted);
    // Nothing of the closed search comes back: no bot game after its 9 s.
    Seconds(10);
    EXPECT_TRUE(InScene("02_MatchMaking"));
    EXPECT_FALSE(MultiplayerManager::Instance->isBotMode);
    // With no search running, the same button leaves for the main menu instead of opening the
    // screen again.
    ASSERT_TRUE(Tap("CloseBtn"));
    Frames(2);
    EXPECT_TRUE(InScene("01_MainMenu"));
}

}  // namespace

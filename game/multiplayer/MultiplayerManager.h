#pragma once
// The state of one one-against-one match, from the matchmaking screen to CloseRoom, and the game
// protocol over the game database that the two clients of a match run.
//
// Lifecycle: created with the matchmaking scene (a copy also sits in "08_MultiGame" so that scene
// runs when opened first). Awake claims the single instance: the first copy wins and survives the
// loading, game and result scenes of the match; a later copy destroys itself, except the copy of a
// matchmaking scene (`startsNewMatch`), which closes the earlier manager first: every match starts
// from a clean state, also after a way out that bypassed CloseRoom (a notification opened during a
// match). The match ends with CloseRoom, which destroys the manager and opens the main menu or a
// fresh matchmaking screen. Destroying the manager in any way withdraws its queue entry (when one
// is still written) and removes every database listener it holds, so no event or answer reaches
// it afterwards.
//
// Queue: JoinQueue writes matchmaking/{playerId} and listens to it; the matchmaking service
// answers with a game ID as a JSON string; the 9-second check (CheckTime) ends a search that got
// none: a random search goes on against a bot, a friend challenge shows the "not answering" dialog.
//
// Protocol per game N (= Round) over games/{gameId}: gameInfo (first game only) -> card exchange
// (state 1, own card, child-added on PlayerInfo/) -> quiz hand-over (the host builds seven
// questions and pushes them under quizN; the first game's host is the one the turn names, later
// games' the one that was host) -> state watch in mode 2 (both 2: "08_MultiGame") -> answers
// under Play/{playerId} -> result and rematch (state 3 asks, 4 declines). A bot game builds its
// quiz locally and writes nothing. From the queue answer to the first quiz the match allows
// SetupSeconds: when the quiz is not known by then (no descriptor, no turn, an empty card, a host
// that never pushes) the match goes on against a bot with the opponent's card kept (out of sync).
//
// Values read from the other client are checked before use: a game ID must be one database key,
// a descriptor must name this player and one other, cards and answers of IDs outside the
// descriptor are ignored, and a quiz holds at most ChallangeModeQuestionsCnt questions.
//
// Main thread only: every database result and event arrives there; callbacks that outlive the
// manager find it gone and do nothing.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/Picture.h"
#include "game/cloud/DatabaseAPI.h"
#include "game/core/BaseManager.h"
#include "game/multiplayer/MultiplayerRecords.h"
#include "game/quiz/QuizData.h"

namespace bv {
class Image;
}

class MultiplayerManager : public BaseManager {
  public:
    static MultiplayerManager* Instance;

    // The 9-second check after entering the queue, and the set-up limit after the queue answer.
    static constexpr double QueueSeconds = 9.0;
    static constexpr double SetupSeconds = 10.0;

    // Set by the scene that creates this copy: a matchmaking scene's copy replaces an earlier one.
    bool startsNewMatch = false;

    std::string playerId;
    PlayerInfo player;
    bool isFriendRequest = false;
    bool gameFound = false;
    std::string GameId;
    GameInfo currentGameInfo;
    CategoryData selectedQuizData;
    // Category names whose question files feed a quiz (set with the screen design).
    std::vector<std::string> Continents;
    bool isHost = false;
    bool isBotMode = false;
    bool isOutOfSync = false;
    int Round = 0;
    bool isReadyToPlay = false;
    // Absent until the first game is set up; a bot game holds the one key "Bot".
    std::optional<std::map<std::string, PlayerDetails>> OpponentPlayer;
    bv::PicturePtr OpponentPic;
    int Player1Score = 0;
    int Player2Score = 0;
    int Player1CorrectAns = 0;
    int Player2CorrectAns = 0;
    std::map<std::string, int> playerState;
    std::map<std::string, QuizInfo> QuizState;
    APIs::ListenerHandle currentGameInfoListener, readyListener, PlayerSelectingQuizListener, quizListener,
        queueListener;

    bool IsBotMode() const { return isBotMode || isOutOfSync; }
    // The opponent's card (the entry whose key is not this player's), nullptr before the first game.
    const PlayerDetails* Opponent() const;

    // Queue.
    void JoinQueue(const std::string& id);
    void LeaveQueue();
    void CloseRoom(bool GoToHome);
    void CheckTime();
    void JoinQueue(const std::string& id, const PlayerInfo& entry,
                   std::function<void(std::string gameId)> onGameFound, APIs::Fallback fallback);
    void LeaveQueue(const std::string& id, std::function<void()> callback, APIs::Fallback fallback);

    // Protocol.
    void GameFound();
    void LoadQuiz();
    void SetPlayerInfo(const PlayerDetails& details);
    void Init();
    void Ready();
    void ReadyForReplay();
    void DeclinedPlay();
    void StartLoadingScreen(const GameInfo& gameInfo);
    // Mode 2: onNewPlayerReady(id) per change, onAllPlayersReady once every state is 2. Mode 3:
    // onNewPlayerReady("Challange" or "Declined") per change of the opponent's state.
    void ListenForPlayerState(const std::vector<std::string>& playersId,
                              std::function<void(const std::string&)> onNewPlayerReady,
                              std::function<void()> onAllPlayersReady, APIs::ListenerFallback fallback,
                              int state);
    void StopListeningForAllPlayersState();
    void SetLocalPlayerAnswer(std::function<void()> callback, const QuizInfo& info, APIs::Fallback fallback);
    void ListenForQuiz(std::function<void(int que, int op, int time, int score)> onPlayersAnswered,
                       APIs::ListenerFallback fallback);
    void StopListeningForQuiz();
    void ListenForTurn(std::function<void()> onLocalPlayerTurn, APIs::ListenerFallback fallback);
    void StopListeningForTurn();
    void SetupQuiz(bool isBot);
    void SendQuiz();
    void SendQuizData(const CategoryData& quiz, std::function<void()> callback, APIs::Fallback fallback);
    bv::Task SetImage(std::string link);
    void OnDetailsReceived(const std::string& name, const std::string& country, const std::string& fbid,
                           const std::string& pic);

    // The bot's card: "Guest" and a number from 1111 to 9998, this player's country.
    static PlayerDetails BotCard();
    // A game ID usable as one path segment of the database.
    static bool IsGameId(const std::string& id);
    // "flags/" + country when that picture exists and the code is a plain country code (it comes
    // from the other player), else "".
    static std::string FlagPicture(const std::string& country);
    // Shows the flag of `country` on a card's `flag` image and its frame (the image's parent); a
    // country with no flag hides the frame, so a card never shows an empty badge.
    static void ShowFlag(bv::Image* flag, const std::string& country);

    void Awake() override;
    void OnDestroy() override;

  private:
    void Initialise();
    void ListenForPlayerReady(const std::vector<std::string>& playersId,
                              std::function<void()> onAllPlayersReady);
    void StopListeningForAllPlayersReady();
    void QuizHandOver();
    void OnQuizReceived(const APIs::DataSnapshot& snapshot);
    void SetLocalPlayerReady(std::function<void()> callback, int state, APIs::Fallback fallback);
    void GetCurrentGameInfo(const std::string& gameId, const std::string& localPlayerId,
                            std::function<void(const GameInfo&)> callback, APIs::Fallback fallback);
    // The set-up limit ran out: the rest of the match is played against a bot.
    void SetupTimedOut();
    void StopListening(APIs::ListenerHandle& handle);
    void StopAllListening();
    std::string GamePath(const std::string& child) const;

    bool entryWritten_ = false;  // matchmaking/{playerId} may still hold this player's entry
};

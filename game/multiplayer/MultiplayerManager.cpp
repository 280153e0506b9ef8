/*
 * Takes one player through a two-player match by writing to database paths and listening to them:
 * queue, game descriptor, exchange of cards, quiz and player states. The normal path runs from
 * JoinQueue through GameFound, LoadQuiz, ListenForPlayerReady and QuizHandOver to
 * StartLoadingScreen, which loads the game scene once both players are at state 2. Two timers,
 * CheckTime and SetupTimedOut, turn a stalled search or set-up into a game with a locally drawn
 * quiz. Round, isHost, isBotMode and isOutOfSync decide which branch each further game takes.
 * Listener handles are shared between phases: readyListener serves cards and then states,
 * quizListener the quiz and then the answers, so starting one phase ends the other.
 */
#include "game/multiplayer/MultiplayerManager.h"

#include <algorithm>
#include <cctype>

#include "engine/Engine.h"
#include "engine/HttpClient.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/Resources.h"
#include "engine/SingleInstance.h"
#include "engine/UiComponents.h"
#include "game/cloud/FBConnection.h"
#include "game/cloud/JsonHelper.h"
#include "game/core/GameManager.h"
#include "game/core/LevelManager.h"
#include "game/menus/SoundManager.h"
#include "game/multiplayer/MatchMakingManager.h"
#include "game/multiplayer/MultiplayerGameOver.h"
#include "game/multiplayer/OneSignalManager.h"
#include "game/quiz/LoadingManager.h"
#include "game/quiz/QuestionDraw.h"
#include "services/auth/AuthService.h"
#include "services/hub/ServiceHub.h"
#include "services/matchmaking/MatchmakingService.h"

MultiplayerManager* MultiplayerManager::Instance = nullptr;

namespace {

using APIs::AggregateError;
using APIs::DatabaseAPI;

constexpr int kQuizPerContinent = 50;

// Passed as the fallback of the database writes. It accepts an empty optional, in which case
// nothing is logged.
void LogError(const std::optional<AggregateError>& error) {
    if (error)
        bv::Log::Error(error->Text());
}

void LogListenerError(const AggregateError& error) {
    bv::Log::Error(error.Text());
}

// The JSON text of a database value read as a string: a JSON string's content, any other text
// as it stands.
std::string ReadAsString(const std::string& raw) {
    // Parsing with exceptions off yields a discarded value for malformed text, so a bare abc comes
    // back as abc, the quoted "abc" loses its quotes, and 123, which parses as a number, is
    // returned as its text.
    auto value = bv::Json::parse(raw, nullptr, false);
    if (!value.is_discarded() && value.is_string())
        return value.get<std::string>();
    return raw;
}

std::string SignedInUserId() {
    auto user = bv::services::ServiceHub::Current().Auth().CurrentUser();
    return user ? user->uid : std::string();
}

GameManager* Game() {
    return GameManager::instance;
}

}  // namespace

// The ID becomes one segment of "games/<id>/...", so a slash would point to another level of the
// tree. Lengths of 1 to 128 bytes pass. The loop reads unsigned chars: as signed ones, bytes from
// 0x80 up would be negative, fall below 0x20 and be refused.
bool MultiplayerManager::IsGameId(const std::string& id) {
    if (id.empty() || id.size() > 128)
        return false;
    for (unsigned char c : id)
        if (c < 0x20 || c == 0x7f || c == '/' || c == '.' || c == '#' || c == '$' || c == '[' || c == ']')
            return false;
    return true;
}

// The code becomes part of an asset name, hence the limit to one to three letters or digits. An
// empty result means that there is no flag to show, either because the code is malformed or
// because no such asset exists: "us" gives "flags/us" only if that asset is found.
std::string MultiplayerManager::FlagPicture(const std::string& country) {
    if (country.empty() || country.size() > 3 ||
        !std::all_of(country.begin(), country.end(), [](unsigned char c) { return std::isalnum(c); }))
        return {};
    std::string name = "flags/" + country;
    return bv::Resources::AssetPath(name).empty() ? std::string() : name;
}

// Switches the flag's parent node and not the image itself, so the frame disappears with the flag.
// When no picture can be set, the image may still hold an earlier flag, but its frame is hidden.
void MultiplayerManager::ShowFlag(bv::Image* flag, const std::string& country) {
    if (!flag)
        return;
    const std::string name = FlagPicture(country);
    const bool shown = !name.empty() && flag->SetPicture(name);
    if (bv::Node* frame = flag->GetNode()->Parent())
        frame->SetActive(shown);
}

// The name must not be empty, because SetupTimedOut takes an empty name to mean that no opponent
// card has arrived. The country is this player's own, or empty when none is known.
PlayerDetails MultiplayerManager::BotCard() {
    PlayerDetails card;
    card.Name = "Guest" + std::to_string(bv::Random::Range(1111, 9999));
    if (Game())
        card.Country = Game()->Player.CountryCode.value_or("");
    return card;
}

// Returns the first card whose key is not the local player's, or null before any cards exist.
// During set-up this can be a placeholder with an empty name. The pointer leads into
// OpponentPlayer, so it must not be kept across a new game, which replaces the map.
const PlayerDetails* MultiplayerManager::Opponent() const {
    if (!OpponentPlayer)
        return nullptr;
    for (const auto& [id, card] : *OpponentPlayer)
        if (id != currentGameInfo.localPlayerId)
            return &card;
    return nullptr;
}

std::string MultiplayerManager::GamePath(const std::string& child) const {
    return "games/" + GameId + "/" + child;
}

void MultiplayerManager::Awake() {
    // The manager of the earlier match has to go before the claim below, since Initialise runs
    // only for a manager whose claim succeeds.
    if (startsNewMatch && Instance && Instance != this && Instance->Alive()) {
        bv::Log::Info("A new match replaces the one left open");
        bv::Engine::Current().DestroyImmediate(*Instance->GetNode());
    }
    if (bv::ClaimSingleInstance(Instance, this))
        Initialise();
}

// Settles playerId, the key under which this player's queue entry, card, state and answers are
// written, so it has to run before JoinQueue. The ID from FBConnection is used when signed in and
// not empty, otherwise the PlayerId of the game manager, or an empty string without one.
void MultiplayerManager::Initialise() {
    DatabaseAPI::InitializeDatabase();
    bv::services::ServiceHub::Current().Matchmaking().Connect(
        [](const bv::services::MatchmakingStatus& status) {
            if (!status.serving)
                bv::Log::Error("Matchmaking is not served: " + status.error);
        });
    isBotMode = gameFound = isHost = isOutOfSync = false;
    Round = 0;
    FBConnection* fb = FBConnection::Instance;
    std::string fbid = fb && fb->isSignedIn() ? fb->GetFBID() : std::string();
    if (!fbid.empty()) {
        playerId = fbid;
        if (Game())
            Game()->Player.FBID = fbid;
        if (OneSignalManager::instance) {
            OneSignalManager::instance->SetOneSignalUserId();
            OneSignalManager::instance->SetExternalUserId(playerId);
        }
        if (Game()) {
            Game()->SavePlayer();
            std::string userId = SignedInUserId();
            if (!userId.empty())
                Game()->Profile.SyncProfileData(userId, true);
        }
    } else {
        playerId = Game() ? Game()->PlayerId : std::string();
    }
}

void MultiplayerManager::OnDestroy() {
    // Listeners go first, so that the removal of the queue entry below is not reported to a
    // manager that is being destroyed.
    StopAllListening();
    // Closed during a search: the entry goes with the manager, so nobody is paired with it.
    if (entryWritten_ && !playerId.empty())
        DatabaseAPI::PostJSON(
            "matchmaking/" + playerId, "null", [] {}, LogError);
    entryWritten_ = false;
    bv::ReleaseSingleInstance(Instance, this);
}

// Clearing the handle makes a repeated call do nothing, and a handle that was never started is
// skipped. The methods that start a listener call this first, so a handle carries one listener at
// a time.
void MultiplayerManager::StopListening(APIs::ListenerHandle& handle) {
    if (handle.reference.Valid() && handle.handler.GetState())
        handle.reference.RemoveListener(handle.handler);
    handle = {};
}

void MultiplayerManager::StopAllListening() {
    StopListening(queueListener);
    StopListening(currentGameInfoListener);
    StopListening(readyListener);
    StopListening(PlayerSelectingQuizListener);
    StopListening(quizListener);
}

// --- Queue ---------------------------------------------------------------------------------------

void MultiplayerManager::JoinQueue(const std::string& id) {
    player = PlayerInfo{};
    // An empty ID means an open search, any other a request to that friend. CheckTime uses the
    // flag to decide what follows when nobody answers: an open search ends in a bot game, a friend
    // request does not.
    isFriendRequest = !id.empty();
    player.friendId = id;
    bv::Ref<MultiplayerManager> self(this);
    JoinQueue(
        playerId, player,
        [self](std::string gameId) {
            if (!self)
                return;
            // A bot game that started meanwhile keeps going: the answer came too late.
            if (self->isBotMode) {
                bv::Log::Info("Game " + gameId + " came after the bot game started; not taken");
                return;
            }
            // CheckTime reads both gameFound and GameId, so they are set here, before the
            // descriptor is even requested. From this point SetupTimedOut watches over the match
            // instead.
            self->gameFound = true;
            self->GameId = gameId;
            self->GameFound();
        },
        LogError);
    Invoke("CheckTime", QueueSeconds, [this] { CheckTime(); });
}

// Writes the entry to "matchmaking/<id>" and, once that has succeeded, listens on the same path,
// because the answer replaces the entry: where the object stood, a string with the game ID
// appears.
void MultiplayerManager::JoinQueue(const std::string& id, const PlayerInfo& entry,
                                   std::function<void(std::string gameId)> onGameFound,
                                   APIs::Fallback fallback) {
    const std::string path = "matchmaking/" + id;
    bv::Ref<MultiplayerManager> self(this);
    // Set before the write is confirmed, so that OnDestroy also removes an entry whose
    // confirmation is still on its way.
    entryWritten_ = true;
    DatabaseAPI::PostObject(
        path, entry,
        [self, path, id, onGameFound] {
            if (!self)
                return;
            self->StopListening(self->queueListener);
            self->queueListener = DatabaseAPI::ListenForValueChanged(
                path,
                [self, id, onGameFound](const APIs::DatabaseEvent& event) {
                    if (!self || !event.snapshot.Exists())
                        return;
                    const std::string& raw = event.snapshot.GetRawJsonValue();
                    // The listener can report the player's own entry, which is a JSON object.
                    // Objects and arrays are therefore passed over while the search goes on, and
                    // only a plain value such as "g42" is read as an answer.
                    if ((raw.front() == '{' && raw.back() == '}') ||
                        (raw.front() == '[' && raw.back() == ']'))
                        return;
                    std::string gameId = ReadAsString(raw);
                    bv::Log::Info("Game id : " + gameId);
                    if (gameId.empty())
                        return;
                    if (!IsGameId(gameId)) {
                        bv::Log::Error("The queue answer is not a game ID; ignored");
                        return;
                    }
                    // The game is reported from the callback of the removal, so set-up starts only
                    // when the entry is out of the queue and cannot be paired a second time.
                    self->LeaveQueue(
                        id, [onGameFound, gameId] { onGameFound(gameId); }, LogError);
                },
                LogListenerError);
        },
        std::move(fallback));
}

void MultiplayerManager::LeaveQueue(const std::string& id, std::function<void()> callback,
                                    APIs::Fallback fallback) {
    // Listening ends before null is written, so the player's own removal does not come back as an
    // event.
    StopListening(queueListener);
    bv::Ref<MultiplayerManager> self(this);
    DatabaseAPI::PostJSON(
        "matchmaking/" + id, "null",
        [self, callback = std::move(callback)] {
            if (!self)
                return;
            // Cleared only on success. After a failed removal the flag stays set, and OnDestroy
            // tries once more.
            self->entryWritten_ = false;
            if (callback)
                callback();
        },
        std::move(fallback));
}

void MultiplayerManager::LeaveQueue() {
    // A found game means that the queue entry has already been removed, as the answer is passed on
    // only after that. What can still be running is the wait on readyListener, so that is ended
    // instead.
    if (gameFound) {
        bv::Log::Info("Stop listening!");
        StopListening(readyListener);
        return;
    }
    LeaveQueue(
        playerId, [] { bv::Log::Info("Left queue successfully"); }, LogError);
}

// Runs once, when the search time is up, and has three outcomes: an unanswered friend request is
// withdrawn and reported to the matchmaking screen, a found game is left alone, and an open search
// becomes a bot game.
void MultiplayerManager::CheckTime() {
    if (isFriendRequest && (GameId.empty() || !gameFound)) {
        isFriendRequest = false;
        LeaveQueue();
        if (MatchMakingManager::Instance)
            MatchMakingManager::Instance->PlayerNotAnswering();
        else
            CloseRoom(false);
        return;
    }
    if (!GameId.empty() && gameFound)
        return;
    isHost = true;
    // Must be set before LeaveQueue and LoadQuiz. A game ID that arrives while the entry is being
    // removed is dropped because of this flag, and LoadQuiz uses it to draw the quiz locally
    // instead of waiting for cards.
    isBotMode = true;
    OpponentPlayer = std::map<std::string, PlayerDetails>{{"Bot", BotCard()}};
    const PlayerDetails& bot = OpponentPlayer->at("Bot");
    bv::Log::Info("No opponent in " + std::to_string(int(QueueSeconds)) + " s; playing against " + bot.Name +
                  " of " + bot.Country);
    LeaveQueue();
    LoadQuiz();
}

void MultiplayerManager::CloseRoom(bool GoToHome) {
    // Destroys the node this manager sits on, so the lines after it use only statics and the
    // parameter. Member access must not be added below.
    bv::Engine::Current().DestroyImmediate(*GetNode());
    if (SoundManager::instance)
        SoundManager::instance->SetMusic(false);
    if (LevelManager::instance)
        LevelManager::instance->LoadLevel(GoToHome ? "01_MainMenu" : "02_MatchMaking");
}

// --- Set-up --------------------------------------------------------------------------------------

void MultiplayerManager::GameFound() {
    bv::Ref<MultiplayerManager> self(this);
    // Covers the whole set-up, from the descriptor to the arrival of the quiz. The timer is not
    // cancelled on success: SetupTimedOut returns at once when isReadyToPlay is set.
    Invoke("SetupTimedOut", SetupSeconds, [this] { SetupTimedOut(); });
    GetCurrentGameInfo(
        GameId, playerId,
        [self](const GameInfo& info) {
            if (!self)
                return;
            // LoadQuiz takes the players' IDs from here, and the later listeners compare keys with
            // its localPlayerId, so the descriptor is stored first.
            self->currentGameInfo = info;
            bv::Log::Info("Game found. Ready-up!");
            self->gameFound = true;
            self->LoadQuiz();
        },
        LogError);
}

// Waits until "games/<id>/gameInfo" holds a valid descriptor and reports it once. A bad one goes
// to the fallback, but the listener stays, so a later correct value is still accepted.
void MultiplayerManager::GetCurrentGameInfo(const std::string& gameId, const std::string& localPlayerId,
                                            std::function<void(const GameInfo&)> callback,
                                            APIs::Fallback fallback) {
    bv::Ref<MultiplayerManager> self(this);
    StopListening(currentGameInfoListener);
    currentGameInfoListener = DatabaseAPI::ListenForValueChanged(
        "games/" + gameId + "/gameInfo",
        [self, gameId, localPlayerId, callback, fallback](const APIs::DatabaseEvent& event) {
            if (!self || !event.snapshot.Exists())
                return;
            auto info = bv::FromJsonText<GameInfo>(event.snapshot.GetRawJsonValue());
            const auto& ids = info ? info->playersIds : std::vector<std::string>{};
            bool namesUs = std::count(ids.begin(), ids.end(), localPlayerId) == 1;
            // The descriptor must carry the requested game ID and two different players, one of
            // them this one. For local player a, the IDs {a, b} pass, while {a, a}, {b, c} and {a,
            // b, c} are refused.
            if (!info || info->gameId != gameId || ids.size() != 2 || ids[0] == ids[1] || !namesUs) {
                bv::Log::Error("The game descriptor of " + gameId + " does not describe this player's game");
                if (fallback)
                    fallback(AggregateError("Bad game descriptor"));
                return;
            }
            // The local ID comes from the caller, replacing whatever the descriptor held in that
            // field.
            info->localPlayerId = localPlayerId;
            self->StopListening(self->currentGameInfoListener);
            callback(*info);
        },
        LogListenerError);
}

// Rescues a match whose set-up stalled at any step by playing on with a local quiz. It does
// nothing once the quiz has arrived or in a bot game.
void MultiplayerManager::SetupTimedOut() {
    if (isReadyToPlay || IsBotMode())
        return;
    bv::Log::Error("The opponent did not set the game up within " + std::to_string(int(SetupSeconds)) +
                   " s; the match goes on against a bot");
    // All set-up listeners are stopped before the local quiz is drawn. Otherwise a late card or
    // quiz would replace the opponent or the questions in the middle of the game.
    StopListening(currentGameInfoListener);
    StopListening(readyListener);
    StopListening(PlayerSelectingQuizListener);
    StopListening(quizListener);
    // Lasts beyond this game: LoadQuiz refuses a further one while it is set, as the two players
    // no longer share a game.
    isOutOfSync = true;
    const PlayerDetails* opponent = Opponent();
    // A real opponent whose card arrived stays on display. Without a named card a bot card takes
    // its place, and the local ID is filled in because the descriptor may never have come.
    if (!opponent || opponent->Name.empty()) {
        OpponentPlayer = std::map<std::string, PlayerDetails>{{"Bot", BotCard()}};
        currentGameInfo.localPlayerId = playerId;
    }
    // If the descriptor never came, LoadQuiz has not run and Round is still 0, so this game is
    // counted as the first.
    if (Round < 1)
        Round = 1;
    SetupQuiz(true);
}

// Starts the set-up of each game, and each call counts one round. Against a bot, calls 1 and 2
// draw a quiz and call 3 shows the refusal dialog. After a game that fell out of sync, the very
// next call does so.
void MultiplayerManager::LoadQuiz() {
    Round += 1;
    Player1Score = Player2Score = Player1CorrectAns = Player2CorrectAns = 0;
    // Must be reset for every game, since it tells SetupTimedOut that the set-up is complete.
    isReadyToPlay = false;
    if ((Round >= 3 && isBotMode) || isOutOfSync) {
        if (MultiplayerGameOver::Instance)
            MultiplayerGameOver::Instance->ShowChallangeDeclinedPopUp();
        else
            CloseRoom(true);
        return;
    }
    if (isBotMode) {
        SetupQuiz(true);
        return;
    }
    bv::Ref<MultiplayerManager> self(this);
    ListenForPlayerReady(currentGameInfo.playersIds, [self] {
        if (self)
            self->QuizHandOver();
    });
}

// Shares this player's card and waits until both cards are there. Completeness is judged by the
// names: with {a: "Guest1234", b: ""} the wait goes on until b's card brings a name. The player's
// own card has to come back through the listener too.
void MultiplayerManager::ListenForPlayerReady(const std::vector<std::string>& playersId,
                                              std::function<void()> onAllPlayersReady) {
    PlayerDetails card;
    if (GameManager* game = Game()) {
        card.Name = game->Player.Name.value_or("");
        card.Country = game->Player.CountryCode.value_or("");
        card.ProfilePicLink = game->Player.ProfileLink.value_or("");
    }
    if (FBConnection::Instance)
        card.FBID = FBConnection::Instance->GetFBID();
    // State 1 is written before the later 2, which then arrives as a change of an existing entry,
    // the kind of event ListenForPlayerState waits for. It also tells an opponent who is still
    // waiting for a rematch answer that the next game has begun.
    Init();
    SetPlayerInfo(card);

    OpponentPlayer = std::map<std::string, PlayerDetails>{};
    // The empty cards mark who is still missing and also serve as the list of permitted keys: a
    // card under any other key is ignored.
    for (const auto& id : playersId)
        (*OpponentPlayer)[id] = PlayerDetails{};
    bv::Ref<MultiplayerManager> self(this);
    StopListening(readyListener);
    readyListener = DatabaseAPI::ListenForChildAdded(
        GamePath("PlayerInfo/"),
        [self, onAllPlayersReady](const APIs::DatabaseEvent& event) {
            if (!self || !self->OpponentPlayer)
                return;
            const std::string& key = event.snapshot.Key();
            auto& cards = *self->OpponentPlayer;
            if (!cards.count(key)) {
                bv::Log::Error("A card of " + key + ", who does not play this game; ignored");
                return;
            }
            auto details = bv::FromJsonText<PlayerDetails>(event.snapshot.GetRawJsonValue());
            if (!details) {
                bv::Log::Error("The card of " + key + " cannot be read; ignored");
                return;
            }
            cards[key] = *details;
            if (key != self->currentGameInfo.localPlayerId) {
                bv::Log::Info(details->Name);
                self->OnDetailsReceived(details->Name, details->Country, details->FBID,
                                        details->ProfilePicLink);
                self->StartTask(self->SetImage(details->ProfilePicLink));
            }
            bv::Log::Info(cards[key].Name);
            bool complete = std::all_of(cards.begin(), cards.end(),
                                        [](const auto& entry) { return !entry.second.Name.empty(); });
            if (!complete)
                return;
            bv::Log::Info("Stop listening!");
            // From here on the map holds only the opponent's card. This comes after the
            // completeness check, which needs both entries.
            cards.erase(self->currentGameInfo.localPlayerId);
            self->StopListeningForAllPlayersReady();
            onAllPlayersReady();
        },
        LogListenerError);
}

void MultiplayerManager::StopListeningForAllPlayersReady() {
    StopListening(readyListener);
}

void MultiplayerManager::QuizHandOver() {
    bv::Log::Info("All players are ready!");
    bv::Ref<MultiplayerManager> self(this);
    // The quiz listener starts before anything is drawn, and on both sides: the player who sends
    // the quiz also plays the copy received here. The path contains the round, as in "quiz1" and
    // "quiz2", so a rematch does not pick up the previous questions.
    StopListening(quizListener);
    quizListener = DatabaseAPI::ListenForChildAdded(
        GamePath("quiz" + std::to_string(Round)),
        [self](const APIs::DatabaseEvent& event) {
            if (self)
                self->OnQuizReceived(event.snapshot);
        },
        LogListenerError);
    // In the first round the "turn" value names the player who draws the quiz. SetupQuiz then sets
    // isHost for that player, and in later rounds this flag alone decides, so exactly one side
    // sends.
    if (Round <= 1) {
        ListenForTurn(
            [self] {
                if (!self)
                    return;
                bv::Log::Info("Update this to choose quiz!");
                self->SetupQuiz(false);
                // Ends the wait so that a further report of the same turn does not draw and send a
                // second quiz for this round.
                self->StopListeningForTurn();
            },
            LogListenerError);
    } else if (isHost) {
        SetupQuiz(false);
    }
}

// The callback runs whenever "turn" is reported with the local player's ID. Another ID is passed
// over and listening continues, so the caller has to stop it with StopListeningForTurn.
void MultiplayerManager::ListenForTurn(std::function<void()> onLocalPlayerTurn,
                                       APIs::ListenerFallback fallback) {
    bv::Ref<MultiplayerManager> self(this);
    StopListening(PlayerSelectingQuizListener);
    PlayerSelectingQuizListener = DatabaseAPI::ListenForValueChanged(
        GamePath("turn"),
        [self, onLocalPlayerTurn](const APIs::DatabaseEvent& event) {
            if (!self || !event.snapshot.Exists())
                return;
            auto turn = bv::FromJsonText<std::string>(event.snapshot.GetRawJsonValue());
            if (turn && *turn == self->currentGameInfo.localPlayerId)
                onLocalPlayerTurn();
        },
        std::move(fallback));
}

void MultiplayerManager::StopListeningForTurn() {
    StopListening(PlayerSelectingQuizListener);
}

// Both players take their questions from here. An unreadable quiz is logged and the listener kept,
// so a later one can still start the game.
void MultiplayerManager::OnQuizReceived(const APIs::DataSnapshot& snapshot) {
    auto quiz = bv::FromJsonText<CategoryData>(snapshot.GetRawJsonValue());
    if (!quiz) {
        bv::Log::Error("The quiz of game " + std::to_string(Round) + " cannot be read");
        return;
    }
    const size_t most = Game() ? static_cast<size_t>(Game()->ChallangeModeQuestionsCnt) : 7;
    // Cuts a list that is too long and leaves a shorter one as it is: with a limit of 7, ten
    // questions become 7 and five stay 5.
    if (quiz->Items.size() > most)
        quiz->Items.resize(most);
    selectedQuizData = std::move(*quiz);
    for (const QuizData& question : selectedQuizData.Items)
        bv::Log::Info(question.Question);
    // Only the first readable quiz of a round is taken. The handle is needed again by
    // ListenForQuiz during play.
    StopListening(quizListener);
    StartLoadingScreen(currentGameInfo);
}

// Draws the questions from the continent banks. For a bot game they are used directly and the game
// is ready at once. Otherwise they are sent, and readiness follows when the quiz comes back
// through OnQuizReceived.
void MultiplayerManager::SetupQuiz(bool isBot) {
    isHost = true;
    selectedQuizData = CategoryData{};
    std::vector<std::vector<QuizData>> banks;
    for (const auto& name : Continents) {
        std::string error;
        auto bank = LoadingManager::ReadCategory(name, error);
        if (!bank) {
            bv::Log::Error(error);
            // A bank that cannot be read is left out, and the draw goes on with the others.
            continue;
        }
        banks.push_back(std::move(*bank));
    }
    // Drawn as a race is: one question per place, so no question of the match gives another away.
    std::vector<QuizData> pool = QuestionDraw::Race(std::move(banks), kQuizPerContinent);
    const size_t count = Game() ? static_cast<size_t>(Game()->ChallangeModeQuestionsCnt) : 7;
    if (pool.size() > count)
        pool.resize(count);
    // Done before sending, so both players receive each question in the same form.
    for (QuizData& question : pool)
        question.SuffleData();
    selectedQuizData.Items = std::move(pool);
    if (isBot) {
        isReadyToPlay = true;
        return;
    }
    SendQuiz();
}

void MultiplayerManager::SendQuiz() {
    SendQuizData(
        selectedQuizData,
        [] {
            bv::Log::Info("Quiz sent successfully!");
            bv::Log::Info("Posted Quiz Details");
        },
        LogError);
}

void MultiplayerManager::SendQuizData(const CategoryData& quiz, std::function<void()> callback,
                                      APIs::Fallback fallback) {
    // Pushes the quiz as a new child below the round's path, which is why the receiver listens for
    // an added child and reads that child as the whole quiz.
    DatabaseAPI::PushObject("games/" + currentGameInfo.gameId + "/quiz" + std::to_string(Round), quiz,
                            std::move(callback), std::move(fallback));
}

void MultiplayerManager::StartLoadingScreen(const GameInfo& gameInfo) {
    // A bot or out-of-sync game has no second player whose state could be awaited.
    if (isBotMode || isOutOfSync)
        return;
    ListenForPlayerState(
        gameInfo.playersIds, [](const std::string& id) { bv::Log::Info(id + " is ready!"); },
        [] {
            bv::Log::Info("All players are ready for Game!");
            if (LevelManager::instance)
                LevelManager::instance->LoadLevel("08_MultiGame");
        },
        LogListenerError, 2);
}

// Serves two purposes by the awaited state. For 2 it waits until both players have reached it,
// then stops and calls onAllPlayersReady. For 3 it reports what the opponent did as a word instead
// of an ID, never calls onAllPlayersReady, and stays active until stopped.
void MultiplayerManager::ListenForPlayerState(const std::vector<std::string>& playersId,
                                              std::function<void(const std::string&)> onNewPlayerReady,
                                              std::function<void()> onAllPlayersReady,
                                              APIs::ListenerFallback fallback, int state) {
    // Waiting for state 2 means that the quiz has arrived, so this disarms SetupTimedOut.
    if (state == 2)
        isReadyToPlay = true;
    playerState.clear();
    // Starting from 0 keeps states of an earlier game from counting. With {a: 2, b: 0} the wait
    // goes on, and b's change to 2 completes it.
    for (const auto& id : playersId)
        playerState[id] = 0;
    bv::Ref<MultiplayerManager> self(this);
    StopListening(readyListener);
    readyListener = DatabaseAPI::ListenForChildChanged(
        GamePath("state/"),
        [self, onNewPlayerReady, onAllPlayersReady, state](const APIs::DatabaseEvent& event) {
            if (!self)
                return;
            const std::string& key = event.snapshot.Key();
            auto value = bv::FromJsonText<int>(event.snapshot.GetRawJsonValue());
            if (!value || !self->playerState.count(key)) {
                bv::Log::Error("A state change that is not a player's state; ignored");
                return;
            }
            bv::Log::Info(std::to_string(*value));
            self->playerState[key] = *value;
            if (state == 3) {
                // The player's own request also arrives here as a change and must not be taken for
                // the opponent's answer.
                if (key == self->currentGameInfo.localPlayerId)
                    return;
                // An opponent that saw this player's request moves on to the next game's Init (1); when
                // this listener came late, that 1 is all it sees of the agreement. The screen decides.
                if (*value == 1) {
                    bv::Log::Info("Next game");
                    onNewPlayerReady("NextGame");
                    return;
                }
                // With 1 handled above, 3 means that the opponent asks for a rematch too, and
                // every other value, such as the 4 of DeclinedPlay, counts as a refusal.
                bool challenged = *value == 3;
                bv::Log::Info(challenged ? "Challanged" : "Declined");
                onNewPlayerReady(challenged ? "Challange" : "Declined");
                return;
            }
            onNewPlayerReady(key);
            bool all = std::all_of(self->playerState.begin(), self->playerState.end(),
                                   [state](const auto& entry) { return entry.second == state; });
            if (!all)
                return;
            bv::Log::Info("Stop listening!");
            self->StopListening(self->readyListener);
            onAllPlayersReady();
        },
        std::move(fallback));
}

void MultiplayerManager::StopListeningForAllPlayersState() {
    StopListening(readyListener);
}

void MultiplayerManager::SetPlayerInfo(const PlayerDetails& details) {
    // Written under playerId, the same ID GameFound passes on as localPlayerId, so the card
    // listener recognises it as this player's own.
    DatabaseAPI::PostObject(
        GamePath("PlayerInfo/" + playerId), details, [] { bv::Log::Info("Your details are shared!"); },
        LogError);
}

// All state changes of this player go through here: 1 set-up begun, 2 ready to play, 3 rematch
// wanted, 4 declined. Each write replaces the previous state.
void MultiplayerManager::SetLocalPlayerReady(std::function<void()> callback, int state,
                                             APIs::Fallback fallback) {
    DatabaseAPI::PostObject(GamePath("state/" + playerId), state, std::move(callback), std::move(fallback));
}

void MultiplayerManager::Init() {
    SetLocalPlayerReady([] { bv::Log::Info("You set init value!"); }, 1, LogError);
}

void MultiplayerManager::Ready() {
    SetLocalPlayerReady([] { bv::Log::Info("You are now ready to play!"); }, 2, LogError);
}

void MultiplayerManager::ReadyForReplay() {
    SetLocalPlayerReady([] { bv::Log::Info("You are now ready to replay!"); }, 3, LogError);
}

void MultiplayerManager::DeclinedPlay() {
    SetLocalPlayerReady([] { bv::Log::Info("Declined to Play!"); }, 4, LogError);
}

// --- Play ----------------------------------------------------------------------------------------

void MultiplayerManager::SetLocalPlayerAnswer(std::function<void()> callback, const QuizInfo& info,
                                              APIs::Fallback fallback) {
    // Each player has one entry that the next answer overwrites, so the path holds the latest
    // answer and not a history.
    DatabaseAPI::PostObject(GamePath("Play/" + playerId), info, std::move(callback), std::move(fallback));
}

// Stores the latest answer of both players in QuizState but reports only the opponent's to the
// callback. It takes over the handle of the quiz hand-over and runs until StopListeningForQuiz or
// the end of the manager.
void MultiplayerManager::ListenForQuiz(std::function<void(int, int, int, int)> onPlayersAnswered,
                                       APIs::ListenerFallback fallback) {
    QuizState.clear();
    for (const auto& id : currentGameInfo.playersIds)
        QuizState[id] = QuizInfo{};
    bv::Ref<MultiplayerManager> self(this);
    StopListening(quizListener);
    quizListener = DatabaseAPI::ListenForChildChanged(
        GamePath("Play/"),
        [self, onPlayersAnswered](const APIs::DatabaseEvent& event) {
            if (!self)
                return;
            const std::string& key = event.snapshot.Key();
            auto info = bv::FromJsonText<QuizInfo>(event.snapshot.GetRawJsonValue());
            if (!info || !self->QuizState.count(key)) {
                bv::Log::Error("An answer that is not a player's answer; ignored");
                return;
            }
            self->QuizState[key] = *info;
            if (key != self->currentGameInfo.localPlayerId)
                onPlayersAnswered(info->que, info->op, info->time, info->score);
        },
        std::move(fallback));
}

void MultiplayerManager::StopListeningForQuiz() {
    StopListening(quizListener);
}

// The link is taken by value because the coroutine outlives the card it was read from.
bv::Task MultiplayerManager::SetImage(std::string link) {
    bv::Log::Info(link);
    if (link.empty())
        co_return;
    auto request = bv::HttpClient::GetPicture(link);
    // The request is owned by the coroutine's own frame, so this pointer stays valid for as long
    // as the poll uses it.
    bv::HttpRequest* pending = request.get();
    co_await bv::Poll([pending] { return pending->Done(); }, 25);
    // A failed download leaves OpponentPic as it was and does not hold up the match, since nothing
    // waits for this task.
    if (request->Ok() && request->Picture())
        OpponentPic = request->Picture();
    else
        bv::Log::Error("The opponent's picture could not be downloaded: " + request->Error());
}

void MultiplayerManager::OnDetailsReceived(const std::string& name, const std::string& country,
                                           const std::string& fbid, const std::string& pic) {
    // Only the matchmaking screen is informed here. If it is gone, nothing is lost, because the
    // card is already stored in OpponentPlayer.
    if (MatchMakingManager::Instance)
        MatchMakingManager::Instance->SetOpponentFlag(name, country, fbid, pic);
}

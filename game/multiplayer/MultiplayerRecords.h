#pragma once
// The records of a one-against-one match as they travel through the game database, members in
// their wire order: the queue entry (PlayerInfo), the game descriptor (GameInfo), a player's card
// (PlayerDetails) and one answer (QuizInfo).
#include <cstdint>
#include <string>
#include <vector>

#include "engine/JsonRecord.h"

// matchmaking/{playerId} while the player waits: the friend to be paired with ("" for anyone);
// timestamp is always written as 0.
struct PlayerInfo {
    std::string friendId;
    int64_t timestamp = 0;
};
BV_JSON_RECORD(PlayerInfo, friendId, timestamp)

// games/{gameId}/gameInfo, written by the matchmaking service. localPlayerId is filled in locally
// with this player's ID after reading.
struct GameInfo {
    std::string gameId;
    std::vector<std::string> playersIds;
    std::string localPlayerId;
};
BV_JSON_RECORD(GameInfo, gameId, playersIds, localPlayerId)

// games/{gameId}/PlayerInfo/{playerId}: a card is complete when Name is not empty. The flag is the
// picture "flags/" + Country.
struct PlayerDetails {
    std::string Name;
    std::string Country;
    std::string FBID;
    std::string ProfilePicLink;
};
BV_JSON_RECORD(PlayerDetails, Name, Country, FBID, ProfilePicLink)

// games/{gameId}/Play/{playerId}: the player's latest answer. que is the zero-based question
// index (-1 in the record written when the game scene opens), op the option 0..3, time the whole
// seconds left, score the sender's total after the answer.
struct QuizInfo {
    int que = 0;
    int op = 0;
    int time = 0;
    int score = 0;
};
BV_JSON_RECORD(QuizInfo, que, op, time, score)

/*
 * Adds a script command that checks its words, fills a Leaderboard entry from them and writes it
 * as JSON under the user ID. The command succeeds once the write is handed to the client; a write
 * that fails later shows up as an error in the log, not as a failed script line.
 */
#include "game/automation/LeaderboardCommands.h"

#include <optional>
#include <string>

#include "engine/JsonRecord.h"
#include "engine/Log.h"
#include "engine/Settings.h"
#include "game/automation/ScriptRunner.h"
#include "game/cloud/Leaderboard.h"
#include "services/database/DatabaseReference.h"
#include "services/hub/ServiceHub.h"

namespace LeaderboardCommands {
namespace {

bool Entry(ScriptRunner&, const ScriptRunner::Line& line, std::string& error) {
    if (line.words.size() < 5) {
        error = "usage: leaderboard-entry USER_ID XP COUNTRY NAME";
        return false;
    }
    const std::string& id = line.words[1];
    // A slash separates path segments, so such an ID would write below another entry instead of
    // beside it.
    if (id.find('/') != std::string::npos) {
        error = "expected a user ID of one path segment, found \"" + id + "\"";
        return false;
    }
    Leaderboard entry;
    try {
        size_t used = 0;
        entry.XP = std::stoi(line.words[2], &used);
        // stoi stops at the first character that is not a digit: "12abc" gives 12 with used at 2
        // of 5 characters, and is refused. Numbers beyond int throw and end in the same message.
        if (used != line.words[2].size())
            throw std::invalid_argument("trailing text");
    } catch (const std::exception&) {
        error = "expected a whole number of XP, found \"" + line.words[2] + "\"";
        return false;
    }
    entry.Country = line.words[3];
    entry.Name = line.Rest(4);
    auto client =
        bv::services::ServiceHub::Current().Database("leader", bv::Settings::LeaderDatabaseUrl.Get());
    if (!client) {
        error = "expected a leaderboard database, found none";
        return false;
    }
    // The ID is captured by copy because the answer can arrive after the script line is gone.
    client->Root().Child(id).SetRawJsonValue(
        bv::ToJsonText(entry), [id](const std::optional<bv::services::DatabaseError>& failed) {
            if (failed)
                bv::Log::Error("Leaderboard entry " + id + " could not be written: " + failed->message);
        });
    return true;
}

}  // namespace

void Register() {
    ScriptRunner::RegisterCommand("leaderboard-entry", Entry);
}

}  // namespace LeaderboardCommands

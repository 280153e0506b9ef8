/*
 * Brings a PostgreSQL database from the schema version it records up to the one this server knows,
 * inside one transaction. The statement lists are indexed by the version being left, so list v
 * takes a database from version v to v + 1. The upgrade takes a lock, reads the recorded version,
 * runs the missing lists in order, records the new number and commits. A failing statement on the
 * way rolls back everything before it, so tables and recorded version stay in step.
 */
#include "backend/common/PgSchema.h"

#include <vector>

namespace bv::backend {
namespace {

// Statements of each version, run in order to go from the version before to this one.
const std::vector<std::vector<const char*>> kVersions = {
    {
        "CREATE TABLE bv_head(seq BIGINT NOT NULL)",
        "INSERT INTO bv_head(seq) VALUES (0)",
        "CREATE TABLE bv_changes(seq BIGINT PRIMARY KEY, instance TEXT NOT NULL, path TEXT NOT NULL, "
        "value TEXT NOT NULL)",
        // Byte order of paths, so a subtree is one range of the primary key whatever the locale.
        "CREATE TABLE bv_leaves(instance TEXT NOT NULL, path TEXT COLLATE \"C\" NOT NULL, value TEXT NOT "
        "NULL, PRIMARY KEY(instance, path))",
    },
    {
        "CREATE TABLE bv_users(uid TEXT PRIMARY KEY, display_name TEXT NOT NULL, photo_url TEXT NOT NULL, "
        "anonymous BOOLEAN NOT NULL, created_at BIGINT NOT NULL)",
        "CREATE TABLE bv_links(provider TEXT NOT NULL, subject TEXT NOT NULL, uid TEXT NOT NULL "
        "REFERENCES bv_users(uid), PRIMARY KEY(provider, subject))",
        "CREATE INDEX bv_links_by_uid ON bv_links(uid)",
        "CREATE TABLE bv_sessions(token_hash TEXT PRIMARY KEY, uid TEXT NOT NULL REFERENCES bv_users(uid), "
        "created_at BIGINT NOT NULL)",
        "CREATE TABLE bv_push_devices(player_id TEXT PRIMARY KEY, app_id TEXT NOT NULL, subscribed BOOLEAN "
        "NOT NULL, external_user_id TEXT NOT NULL DEFAULT '', created_at BIGINT NOT NULL)",
        "CREATE TABLE bv_push_notifications(seq BIGSERIAL PRIMARY KEY, id TEXT NOT NULL UNIQUE, app_id TEXT "
        "NOT NULL, body TEXT NOT NULL, title TEXT NOT NULL, data TEXT NOT NULL, send_after BIGINT NOT NULL, "
        "created_at BIGINT NOT NULL)",
        "CREATE TABLE bv_push_deliveries(notification_seq BIGINT NOT NULL REFERENCES "
        "bv_push_notifications(seq), player_id TEXT NOT NULL, taken BOOLEAN NOT NULL DEFAULT false, "
        "opened BOOLEAN NOT NULL DEFAULT false, PRIMARY KEY(player_id, notification_seq))",
        "CREATE INDEX bv_push_waiting ON bv_push_deliveries(player_id) WHERE NOT taken",
    },
    {
        "CREATE TABLE bv_push_owners(player_id TEXT PRIMARY KEY, owner TEXT NOT NULL)",
    },
    {
        "CREATE TABLE bv_identity_accounts(seq BIGSERIAL PRIMARY KEY, id TEXT NOT NULL UNIQUE, display_name "
        "TEXT NOT NULL, created_at BIGINT NOT NULL, last_sign_in_at BIGINT NOT NULL DEFAULT 0)",
        "CREATE TABLE bv_identity_grants(hash TEXT PRIMARY KEY, account_id TEXT NOT NULL REFERENCES "
        "bv_identity_accounts(id), created_at BIGINT NOT NULL)",
        "CREATE TABLE bv_social_accounts(seq BIGSERIAL PRIMARY KEY, id TEXT NOT NULL UNIQUE, name TEXT NOT "
        "NULL, first_name TEXT NOT NULL, plays BOOLEAN NOT NULL, origin TEXT NOT NULL, created_at BIGINT NOT "
        "NULL)",
        "CREATE INDEX bv_social_accounts_by_origin ON bv_social_accounts(origin, seq)",
        "CREATE TABLE bv_social_friendships(seq BIGSERIAL PRIMARY KEY, a TEXT NOT NULL REFERENCES "
        "bv_social_accounts(id), b TEXT NOT NULL REFERENCES bv_social_accounts(id), UNIQUE(a, b))",
        "CREATE TABLE bv_social_login_keys(hash TEXT PRIMARY KEY, account_id TEXT NOT NULL REFERENCES "
        "bv_social_accounts(id), created_at BIGINT NOT NULL)",
        "CREATE TABLE bv_social_friend_requests(sender TEXT NOT NULL, recipient TEXT NOT NULL, created_at "
        "BIGINT NOT NULL, PRIMARY KEY(sender, recipient))",
        "CREATE TABLE bv_social_app_requests(seq BIGSERIAL PRIMARY KEY, id TEXT NOT NULL UNIQUE, sender TEXT "
        "NOT NULL, recipients JSONB NOT NULL, message TEXT NOT NULL, title TEXT NOT NULL, data TEXT NOT "
        "NULL, "
        "created_at BIGINT NOT NULL)",
        "CREATE INDEX bv_social_app_requests_to ON bv_social_app_requests USING GIN (recipients "
        "jsonb_path_ops)",
    },
};
// The constant bounds the loop that indexes the lists, so raising it without adding a list would
// read past the end. The literal makes the build stop here until both are changed together; a
// vector's size is not known at compile time, so it cannot be compared instead.
static_assert(kPgSchemaVersion == 4, "every version has its statements above");

}  // namespace

// The error pointer must not be null, since each failure path writes through it untested. The
// connection must not be inside a transaction already: BEGIN would then open none of its own, and
// COMMIT or ROLLBACK would end the caller's.
bool UpgradePgSchema(PgConnection& connection, std::string* error) {
    std::string problem;
    if (!connection.Exec("BEGIN", &problem)) {
        *error = "PostgreSQL schema: " + problem;
        return false;
    }
    // Returns false so that a caller can end with "return fail(...)".
    auto fail = [&](const std::string& message) {
        // ROLLBACK gets no error string, so it cannot overwrite the message, which is often a
        // reference to problem. It also gives up the advisory lock.
        connection.Exec("ROLLBACK", nullptr);
        *error = "PostgreSQL schema: " + message;
        return false;
    };
    // The advisory lock lasts until the transaction ends.
    if (!connection.Exec("SELECT pg_advisory_xact_lock(72011601)", &problem) ||
        !connection.Exec("CREATE TABLE IF NOT EXISTS bv_schema(version INTEGER NOT NULL)", &problem))
        return fail(problem);
    // This must come after the lock. At PostgreSQL's default isolation level each statement sees
    // what is committed when it starts, so a server that waited reads the version its predecessor
    // wrote and runs nothing.
    PgRows version = connection.Run("SELECT version FROM bv_schema");
    if (!version.ok)
        return fail(version.error);
    // A version table just created has no row, which counts as version 0, a database with none of
    // the lists run.
    int current = version.rows.empty() ? 0 : std::stoi(version.rows[0][0].value_or("0"));
    // Checked before the lists, and the rollback leaves the newer database as it was.
    if (current > kPgSchemaVersion)
        return fail("version " + std::to_string(current) +
                    " was made by a newer brainvoy-server (this one knows " +
                    std::to_string(kPgSchemaVersion) + ")");
    // From version 2, v is 2 and then 3: the list at index 2 creates bv_push_owners, the one at
    // index 3 the identity and social tables. From version 4 the loop does not run.
    for (int v = current; v < kPgSchemaVersion; ++v)
        for (const char* sql : kVersions[v])
            if (!connection.Exec(sql, &problem))
                return fail(problem);
    if (current != kPgSchemaVersion) {
        // At version 0 there is no row to update, so one is inserted; later upgrades change that
        // row. The table thus keeps a single row, which is why the UPDATE needs no WHERE.
        const char* record =
            current == 0 ? "INSERT INTO bv_schema(version) VALUES ($1)" : "UPDATE bv_schema SET version = $1";
        if (!connection.Exec(record, &problem, {std::to_string(kPgSchemaVersion)}))
            return fail(problem);
    }
    // The new tables and their version number become visible to other connections together, and
    // the lock is released for the next server.
    if (!connection.Exec("COMMIT", &problem))
        return fail(problem);
    return true;
}

}  // namespace bv::backend

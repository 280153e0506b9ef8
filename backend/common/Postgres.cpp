/*
 * Runs SQL over one libpq connection, singly or as a pipelined batch, and turns each result into
 * plain rows that own their text. Open starts a session and Close ends it; the cache of prepared
 * statement names belongs to that session and is dropped with it. Run prepares through the cache,
 * while RunAll queues its preparations in the same batch as the statements that need them. Health
 * is judged from both libpq's state and the socket, and reconnecting, retrying and waiting for
 * notifications build on that test.
 */
#include "backend/common/Postgres.h"

#include <poll.h>

#include <libpq-fe.h>

namespace bv::backend {
namespace {

// Callers pass constant SQL texts, so a few dozen cover them; past that, statements run unprepared.
constexpr size_t kMaxPrepared = 64;

// libpq ends its messages with a newline, which is stripped so that the text can be put inside a
// longer message.
std::string LastError(pg_conn* conn) {
    std::string error = PQerrorMessage(conn);
    while (!error.empty() && error.back() == '\n')
        error.pop_back();
    return error;
}

}  // namespace

PgConnection::~PgConnection() {
    Close();
}

bool PgConnection::Open(const std::string& url, std::string* error) {
    Close();
    // Kept even when the connection then fails, so that a later Reconnect has a URL to try.
    url_ = url;
    // libpq hands back a connection object on failure too. It holds the reason and still has to be
    // freed, so the failure path reads the message first and then closes.
    conn_ = PQconnectdb(url.c_str());
    if (PQstatus(conn_) != CONNECTION_OK) {
        if (error)
            *error = std::string("PostgreSQL connection failed: ") + PQerrorMessage(conn_);
        Close();
        return false;
    }
    // Notices (such as "relation already exists, skipping") are not errors; keep them off stderr.
    PQsetNoticeProcessor(
        conn_, [](void*, const char*) {}, nullptr);
    return true;
}

void PgConnection::Close() {
    if (conn_)
        PQfinish(conn_);
    conn_ = nullptr;
    // Prepared statements live in the server's session, so their names mean nothing on the next
    // one. named_ is not reset, so numbers are not handed out twice by this object.
    prepared_.clear();
}

bool PgConnection::Prepare(const std::string& sql, int params, std::string* name, std::string* error) {
    auto known = prepared_.find(sql);
    if (known != prepared_.end()) {
        *name = known->second;
        return true;
    }
    // The name is left as the caller passed it, so the caller must pass an empty one for this case
    // to be recognised.
    if (prepared_.size() >= kMaxPrepared)
        return true;  // runs unprepared
    std::string next = "bv_statement_" + std::to_string(++named_);
    PGresult* result = PQprepare(conn_, next.c_str(), sql.c_str(), params, nullptr);
    const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
    PQclear(result);
    // Nothing is cached on failure, so the next run of the same SQL tries to prepare it again.
    if (!ok) {
        *error = LastError(conn_);
        return false;
    }
    *name = prepared_.emplace(sql, next).first->second;
    return true;
}

bool PgConnection::Healthy() const {
    if (!conn_ || PQstatus(conn_) != CONNECTION_OK)
        return false;
    // libpq learns that the server ended the connection (a restart, a terminated backend) only
    // when it next uses it, so that use would fail for nothing; the socket tells at once, without
    // reading what may still wait on it.
    pollfd fd{PQsocket(conn_), POLLRDHUP, 0};
    // The zero timeout makes this a glance, not a wait. No event, or a poll that itself fails,
    // counts as healthy; only a hang-up or error flag is taken as a broken connection.
    return poll(&fd, 1, 0) <= 0 || (fd.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) == 0;
}

bool PgConnection::Reconnect(std::string* error) {
    return Healthy() || (!url_.empty() && Open(std::string(url_), error));
}

namespace {

// The rows of a result; the connection's message when it failed.
PgRows Rows(pg_conn* conn, PGresult* result) {
    PgRows out;
    ExecStatusType status = PQresultStatus(result);
    // A statement without rows ends in COMMAND_OK, one with rows in TUPLES_OK, even when there are
    // none. A null result reads as a fatal error with an empty message, hence the fallback to the
    // connection's own. The result stays the caller's to clear.
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        const char* message = PQresultErrorMessage(result);
        out.error = message && *message ? message : LastError(conn);
        while (!out.error.empty() && out.error.back() == '\n')
            out.error.pop_back();
        return out;
    }
    out.ok = true;
    int rows = PQntuples(result);
    int columns = PQnfields(result);
    out.rows.resize(rows);
    for (int r = 0; r < rows; ++r) {
        out.rows[r].reserve(columns);
        for (int c = 0; c < columns; ++c) {
            // PQgetvalue gives an empty string for NULL, so only this test keeps NULL apart from
            // ''.
            if (PQgetisnull(result, r, c))
                out.rows[r].emplace_back(std::nullopt);
            else
                out.rows[r].emplace_back(std::string(PQgetvalue(result, r, c), PQgetlength(result, r, c)));
        }
    }
    return out;
}

}  // namespace

// Sends the whole batch first, then reads the outcomes in the order sent, so sending and reading
// must agree on how many queries each statement made.
std::vector<PgRows> PgConnection::RunAll(const std::vector<Statement>& statements) {
    std::vector<PgRows> out(statements.size());
    // Fills only the entries that have no outcome yet.
    auto failRest = [&](const std::string& error) {
        for (auto& rows : out)
            if (!rows.ok && rows.error.empty())
                rows.error = error;
        return out;
    };
    if (!conn_)
        return failRest("no PostgreSQL connection");
    if (!PQenterPipelineMode(conn_))
        return failRest(LastError(conn_));
    // Statements this pipeline prepares first: known from here on only if the pipeline succeeds.
    std::vector<std::string> fresh;
    // Marks the statements that put two queries into the pipeline, a preparation and an execution.
    std::vector<bool> preparedFirst(statements.size(), false);
    bool sent = true;
    for (size_t i = 0; i < statements.size() && sent; ++i) {
        const Statement& statement = statements[i];
        std::vector<const char*> values;
        values.reserve(statement.params.size());
        for (const auto& p : statement.params)
            values.push_back(p.c_str());
        const int count = static_cast<int>(values.size());
        auto known = prepared_.find(statement.sql);
        if (count > 0 && known == prepared_.end() && prepared_.size() < kMaxPrepared) {
            std::string name = "bv_statement_" + std::to_string(++named_);
            sent = PQsendPrepare(conn_, name.c_str(), statement.sql.c_str(), count, nullptr);
            // Entered before the server has answered, so a later statement of the batch with the
            // same SQL finds it: the same INSERT three times sends one preparation and three
            // executions.
            known = prepared_.emplace(statement.sql, name).first;
            fresh.push_back(statement.sql);
            preparedFirst[i] = true;
        }
        if (!sent)
            break;
        if (count > 0 && known != prepared_.end())
            sent =
                PQsendQueryPrepared(conn_, known->second.c_str(), count, values.data(), nullptr, nullptr, 0);
        else
            sent = PQsendQueryParams(conn_, statement.sql.c_str(), count, nullptr, values.data(), nullptr,
                                     nullptr, 0);
    }
    sent = sent && PQpipelineSync(conn_);
    // The preparations were not confirmed, so their names are forgotten.
    if (!sent) {
        for (const auto& sql : fresh)
            prepared_.erase(sql);
        PQexitPipelineMode(conn_);
        return failRest(LastError(conn_));
    }
    // Each query's results end with a null; the first result is its outcome.
    auto next = [&]() {
        PgRows rows;
        bool got = false;
        while (PGresult* result = PQgetResult(conn_)) {
            // A statement skipped after an earlier failure gets blank rows, neither ok nor with an
            // error; the end of the method recognises it by that.
            if (!got)
                rows = PQresultStatus(result) == PGRES_PIPELINE_ABORTED ? PgRows{} : Rows(conn_, result);
            got = true;
            PQclear(result);
        }
        if (!got)
            rows.error = LastError(conn_);
        return rows;
    };
    bool failed = false;
    std::string failure;
    for (size_t i = 0; i < statements.size(); ++i) {
        // The preparation's outcome comes first. Left unread, it would be taken for the
        // statement's own and shift each later outcome by one.
        if (preparedFirst[i]) {
            PgRows prepared = next();
            if (!prepared.ok && !failed) {
                failed = true;
                failure = prepared.error;
            }
        }
        out[i] = next();
        if (!out[i].ok && !failed) {
            failed = true;
            failure = out[i].error;
        }
    }
    // libpq refuses to leave pipeline mode while results are still waiting, so the sync's result
    // must be drained first.
    while (PGresult* result = PQgetResult(conn_))  // the sync
        PQclear(result);
    PQexitPipelineMode(conn_);
    if (failed) {
        // Some of these may exist on the server after all. The next use prepares under a new
        // number, so a leftover name cannot clash.
        for (const auto& sql : fresh)
            prepared_.erase(sql);
        for (auto& rows : out)
            if (!rows.ok && rows.error.empty())
                rows.error = "not run: an earlier statement failed (" + failure + ")";
    }
    return out;
}

PgRows PgConnection::Run(const std::string& sql, const std::vector<std::string>& params) {
    PgRows out;
    if (!conn_) {
        out.error = "no PostgreSQL connection";
        return out;
    }
    // The pointers borrow from params, which must stay unchanged until the call returns.
    std::vector<const char*> values;
    values.reserve(params.size());
    for (const auto& p : params)
        values.push_back(p.c_str());
    const int count = static_cast<int>(params.size());
    std::string name;
    if (count > 0 && !Prepare(sql, count, &name, &out.error))
        return out;
    // Both calls take a single SQL command, so a text with several is refused by the server.
    // Statements without parameters always come here with an empty name.
    PGresult* result =
        name.empty() ? PQexecParams(conn_, sql.c_str(), count, nullptr, values.data(), nullptr, nullptr, 0)
                     : PQexecPrepared(conn_, name.c_str(), count, values.data(), nullptr, nullptr, 0);
    out = Rows(conn_, result);
    PQclear(result);
    return out;
}

PgRows PgConnection::RunReconnecting(const std::string& sql, const std::vector<std::string>& params) {
    PgRows rows;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!Reconnect(&rows.error))
            return rows;
        rows = Run(sql, params);
        // A failure on a healthy connection is the server's answer to the statement, and repeating
        // it would not help. Otherwise the loop connects again and sends it a second time, so the
        // statement must bear reaching the server twice.
        if (rows.ok || Healthy())
            return rows;
    }
    return rows;
}

bool PgConnection::Exec(const std::string& sql, std::string* error, const std::vector<std::string>& params) {
    PgRows rows = Run(sql, params);
    if (!rows.ok && error)
        *error = rows.error;
    return rows.ok;
}

int PgConnection::WaitForNotifications(int timeoutMs, const NotificationHandler& each) {
    if (!Healthy())
        return -1;
    int count = 0;
    // Empties libpq's queue; each notification is allocated by libpq and freed here after its
    // handler returns.
    auto take = [&] {
        while (PGnotify* n = PQnotifies(conn_)) {
            ++count;
            if (each)
                each(n->relname ? n->relname : "", n->extra ? n->extra : "");
            PQfreemem(n);
        }
    };
    // Notifications that came in with an earlier statement's answer are already read off the socket.
    take();
    // Polling now could wait out the whole timeout although there is something to report.
    if (count > 0)
        return count;
    pollfd fd{PQsocket(conn_), POLLIN, 0};
    // A failed poll, such as one interrupted by a signal, counts as nothing received, not as a
    // broken connection.
    if (poll(&fd, 1, timeoutMs) < 0)
        return 0;
    // Moves what the socket holds into libpq's buffers without blocking, also after a timeout;
    // PQnotifies reads only from those buffers.
    if (!PQconsumeInput(conn_))
        return -1;
    take();
    // A break found here gives -1, although the notifications taken above have already reached the
    // handler.
    return Healthy() ? count : -1;
}

}  // namespace bv::backend

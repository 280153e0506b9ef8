#include "backend/common/Postgres.h"

#include <poll.h>

#include <libpq-fe.h>

namespace bv::backend {
namespace {

// Callers pass constant SQL texts, so a few dozen cover them; past that, statements run unprepared.
constexpr size_t kMaxPrepared = 64;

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
    url_ = url;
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
    prepared_.clear();
}

bool PgConnection::Prepare(const std::string& sql, int params, std::string* name, std::string* error) {
    auto known = prepared_.find(sql);
    if (known != prepared_.end()) {
        *name = known->second;
        return true;
    }
    if (prepared_.size() >= kMaxPrepared)
        return true;  // runs unprepared
    std::string next = "bv_statement_" + std::to_string(prepared_.size() + 1);
    PGresult* result = PQprepare(conn_, next.c_str(), sql.c_str(), params, nullptr);
    const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
    PQclear(result);
    if (!ok) {
        *error = LastError(conn_);
        return false;
    }
    *name = prepared_.emplace(sql, next).first->second;
    return true;
}

bool PgConnection::Healthy() const {
    return conn_ && PQstatus(conn_) == CONNECTION_OK;
}

bool PgConnection::Reconnect(std::string* error) {
    return Healthy() || (!url_.empty() && Open(std::string(url_), error));
}

PgRows PgConnection::Run(const std::string& sql, const std::vector<std::string>& params) {
    PgRows out;
    if (!conn_) {
        out.error = "no PostgreSQL connection";
        return out;
    }
    std::vector<const char*> values;
    values.reserve(params.size());
    for (const auto& p : params)
        values.push_back(p.c_str());
    const int count = static_cast<int>(params.size());
    std::string name;
    if (count > 0 && !Prepare(sql, count, &name, &out.error))
        return out;
    PGresult* result =
        name.empty() ? PQexecParams(conn_, sql.c_str(), count, nullptr, values.data(), nullptr, nullptr, 0)
                     : PQexecPrepared(conn_, name.c_str(), count, values.data(), nullptr, nullptr, 0);
    ExecStatusType status = PQresultStatus(result);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        out.error = LastError(conn_);
        PQclear(result);
        return out;
    }
    out.ok = true;
    int rows = PQntuples(result);
    int columns = PQnfields(result);
    out.rows.resize(rows);
    for (int r = 0; r < rows; ++r) {
        out.rows[r].reserve(columns);
        for (int c = 0; c < columns; ++c) {
            if (PQgetisnull(result, r, c))
                out.rows[r].emplace_back(std::nullopt);
            else
                out.rows[r].emplace_back(std::string(PQgetvalue(result, r, c), PQgetlength(result, r, c)));
        }
    }
    PQclear(result);
    return out;
}

PgRows PgConnection::RunReconnecting(const std::string& sql, const std::vector<std::string>& params) {
    PgRows rows;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!Reconnect(&rows.error))
            return rows;
        rows = Run(sql, params);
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
    pollfd fd{PQsocket(conn_), POLLIN, 0};
    if (poll(&fd, 1, timeoutMs) < 0)
        return 0;
    if (!PQconsumeInput(conn_))
        return -1;
    int count = 0;
    while (PGnotify* n = PQnotifies(conn_)) {
        ++count;
        if (each)
            each(n->relname ? n->relname : "", n->extra ? n->extra : "");
        PQfreemem(n);
    }
    return Healthy() ? count : -1;
}

}  // namespace bv::backend

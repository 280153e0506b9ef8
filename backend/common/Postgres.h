#pragma once
// A thin RAII layer over libpq: one connection, statements with bound parameters only (SQL text is
// always a constant of the caller; values travel as text parameters). A statement with parameters
// is prepared on its first run and its prepared form reused after, so a hot statement is not parsed
// and planned again on every call. Not thread-safe: each connection belongs to one thread.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct pg_conn;
struct pg_result;

namespace bv::backend {

// The rows of one statement, as text; a failed statement has ok = false and the server's message.
struct PgRows {
    bool ok = false;
    std::string error;
    std::vector<std::vector<std::optional<std::string>>> rows;
};

class PgConnection {
  public:
    PgConnection() = default;
    ~PgConnection();
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    // Connects to a "postgresql://..." URL; false with the reason on failure.
    bool Open(const std::string& url, std::string* error);
    void Close();
    // Connected, and not ended by the server since (also while nothing was sent on it).
    bool Healthy() const;
    // Connects again to the last URL opened when the connection broke; true when healthy. Never
    // inside a transaction: the statements after it would run outside that transaction.
    bool Reconnect(std::string* error);

    PgRows Run(const std::string& sql, const std::vector<std::string>& params = {});
    // Runs one statement outside a transaction on a connection that may have broken since its
    // last use (libpq notices only then): when it did, connects again to the last URL and runs the
    // statement once more, so the first call after a database restart does not fail for nothing.
    PgRows RunReconnecting(const std::string& sql, const std::vector<std::string>& params = {});
    // Runs the statements in order in one round trip (libpq's pipeline mode), each with its own
    // parameters; the rows of each. After the first that fails, the rest do not run (ok = false, with
    // the failure's message); within a transaction that also leaves the transaction aborted.
    struct Statement {
        std::string sql;
        std::vector<std::string> params;
    };
    std::vector<PgRows> RunAll(const std::vector<Statement>& statements);
    // Runs a statement with no rows wanted; false (with the message) on failure.
    bool Exec(const std::string& sql, std::string* error, const std::vector<std::string>& params = {});

    // Waits up to timeoutMs for the socket to become readable, then collects notifications,
    // handing each to `each` (channel, payload) when given. Returns the number received; -1 when
    // the connection broke.
    using NotificationHandler = std::function<void(const std::string& channel, const std::string& payload)>;
    int WaitForNotifications(int timeoutMs, const NotificationHandler& each = {});

  private:
    // The statement's prepared name ("" when the cache is full: it runs unprepared); false with the
    // server's message when it cannot be prepared.
    bool Prepare(const std::string& sql, int params, std::string* name, std::string* error);

    pg_conn* conn_ = nullptr;
    std::string url_;
    std::map<std::string, std::string> prepared_;  // SQL text -> statement name, on this connection
    int named_ = 0;                                // statement names handed out on this connection
};

}  // namespace bv::backend

#pragma once
// A thin RAII layer over libpq: one connection, statements with bound parameters only (SQL text is
// always a constant of the caller; values travel as text parameters). Not thread-safe: each
// connection belongs to one thread.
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
    bool Healthy() const;

    PgRows Run(const std::string& sql, const std::vector<std::string>& params = {});
    // Runs a statement with no rows wanted; false (with the message) on failure.
    bool Exec(const std::string& sql, std::string* error, const std::vector<std::string>& params = {});

    // Waits up to timeoutMs for the socket to become readable, then collects notifications.
    // Returns the number received; -1 when the connection broke.
    int WaitForNotifications(int timeoutMs);

  private:
    pg_conn* conn_ = nullptr;
};

}  // namespace bv::backend

#pragma once
// The users, provider links and sessions of every server sharing one PostgreSQL database
// (tables bv_users, bv_links, bv_sessions of the server's schema, see PgSchema). A session made
// by one server is found by all; deleting it notifies channel "bv_signouts" with the token's hash
// (never the token), so every server drops what it remembers of that session at once.
// Outside a transaction a connection found broken is opened again and the statement run once more.
#include <memory>

#include "backend/auth/UserStore.h"
#include "backend/common/Postgres.h"

namespace bv::backend {

inline constexpr const char* kSignOutChannel = "bv_signouts";

class PgUserStore : public UserStore {
  public:
    // Connects and creates or upgrades the schema; nullptr with the reason when it can't.
    static std::unique_ptr<PgUserStore> Open(const std::string& url, std::string* error);

    bool Begin() override;
    bool Commit() override;
    void Rollback() override;

    bool InsertUser(const AuthUser& user, int64_t now) override;
    bool UpdateUser(const AuthUser& user) override;
    std::optional<AuthUser> FindUser(const std::string& uid) override;
    std::optional<std::string> FindLinkedUser(const std::string& provider,
                                              const std::string& subject) override;
    bool InsertLink(const std::string& uid, const std::string& provider, const std::string& subject) override;

    bool InsertSession(const std::string& tokenHash, const std::string& uid, int64_t now) override;
    std::optional<std::string> FindSessionUser(const std::string& tokenHash) override;
    bool DeleteSession(const std::string& tokenHash) override;

    bool Failed() const override { return failed_; }

  private:
    PgUserStore() = default;
    PgRows Run(const char* sql, const std::vector<std::string>& params);
    bool Write(const char* sql, const std::vector<std::string>& params);

    PgConnection db_;
    bool inTransaction_ = false;
    bool failed_ = false;
};

}  // namespace bv::backend

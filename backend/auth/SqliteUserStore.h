#pragma once
// The users, provider links and sessions of one server, in a SQLite file (WAL, synchronous=FULL).
#include <memory>

#include "backend/auth/UserStore.h"
#include "backend/common/Sqlite.h"

namespace bv::backend {

class SqliteUserStore : public UserStore {
  public:
    static std::unique_ptr<SqliteUserStore> Open(const std::string& file, std::string* error);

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
    SqliteUserStore() = default;
    // Records whether a statement failed and readies it for the next use.
    void Finish(SqliteStatement& statement);

    SqliteDb db_;
    SqliteStatement insertUser_, updateUser_, findUser_, findLinks_, findLink_, insertLink_;
    SqliteStatement insertSession_, findSession_, deleteSession_;
    bool failed_ = false;
};

}  // namespace bv::backend

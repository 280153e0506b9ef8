#pragma once
// The users, provider links and sessions of the authentication service, in a SQLite file
// (WAL, synchronous=FULL). Sessions are kept only as SHA-256 hashes of their tokens, so the file
// holds no secret that signs anybody in. Not thread-safe: AuthBackend serialises access.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "backend/auth/AuthTypes.h"
#include "backend/common/Sqlite.h"

namespace bv::backend {

class UserStore {
  public:
    static std::unique_ptr<UserStore> Open(const std::string& file, std::string* error);

    bool Begin();
    bool Commit();
    void Rollback();

    bool InsertUser(const AuthUser& user, int64_t now);
    bool UpdateUser(const AuthUser& user);
    std::optional<AuthUser> FindUser(const std::string& uid);
    std::optional<std::string> FindLinkedUser(const std::string& provider, const std::string& subject);
    bool InsertLink(const std::string& uid, const std::string& provider, const std::string& subject);

    bool InsertSession(const std::string& tokenHash, const std::string& uid, int64_t now);
    std::optional<std::string> FindSessionUser(const std::string& tokenHash);
    bool DeleteSession(const std::string& tokenHash);

  private:
    UserStore() = default;

    SqliteDb db_;
    SqliteStatement insertUser_, updateUser_, findUser_, findLinks_, findLink_, insertLink_;
    SqliteStatement insertSession_, findSession_, deleteSession_;
};

}  // namespace bv::backend

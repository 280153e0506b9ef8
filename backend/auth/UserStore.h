#pragma once
// Where the authentication service keeps users, provider links and sessions: a SQLite file in the
// data folder (SqliteUserStore) or PostgreSQL shared by several servers (PgUserStore). Sessions
// are kept only as SHA-256 hashes of their tokens, so a store holds no secret that signs anybody
// in. Not thread-safe: AuthBackend serialises access.
//
// A lookup that finds nothing answers nullopt; whether that was because the store failed (disk,
// lost connection) is told by Failed(), so a session is never taken for signed out while its
// store is merely unreachable.
#include <cstdint>
#include <optional>
#include <string>

#include "backend/auth/AuthTypes.h"

namespace bv::backend {

class UserStore {
  public:
    virtual ~UserStore() = default;

    virtual bool Begin() = 0;
    virtual bool Commit() = 0;
    virtual void Rollback() = 0;

    virtual bool InsertUser(const AuthUser& user, int64_t now) = 0;
    virtual bool UpdateUser(const AuthUser& user) = 0;
    virtual std::optional<AuthUser> FindUser(const std::string& uid) = 0;
    virtual std::optional<std::string> FindLinkedUser(const std::string& provider,
                                                      const std::string& subject) = 0;
    virtual bool InsertLink(const std::string& uid, const std::string& provider,
                            const std::string& subject) = 0;

    virtual bool InsertSession(const std::string& tokenHash, const std::string& uid, int64_t now) = 0;
    virtual std::optional<std::string> FindSessionUser(const std::string& tokenHash) = 0;
    // Ends the session on every server sharing the store.
    virtual bool DeleteSession(const std::string& tokenHash) = 0;

    // True when the last lookup failed because of the store rather than finding nothing.
    virtual bool Failed() const = 0;
};

}  // namespace bv::backend

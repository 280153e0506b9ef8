#pragma once
// Where the identity provider keeps its accounts and grants: a SQLite file in the data folder
// (SqliteIdentityStore) or PostgreSQL shared by several servers (PgIdentityStore). Grants are kept
// only as SHA-256 hashes, so a store holds no secret that signs anybody in. Not thread-safe:
// IdentityBackend serialises access.
//
// A lookup that finds nothing answers nullopt; whether the store failed instead (disk, lost
// connection) is told by Failed(), so a grant is never taken for revoked while its store is merely
// unreachable.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "backend/identity/IdentityTypes.h"

namespace bv::backend {

// Everything a data folder's file holds, to move it into a shared store (accounts in creation
// order).
struct IdentityRecords {
    struct Account {
        std::string id;
        std::string displayName;
        int64_t createdAt = 0;
        int64_t lastSignInAt = 0;
    };
    struct Grant {
        std::string hash;
        std::string accountId;
        int64_t createdAt = 0;
    };
    std::vector<Account> accounts;
    std::vector<Grant> grants;
};

class IdentityStore {
  public:
    virtual ~IdentityStore() = default;

    // Every account, in creation order.
    virtual std::vector<IdentityAccount> ListAccounts() = 0;
    // A new account; an empty *name is replaced by the first free "Player N" (FirstFreePlayerName),
    // chosen and taken at once so two servers never hand out one name. False when the ID is taken
    // or the store failed.
    virtual bool InsertAccount(const std::string& id, std::string* name, int64_t now) = 0;
    virtual std::optional<IdentityAccount> FindAccount(const std::string& id) = 0;
    virtual bool TouchAccount(const std::string& id, int64_t now) = 0;

    virtual bool InsertGrant(const std::string& hash, const std::string& accountId, int64_t now) = 0;
    // The account the grant with this hash belongs to.
    virtual std::optional<std::string> GrantAccount(const std::string& hash) = 0;
    virtual bool DeleteGrant(const std::string& hash) = 0;

    // True when the last lookup failed because of the store rather than finding nothing.
    virtual bool Failed() const = 0;
};

}  // namespace bv::backend

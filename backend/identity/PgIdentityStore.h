#pragma once
// The identity provider's accounts and grants of every server sharing one PostgreSQL database
// (tables bv_identity_accounts, bv_identity_grants of the server's schema, see PgSchema): an
// account made through one server signs in through every other. Outside a transaction a
// connection found broken is opened again and the statement run once more.
#include <memory>

#include "backend/common/Postgres.h"
#include "backend/identity/IdentityStore.h"

namespace bv::backend {

class PgIdentityStore : public IdentityStore {
  public:
    // Connects and creates or upgrades the schema; nullptr with the reason when it can't.
    static std::unique_ptr<PgIdentityStore> Open(const std::string& url, std::string* error);

    std::vector<IdentityAccount> ListAccounts() override;
    bool InsertAccount(const std::string& id, std::string* name, int64_t now) override;
    std::optional<IdentityAccount> FindAccount(const std::string& id) override;
    bool TouchAccount(const std::string& id, int64_t now) override;
    bool InsertGrant(const std::string& hash, const std::string& accountId, int64_t now) override;
    std::optional<std::string> GrantAccount(const std::string& hash) override;
    bool DeleteGrant(const std::string& hash) override;
    bool Failed() const override { return failed_; }
    // Adds the records in one transaction; accounts and grants already there are kept as they are.
    bool Import(const IdentityRecords& records);

  private:
    PgIdentityStore() = default;
    PgRows Run(const char* sql, const std::vector<std::string>& params);

    PgConnection db_;
    bool failed_ = false;
};

}  // namespace bv::backend

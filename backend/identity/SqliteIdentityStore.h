#pragma once
// The identity provider's accounts and grants of one data folder, in identity.sqlite (WAL,
// synchronous=FULL).
#include <memory>

#include "backend/common/Sqlite.h"
#include "backend/identity/IdentityStore.h"

namespace bv::backend {

class SqliteIdentityStore : public IdentityStore {
  public:
    static std::unique_ptr<SqliteIdentityStore> Open(const std::string& file, std::string* error);

    std::vector<IdentityAccount> ListAccounts() override;
    bool InsertAccount(const std::string& id, std::string* name, int64_t now) override;
    std::optional<IdentityAccount> FindAccount(const std::string& id) override;
    bool TouchAccount(const std::string& id, int64_t now) override;
    bool InsertGrant(const std::string& hash, const std::string& accountId, int64_t now) override;
    std::optional<std::string> GrantAccount(const std::string& hash) override;
    bool DeleteGrant(const std::string& hash) override;
    bool Failed() const override { return failed_; }
    // All the file holds; false when it can't be read.
    bool Export(IdentityRecords* records);

  private:
    SqliteIdentityStore() = default;

    SqliteDb db_;
    bool failed_ = false;
};

}  // namespace bv::backend

/*
 * Implements SocialStore on a single SQLite connection. A store comes only from Open, since the
 * constructor is private, and it holds its connection for as long as it lives. Lookups leave their
 * outcome in one flag, read through Failed(), so calls from several threads must be serialised by
 * the caller.
 */
#pragma once
// The social network of one data folder, in social.sqlite (WAL, synchronous=FULL).
#include <memory>

#include "backend/common/Sqlite.h"
#include "backend/social/SocialStore.h"

namespace bv::backend {

class SqliteSocialStore : public SocialStore {
  public:
    // Creates the tables that are missing. Null when the file can't be opened or the tables can't
    // be made.
    static std::unique_ptr<SqliteSocialStore> Open(const std::string& file, std::string* error);

    std::optional<StoredSocialAccount> FindAccount(const std::string& id) override;
    std::vector<SocialAccount> FindAccounts(const std::vector<std::string>& ids) override;
    std::vector<SocialAccount> AccountsOf(const std::string& origin) override;
    bool InsertAccount(SocialAccount* account, const std::string& origin, int64_t now) override;
    bool UpsertAccount(const SocialAccount& account, const std::string& origin, int64_t now) override;
    bool AddFriendship(const std::string& a, const std::string& b) override;
    std::vector<std::string> FriendIds(const std::string& id) override;
    std::optional<bool> RequestFriendship(const std::string& sender, const std::string& recipient,
                                          int64_t now) override;
    bool InsertLoginKey(const std::string& hash, const std::string& accountId, int64_t now) override;
    std::optional<std::string> LoginKeyAccount(const std::string& hash) override;
    bool InsertAppRequest(const StoredAppRequest& request) override;
    std::vector<StoredAppRequest> AppRequestsTo(const std::string& recipient) override;
    bool Failed() const override { return failed_; }
    // All the file holds; false when it can't be read.
    bool Export(SocialRecords* records);

  private:
    SqliteSocialStore() = default;
    // Notes whether the statement (after its steps) failed.
    bool Check(const SqliteStatement& statement);

    // The statements of all methods are prepared on this connection.
    SqliteDb db_;
    // Outcome of the latest Check, not a lasting error: the next good lookup resets it.
    bool failed_ = false;
};

}  // namespace bv::backend

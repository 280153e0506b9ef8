#pragma once
// The social network of every server sharing one PostgreSQL database (tables bv_social_accounts,
// bv_social_friendships, bv_social_login_keys, bv_social_friend_requests, bv_social_app_requests
// of the server's schema, see PgSchema): an account, a friendship or an app request made through
// one server is seen through every other. Outside a transaction a connection found broken is
// opened again and the statement run once more.
#include <memory>

#include "backend/common/Postgres.h"
#include "backend/social/SocialStore.h"

namespace bv::backend {

class PgSocialStore : public SocialStore {
  public:
    // Connects and creates or upgrades the schema; nullptr with the reason when it can't.
    static std::unique_ptr<PgSocialStore> Open(const std::string& url, std::string* error);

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
    // Adds the records in one transaction; what is already there is kept as it is.
    bool Import(const SocialRecords& records);

  private:
    PgSocialStore() = default;
    PgRows Run(const char* sql, const std::vector<std::string>& params);
    // Runs the statements in one transaction (BEGIN and COMMIT around them); their rows, or
    // nullopt (rolled back) when one failed.
    std::optional<std::vector<PgRows>> Transaction(const std::vector<PgConnection::Statement>& statements);

    PgConnection db_;
    bool failed_ = false;
};

}  // namespace bv::backend

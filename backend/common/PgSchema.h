#pragma once
// The tables brainvoy-server keeps in PostgreSQL, created and upgraded by the server itself. The
// version is kept in bv_schema; each version adds to the one before, so a database made by an
// older server is upgraded in place and a newer one is refused, untouched.
//   1  database instances: bv_head, bv_changes, bv_leaves (see SharedStore)
//   2  accounts and push: bv_users, bv_links, bv_sessions (see PgUserStore),
//      bv_push_devices, bv_push_notifications, bv_push_deliveries (see PgPushStore)
//   3  the owners of push devices: bv_push_owners (see PgPushStore)
//   4  the identity provider's and the social network's accounts: bv_identity_accounts,
//      bv_identity_grants (see PgIdentityStore), bv_social_accounts, bv_social_friendships,
//      bv_social_login_keys, bv_social_friend_requests, bv_social_app_requests (see PgSocialStore)
#include <string>

#include "backend/common/Postgres.h"

namespace bv::backend {

inline constexpr int kPgSchemaVersion = 4;

// Creates or upgrades the schema in one transaction (servers starting together take turns);
// false with the reason when the database is newer than this server or a statement fails.
bool UpgradePgSchema(PgConnection& connection, std::string* error);

}  // namespace bv::backend

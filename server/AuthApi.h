#pragma once
// The authentication service over HTTP (JSON bodies; the session token as "Authorization: Bearer"):
//
//   POST /auth/v1/signInAnonymously                          -> {"token": ..., "user": {...}}
//   POST /auth/v1/signInWithCredential {"provider","token"}  -> {"token": ..., "user": {...}}
//   POST /auth/v1/link {"provider","token"}   (session)      -> {"user": {...}}
//   GET  /auth/v1/user                         (session)      -> {"user": {...}}
//   POST /auth/v1/signOut                      (session)      -> {}
//
// A user is {"uid","displayName","photoUrl","anonymous","providers":[{"provider","subject"}]}.
// Refusals: 400 a malformed body or a credential the service refuses (its message), 401 no
// session or an unknown one, 503 when the account store can't be asked (the session may be good).
// The backend calls touch its store, so they run on `offload` workers,
// never on the I/O threads. A sign-out also revokes the session's event streams.
#include <functional>
#include <memory>

#include "backend/auth/AuthBackend.h"
#include "server/HttpTypes.h"
#include "server/SessionCache.h"

namespace bv::server {

class AuthApi {
  public:
    using Offload = std::function<void(std::function<void()>)>;
    AuthApi(std::shared_ptr<backend::AuthBackend> auth, std::shared_ptr<SessionCache> sessions,
            Offload offload, std::function<void(const std::string& token)> onSignOut);

    // True when the path is one of this API's (and the request was taken).
    bool Handle(const HttpRequest& request, const std::shared_ptr<Exchange>& exchange);

  private:
    std::shared_ptr<backend::AuthBackend> auth_;
    std::shared_ptr<SessionCache> sessions_;
    Offload offload_;
    std::function<void(const std::string&)> onSignOut_;
};

}  // namespace bv::server

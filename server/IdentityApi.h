#pragma once
// The identity provider over HTTP (JSON bodies), for the devices of many players:
//
//   POST /identity/v1/accounts {"displayName","clientId"} -> {"account","idToken","grant"}
//   POST /identity/v1/signIn   {"grant","clientId"}       -> {"account","idToken"}
//   GET  /identity/v1/photos/<account ID>?width=W&height=H -> the account's photo (PNG)
//
// An account is {"accountId","displayName"}. A device reaches an account only through the grant
// its creation answered (kept on that device), never by naming its ID, so nobody signs in as
// another player. Refusals are {"error": message, "code": the provider's status code} with 400
// (a bad name or body, a client ID the provider does not serve), 401 (an unknown or revoked
// grant), 500 (the provider's store failed a write) or 503 (its store can't be asked now: the
// grant is still good). Store calls run on `offload` workers.
#include <functional>
#include <memory>

#include "backend/identity/IdentityBackend.h"
#include "server/HttpTypes.h"

namespace bv::server {

class IdentityApi {
  public:
    using Offload = std::function<void(std::function<void()>)>;
    IdentityApi(std::shared_ptr<backend::IdentityBackend> identity, Offload offload);

    // True when the path is one of this API's (and the request was taken).
    bool Handle(const HttpRequest& request, const std::shared_ptr<Exchange>& exchange);

  private:
    std::shared_ptr<backend::IdentityBackend> identity_;
    Offload offload_;
};

}  // namespace bv::server

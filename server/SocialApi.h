#pragma once
// The social network over HTTP (JSON bodies), for the devices of many players. The calls made as
// a user carry the user's access token as "Authorization: Bearer" (never in the address):
//
//   POST /social/v1/accounts {"name"}                        -> {"account","login_key"}
//   POST /social/v1/login {"login_key","permissions":[...]}  -> {"access_token","user_id",
//                                                                "expires_at","permissions"}
//   GET  /social/v1/token                       (token)      -> {"user_id","expires_at"}
//   GET  /social/v1/graph/<path>?<query>        (token)      -> the graph service's answer
//   GET  /social/v1/graph/<id>/picture?width&height          -> a portrait (PNG, no token)
//   POST /social/v1/requestCandidates {"filter"} (token)     -> {"data":[{"id","name","first_name","plays"}]}
//   POST /social/v1/appRequests {"message","title","data","to"} (token) -> {"request","to"}
//   POST /social/v1/friendRequests {"to"}       (token)      -> {"friends": bool}
//
// An account is {"id","name","first_name"}. A device reaches an account only through the login
// key its creation answered (kept on that device), never by naming its ID. Two accounts become
// friends when each has asked for the other. Refusals: {"error": message} with 400 (a malformed
// body, a refused request), 401 (no token, or a bad one; an unknown login key), 503 (the network's
// store can't be asked now: the key or request is not refused). The graph path me/apprequests
// lists the app requests sent to the token's user. Store calls run on `offload` workers.
#include <functional>
#include <memory>

#include "backend/social/SocialBackend.h"
#include "server/HttpTypes.h"

namespace bv::server {

class SocialApi {
  public:
    using Offload = std::function<void(std::function<void()>)>;
    SocialApi(std::shared_ptr<backend::SocialBackend> social, Offload offload);

    bool Handle(const HttpRequest& request, const std::shared_ptr<Exchange>& exchange);

  private:
    std::shared_ptr<backend::SocialBackend> social_;
    Offload offload_;
};

}  // namespace bv::server

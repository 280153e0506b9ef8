#pragma once
// The database instances over HTTP, in the REST style of realtime JSON-tree databases. A node is
// /<instance>/<path>.json (path segments percent-encoded; "/<instance>/.json" is the root):
//
//   GET     the value (JSON, "null" when missing); with orderBy ("$key" or "\"child\""), equalTo
//           (a JSON value), limitToFirst, limitToLast: the matching children as one object
//   GET with Accept: text/event-stream
//           an event stream: "put" {"path":"/","data":<value>} at once and after every change,
//           "keep-alive" (data null) while idle, "cancel" (data: the reason) when the database
//           cancels the listener, "auth_revoked" when the stream's session signs out; the last two
//           end the stream
//   PUT     sets the value (answers it back), POST pushes under a generated key ({"name": key}),
//   PATCH   sets each member of an object ("a/b": value, children of the node), DELETE removes
// A write is answered once it is durable. The token is "Authorization: Bearer <token>" (or
// ?auth=); every read, write and stream is checked against the security rules.
//
// Refusals: 400 bad JSON, path, key or query; 401 a token the service does not know, or the
// rules refuse ("Permission denied"); 404 an instance the rules do not name; 405 another method;
// 413 a body over the limit (HTTP layer); 429 too many streams for one client.
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "backend/database/DatabaseRegistry.h"
#include "server/HttpTypes.h"
#include "server/Metrics.h"
#include "server/SecurityRules.h"
#include "server/SessionCache.h"

namespace bv::server {

struct DatabaseLimits {
    size_t maxPathDepth = 32;
    size_t maxKeyBytes = 768;
    size_t maxStreamsPerClient = 100;  // per user when signed in, else per address
};

class DatabaseApi {
  public:
    DatabaseApi(std::shared_ptr<backend::DatabaseRegistry> registry, std::shared_ptr<SecurityRules> rules,
                std::shared_ptr<SessionCache> sessions, Metrics& metrics, DatabaseLimits limits);

    void Handle(const HttpRequest& request, const std::shared_ptr<Exchange>& exchange);
    // Streams opened with this session (named by its hash, AuthBackend::SessionHash) get
    // "auth_revoked" and close.
    void RevokeSession(const std::string& sessionHash);
    // The hashes of the sessions that have streams open.
    std::vector<std::string> StreamedSessions();

  private:
    struct Target;
    void Stream(const HttpRequest& request, const Target& target, const std::shared_ptr<Exchange>& exchange);
    void Read(const HttpRequest& request, const Target& target, const std::shared_ptr<Exchange>& exchange);
    void Write(const HttpRequest& request, const Target& target, const std::shared_ptr<Exchange>& exchange);

    std::shared_ptr<backend::DatabaseRegistry> registry_;
    std::shared_ptr<SecurityRules> rules_;
    std::shared_ptr<SessionCache> sessions_;
    Metrics& metrics_;
    DatabaseLimits limits_;

    std::mutex mutex_;
    std::map<std::string, size_t> streamsByClient_;
    std::multimap<std::string, std::weak_ptr<EventStream>> streamsBySession_;  // by the session's hash
};

}  // namespace bv::server

/*
 * Turns HTTP requests on JSON-tree paths into reads, writes and event streams on a database
 * instance. Handle parses the path, resolves the token and fills a Target, then passes it to Read,
 * Write or Stream, which each ask the security rules before returning or changing data. Writes are
 * answered from the database's completion callbacks, and streams are fed by a database listener
 * until they close. mutex_ guards the two stream maps, one counting streams per client and one
 * finding them by session hash; it is released before streams are sent to or closed.
 */
#include "server/DatabaseApi.h"

#include <atomic>
#include <chrono>

#include "backend/database/DatabasePath.h"
#include "backend/database/PushIdGenerator.h"

namespace bv::server {

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

const HttpResponse kDenied = ErrorResponse(401, "Permission denied");

int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Gives the rules a way to look up other nodes while they decide. The closure shares ownership of
// the database. A missing node and a failed read both come back as JSON null, and the parse
// reports bad text as a discarded value instead of throwing.
std::function<json(const std::vector<std::string>&)> Reader(const std::shared_ptr<backend::Database>& db) {
    return [db](const std::vector<std::string>& segments) {
        backend::ReadResult r = db->Get(backend::JoinPath(segments, segments.size()));
        if (!r.status.ok || !r.snapshot.exists)
            return json();
        return json::parse(r.snapshot.json, nullptr, false);
    };
}

std::string Join(const std::vector<std::string>& segments) {
    return backend::JoinPath(segments, segments.size());
}

}  // namespace

struct DatabaseApi::Target {
    std::string instance;
    std::vector<std::string> path;
    std::shared_ptr<backend::Database> db;
    // Empty for a request without a token. A token that doesn't resolve is refused in Handle and
    // never gets this far.
    std::optional<json> auth;
    std::string token;
    std::string client;  // whom the stream limit counts
};

DatabaseApi::DatabaseApi(std::shared_ptr<backend::DatabaseRegistry> registry,
                         std::shared_ptr<SecurityRules> rules, std::shared_ptr<SessionCache> sessions,
                         Metrics& metrics, DatabaseLimits limits)
    : registry_(std::move(registry)),
      rules_(std::move(rules)),
      sessions_(std::move(sessions)),
      metrics_(metrics),
      limits_(limits) {}

// Checks run from cheap to costly: path shape, instance name and keys first, then the session,
// then the database itself. Each refusal answers the exchange and returns, so one request gets one
// answer.
void DatabaseApi::Handle(const HttpRequest& request, const std::shared_ptr<Exchange>& exchange) {
    static const std::string kSuffix = ".json";
    const std::string& p = request.path;
    // A path that passes is at least "/.json", six characters, because it must both start with a
    // slash and end with the suffix. The length computed below therefore can't underflow.
    if (p.size() < 2 || p[0] != '/' || p.size() < kSuffix.size() ||
        p.compare(p.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0)
        return exchange->Respond(ErrorResponse(404, "Not found: a database path is /<instance>/<path>.json"));
    // "/game/a/b.json" has 14 characters; without the slash and the suffix 8 remain, "game/a/b".
    std::string inner = p.substr(1, p.size() - 1 - kSuffix.size());
    Target target;
    size_t slash = inner.find('/');
    // Without a slash, find returns npos and the whole text is the instance: "/game.json" and
    // "/game/.json" both mean the root of "game".
    target.instance = inner.substr(0, slash);
    // Only instances the rules name reach the registry. The echoed name is cut to 64 characters to
    // keep the answer short.
    if (!rules_->HasInstance(target.instance))
        return exchange->Respond(
            ErrorResponse(404, "No database instance \"" + target.instance.substr(0, 64) + "\""));
    std::string rest = slash == std::string::npos ? std::string() : inner.substr(slash + 1);
    size_t start = 0;
    // Splits on slashes before decoding, so an escaped slash (%2F) stays inside its key and is
    // left to CheckKey. Empty segments are skipped: "a//b/" gives the keys a and b.
    while (start < rest.size()) {
        size_t next = rest.find('/', start);
        std::string raw = rest.substr(start, next == std::string::npos ? std::string::npos : next - start);
        start = next == std::string::npos ? rest.size() : next + 1;
        if (raw.empty())
            continue;
        std::string key;
        if (!PercentDecode(raw, key, false))
            return exchange->Respond(ErrorResponse(400, "Malformed escape in the path"));
        // Counts decoded bytes: "%C3%A9" is six characters in the URL but two bytes here.
        if (key.size() > limits_.maxKeyBytes)
            return exchange->Respond(
                ErrorResponse(400, "Key longer than " + std::to_string(limits_.maxKeyBytes) + " bytes"));
        std::string problem = backend::CheckKey(key);
        if (!problem.empty())
            return exchange->Respond(ErrorResponse(400, problem));
        target.path.push_back(std::move(key));
        if (target.path.size() > limits_.maxPathDepth)
            return exchange->Respond(
                ErrorResponse(400, "Path deeper than " + std::to_string(limits_.maxPathDepth) + " keys"));
    }
    target.token = SessionCache::TokenOf(request);
    if (!target.token.empty()) {
        bool unavailable = false;
        // A bad token is refused instead of being treated as anonymous. `unavailable` separates
        // "could not check" (503, worth a retry) from "not valid" (401).
        target.auth = sessions_->Resolve(target.token, &unavailable);
        if (unavailable)
            return exchange->Respond(
                ErrorResponse(503, "The session could not be checked: the account store is unavailable"));
        if (!target.auth)
            return exchange->Respond(ErrorResponse(401, "Invalid or expired auth token"));
    }
    // The prefixes keep a user id that looks like an address from sharing a count with that
    // address.
    target.client = target.auth ? "uid:" + (*target.auth)["uid"].get<std::string>() : "ip:" + request.remote;
    std::string error;
    target.db = registry_->Instance(target.instance, &error);
    if (!target.db)
        return exchange->Respond(ErrorResponse(503, "Database instance unavailable"));

    if (request.method == "GET") {
        if (request.accept.find("text/event-stream") != std::string::npos)
            return Stream(request, target, exchange);
        return Read(request, target, exchange);
    }
    if (request.method == "PUT" || request.method == "POST" || request.method == "PATCH" ||
        request.method == "DELETE")
        return Write(request, target, exchange);
    HttpResponse r = ErrorResponse(405, "Method not allowed");
    r.headers.emplace_back("Allow", "GET, PUT, POST, PATCH, DELETE");
    exchange->Respond(std::move(r));
}

// Builds the query twice: `query` is what the rules see, `wanted` is what the database runs.
// limitToFirst appears only in `query` and is applied to the result at the end.
void DatabaseApi::Read(const HttpRequest& request, const Target& target,
                       const std::shared_ptr<Exchange>& exchange) {
    RuleQuery query;
    bool isQuery = false;
    backend::QuerySpec wanted;
    auto param = [&](const char* name) -> const std::string* {
        auto it = request.query.find(name);
        return it == request.query.end() ? nullptr : &it->second;
    };
    if (const std::string* orderBy = param("orderBy")) {
        isQuery = true;
        // The parameter is JSON, so its quotes are part of it: "score" in quotes is accepted, a
        // bare score fails to parse and gets a 400.
        json o = json::parse(*orderBy, nullptr, false);
        if (o.is_discarded() || !o.is_string())
            return exchange->Respond(ErrorResponse(400, "orderBy must be a JSON string"));
        std::string by = o.get<std::string>();
        if (by == "$key") {
            query.orderByKey = true;
        } else if (!by.empty() && by[0] != '$') {
            query.orderByChild = by;
            wanted.order = backend::QuerySpec::Order::Child;
            wanted.childPath = by;
        } else {
            return exchange->Respond(ErrorResponse(400, "orderBy must be \"$key\" or a child's name"));
        }
    }
    if (const std::string* equalTo = param("equalTo")) {
        json v = json::parse(*equalTo, nullptr, false);
        // Strings, numbers, booleans and null can be compared; objects and arrays are refused.
        if (!isQuery || v.is_discarded() || v.is_object() || v.is_array())
            return exchange->Respond(ErrorResponse(400, "equalTo needs orderBy and a JSON value"));
        query.equalTo = v;
        wanted.equalTo = v.dump();
    }
    for (const char* name : {"limitToFirst", "limitToLast"}) {
        if (const std::string* text = param(name)) {
            char* end = nullptr;
            long long n = std::strtoll(text->c_str(), &end, 10);
            // *end catches trailing text such as "10x". strtoll clamps a number too large for it
            // to the type's maximum, which the upper bound then refuses.
            if (!isQuery || text->empty() || *end != '\0' || n <= 0 || n > 1000000)
                return exchange->Respond(
                    ErrorResponse(400, std::string(name) + " needs orderBy and a count"));
            (name[7] == 'F' ? query.limitToFirst : query.limitToLast) = n;
        }
    }
    if (query.limitToFirst && query.limitToLast)
        return exchange->Respond(ErrorResponse(400, "limitToFirst and limitToLast can't be used together"));

    // The context holds pointers to locals and to the target, so it is good only during this call.
    // Passing the query lets the rules judge its shape as well as the path.
    RuleContext context;
    context.auth = target.auth ? &*target.auth : nullptr;
    context.read = Reader(target.db);
    context.query = isQuery ? &query : nullptr;
    context.nowMs = NowMs();
    SecurityRules::Decision decision = rules_->Read(target.instance, target.path, context);
    if (!decision.allowed)
        return exchange->Respond(kDenied);

    const std::string path = Join(target.path);
    if (!isQuery) {
        backend::ReadResult r = target.db->Get(path);
        if (!r.status.ok)
            return exchange->Respond(ErrorResponse(400, r.status.message));
        return exchange->Respond(JsonResponse(r.snapshot.exists ? r.snapshot.json : "null"));
    }
    if (query.limitToLast)
        wanted.limitToLast = static_cast<size_t>(*query.limitToLast);
    backend::ReadResult r = target.db->Query(path, wanted);
    if (!r.status.ok)
        return exchange->Respond(ErrorResponse(400, r.status.message));
    if (!r.snapshot.exists)
        return exchange->Respond(JsonResponse("{}"));
    // With nothing to cut or reduce, the database's text is sent as it is, without a parse.
    if (!query.limitToFirst && decision.fields.empty())
        return exchange->Respond(JsonResponse(r.snapshot.json));
    // ordered_json keeps members in the order of the text. Plain json would sort them by key, and
    // both the query's order and the choice of the first n would be lost.
    ordered_json all = ordered_json::parse(r.snapshot.json, nullptr, false);
    ordered_json kept = ordered_json::object();
    for (auto& [key, value] : all.items()) {
        // With limitToFirst=2 and three children, the third round finds two kept and stops.
        if (query.limitToFirst && kept.size() >= static_cast<size_t>(*query.limitToFirst))
            break;
        if (decision.fields.empty()) {
            kept[key] = value;
            continue;
        }
        // With the field "name", {"name":"A","level":3} becomes {"name":"A"}. A child that is no
        // object or lacks the fields is still listed, as {}.
        ordered_json reduced = ordered_json::object();
        for (const auto& field : decision.fields)
            if (value.is_object() && value.contains(field))
                reduced[field] = value[field];
        kept[key] = reduced;
    }
    exchange->Respond(JsonResponse(kept.dump()));
}

// Turns each method into a list of path and value pairs, checks them all against the rules, then
// starts them. The answer goes out when the last one reports back.
void DatabaseApi::Write(const HttpRequest& request, const Target& target,
                        const std::shared_ptr<Exchange>& exchange) {
    const bool remove = request.method == "DELETE";
    // Stays null for DELETE, whose body is ignored, so the rules see null as the new data.
    json value;
    if (!remove) {
        value = json::parse(request.body, nullptr, false);
        if (value.is_discarded())
            return exchange->Respond(
                ErrorResponse(400, "Invalid data; couldn't parse JSON object, array, or value."));
    }
    // Each node written and its JSON text.
    std::vector<std::pair<std::vector<std::string>, json>> writes;
    std::string pushedKey;
    if (request.method == "PATCH") {
        if (!value.is_object())
            return exchange->Respond(ErrorResponse(400, "PATCH needs a JSON object of paths and values"));
        for (auto& [member, child] : value.items()) {
            backend::ParsedPath parsed = backend::ParsePath(member);
            // An empty path would mean the target node itself, which PATCH doesn't replace;
            // members must name something below it.
            if (!parsed.ok() || parsed.segments.empty())
                return exchange->Respond(
                    ErrorResponse(400, "Invalid path in PATCH: \"" + member.substr(0, 80) + "\""));
            std::vector<std::string> at = target.path;
            // PATCH on a with the member "b/c" writes a/b/c, so the depth is checked again on the
            // joined path.
            at.insert(at.end(), parsed.segments.begin(), parsed.segments.end());
            if (at.size() > limits_.maxPathDepth)
                return exchange->Respond(
                    ErrorResponse(400, "Path deeper than " + std::to_string(limits_.maxPathDepth) + " keys"));
            writes.emplace_back(std::move(at), child);
        }
        if (writes.empty())
            return exchange->Respond(JsonResponse("{}"));
    } else if (request.method == "POST") {
        // The key is made before the rules run, so they judge the child's real path.
        pushedKey = backend::PushIdGenerator::Shared().Next();
        std::vector<std::string> at = target.path;
        at.push_back(pushedKey);
        writes.emplace_back(std::move(at), value);
    } else {
        writes.emplace_back(target.path, value);
    }

    RuleContext context;
    context.auth = target.auth ? &*target.auth : nullptr;
    context.read = Reader(target.db);
    context.nowMs = NowMs();
    // The whole list is checked before the first Set, so one denied member means nothing is
    // written.
    for (const auto& [at, data] : writes) {
        context.newData = &data;
        if (!rules_->Write(target.instance, at, context))
            return exchange->Respond(kDenied);
    }

    // Shared by the callbacks of one request, which may outlive this call. `left` counts the
    // writes still open, and the callback that brings it to zero sends the only answer.
    struct Pending {
        std::shared_ptr<Exchange> exchange;
        std::atomic<size_t> left;
        std::mutex mutex;
        std::string error;
        bool unavailable = false;  // the store failed, not the request
        std::string answer;
        std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    };
    auto pending = std::make_shared<Pending>();
    pending->exchange = exchange;
    // Set to the full number before any write starts, since a callback may run before the loop is
    // through. With three writes it goes 3, 2, 1, 0.
    pending->left = writes.size();
    pending->answer = remove                     ? "null"
                      : request.method == "POST" ? json{{"name", pushedKey}}.dump()
                                                 : value.dump();
    Metrics* metrics = &metrics_;
    for (const auto& [at, data] : writes) {
        // PUT and POST store the body as the client sent it. PATCH has to write each member out
        // separately, and DELETE is a write of null.
        const std::string text = request.method == "PATCH" ? data.dump() : remove ? "null" : request.body;
        target.db->Set(Join(at), text, [pending, metrics](const backend::Status& status) {
            if (!status.ok) {
                std::lock_guard lock(pending->mutex);
                // The first message is kept, while `unavailable` sticks once set: if one write
                // fails on the store and another for its data, the answer is 503.
                if (pending->error.empty())
                    pending->error = status.message;
                pending->unavailable = pending->unavailable || status.unavailable;
            }
            // The atomic decrement orders the other callbacks' changes before the last one's
            // reads, so the fields are read below without the mutex.
            if (--pending->left != 0)
                return;
            if (pending->unavailable) {
                metrics->StoreRefusedWrite();
                return pending->exchange->Respond(ErrorResponse(503, pending->error));
            }
            if (!pending->error.empty())
                return pending->exchange->Respond(ErrorResponse(400, pending->error));
            // Only successful requests are timed, from the creation of `pending`, so parsing and
            // rule checks are left out.
            metrics->WriteLatency(
                std::chrono::duration<double>(std::chrono::steady_clock::now() - pending->started).count());
            pending->exchange->Respond(JsonResponse(std::move(pending->answer)));
        });
    }
}

// Order matters: the rules decide, a slot is reserved, the stream opens, the listener is attached,
// and the close handler comes last because it needs the listener's id.
void DatabaseApi::Stream(const HttpRequest& request, const Target& target,
                         const std::shared_ptr<Exchange>& exchange) {
    RuleContext context;
    context.auth = target.auth ? &*target.auth : nullptr;
    context.read = Reader(target.db);
    context.nowMs = NowMs();
    if (!rules_->Read(target.instance, target.path, context).allowed)
        return exchange->Respond(kDenied);
    {
        std::lock_guard lock(mutex_);
        // operator[] starts a new client at 0. Checking and counting under one lock keeps two
        // simultaneous requests from both taking the last slot; the close handler gives it back.
        size_t& open = streamsByClient_[target.client];
        if (open >= limits_.maxStreamsPerClient)
            return exchange->Respond(ErrorResponse(429, "Too many event streams for this client (at most " +
                                                            std::to_string(limits_.maxStreamsPerClient) +
                                                            ")"));
        ++open;
    }
    std::shared_ptr<EventStream> stream = exchange->OpenStream();
    // The session map and the close handler hold only weak references, so neither keeps a stream
    // alive.
    std::weak_ptr<EventStream> weak = stream;
    auto db = target.db;
    backend::ListenResult listening =
        // The listener holds its stream until the stream's close removes the listener.
        db->Listen(Join(target.path), backend::EventKind::Value,
                   [s = stream](const backend::DatabaseEvent& e) {
                       // An error event means the database has ended the listener, so the reason
                       // is passed on and the stream closed.
                       if (!e.error.empty()) {
                           s->Send("cancel", json(e.error).dump());
                           s->Close();
                           return;
                       }
                       // The snapshot is already JSON text, so it is spliced in without parsing:
                       // the value 5 gives {"path":"/","data":5}.
                       std::string data = "{\"path\":\"/\",\"data\":";
                       data += e.snapshot.exists ? e.snapshot.json : "null";
                       data += '}';
                       s->Send("put", data);
                   });
    std::string session = target.token.empty() ? "" : backend::AuthBackend::SessionHash(target.token);
    if (!session.empty()) {
        std::lock_guard lock(mutex_);
        streamsBySession_.emplace(session, weak);
    }
    std::string client = target.client;
    // Undoes everything set up above: the listener, the client's slot and the session entry. It
    // captures `this`, so the API has to outlive its streams.
    stream->OnClosed([this, db, id = listening.id, client, session, weak] {
        // Done before mutex_ is taken, so the call into the database never happens under this
        // class's lock.
        db->RemoveListener(id);
        std::lock_guard lock(mutex_);
        auto it = streamsByClient_.find(client);
        // An entry that reaches zero is erased, or the map would grow with every client ever seen.
        if (it != streamsByClient_.end() && --it->second == 0)
            streamsByClient_.erase(it);
        if (!session.empty()) {
            auto [first, last] = streamsBySession_.equal_range(session);
            for (auto t = first; t != last; ++t) {
                // Neither ordered before the other means both refer to the same stream. This works
                // even when the stream object is already gone, where lock() would give only null.
                // One session can have several streams, so just the matching entry is removed.
                if (!t->second.owner_before(weak) && !weak.owner_before(t->second)) {
                    streamsBySession_.erase(t);
                    break;
                }
            }
        }
    });
}

std::vector<std::string> DatabaseApi::StreamedSessions() {
    std::lock_guard lock(mutex_);
    std::vector<std::string> sessions;
    // A multimap keeps equal keys next to each other, so comparing with the last one added is
    // enough: h1, h1, h2 gives h1, h2.
    for (const auto& entry : streamsBySession_)
        if (sessions.empty() || sessions.back() != entry.first)
            sessions.push_back(entry.first);
    return sessions;
}

// Collects strong references under the lock and closes the streams after releasing it. The close
// handler takes mutex_ itself and erases from the map walked here, so closing inside the loop
// could deadlock or invalidate the iterator. Streams already gone are skipped.
void DatabaseApi::RevokeSession(const std::string& sessionHash) {
    std::vector<std::shared_ptr<EventStream>> revoked;
    {
        std::lock_guard lock(mutex_);
        auto [first, last] = streamsBySession_.equal_range(sessionHash);
        for (auto it = first; it != last; ++it)
            if (auto s = it->second.lock())
                revoked.push_back(s);
    }
    for (auto& s : revoked) {
        // The inner quotes belong to the data, which makes it a JSON string like the reason sent
        // with "cancel".
        s->Send("auth_revoked", "\"The session signed out\"");
        s->Close();
    }
}

}  // namespace bv::server

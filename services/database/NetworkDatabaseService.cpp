/*
 * Turns reads and writes into single requests, and listeners into server streams, one per path.
 * Listen posts to the connection's worker, where Streams opens or joins a stream, writes its put
 * and patch events into an in-memory database, and lets that database decide which events each
 * listener gets. Results come back through MainThreadQueue. The stream maps belong to the worker;
 * the main thread shares only the listener state with it, whose atomic active flag stops late
 * events. Remove relies on the Add posted before it having run.
 */
#include "services/database/NetworkDatabaseService.h"

#include <nlohmann/json.hpp>

#include "backend/database/DatabasePath.h"
#include "backend/database/PushIdGenerator.h"
#include "engine/Log.h"
#include "engine/MainThreadQueue.h"
#include "services/database/EventKinds.h"

namespace bv::services {

using nlohmann::json;

namespace {

// The flag is tested when the task runs, so a listener removed between posting and running hears
// nothing. The task owns the state and callback and needs neither the service nor the stream.
void Deliver(const std::shared_ptr<ListenerHandle::State>& state, const EventCallback& onEvent,
             DatabaseEvent event) {
    MainThreadQueue::Instance().Post([state, onEvent, event = std::move(event)] {
        if (!state->active)
            return;
        // A cancellation is the listener's last event.
        if (event.error)
            state->active = false;
        if (onEvent)
            onEvent(event);
    });
}

// Percent-encodes the UTF-8 bytes of one path segment or query value. A slash becomes %2F, so a
// segment cannot split in two, and "$key" with its quotes becomes %22%24key%22.
std::string Encode(const std::string& key) {
    static const char* kHex = "0123456789ABCDEF";
    std::string out;
    // The bytes must be unsigned: a negative char is undefined behaviour for isalnum and would
    // give a negative index into kHex.
    for (unsigned char c : key) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    return out;
}

std::string LastSegment(const std::vector<std::string>& segments) {
    return segments.empty() ? std::string() : segments.back();
}

}  // namespace

// The worker's side: the streams by path and their cached values. Worker thread only.
struct NetworkDatabaseService::Streams : std::enable_shared_from_this<Streams> {
    struct Listener {
        std::shared_ptr<ListenerHandle::State> state;
        ListenerKind kind = ListenerKind::Value;
        EventCallback onEvent;
        backend::ListenerId cacheId = 0;  // 0 until registered on the cache
    };
    // One server stream with its local copy of the data. The cache stores values under the same
    // full path as the server, so the keys in its snapshots need no translation.
    struct Stream {
        std::string path;
        std::vector<std::string> segments;
        std::shared_ptr<backend::Database> cache = backend::Database::OpenInMemory();
        uint64_t connectionId = 0;
        bool ready = false;  // a first value has arrived
        int attempt = 0;     // failed opens in a row
        std::map<uint64_t, Listener> listeners;
    };

    // Raw: this runs on the connection's worker, which the connection outlives; a strong reference
    // here would let the worker destroy (and join) its own connection.
    ServerConnection* connection = nullptr;
    std::string instance;
    // Keyed by canonical path, so "games/g1/" and "games/g1" share one stream.
    std::map<std::string, std::shared_ptr<Stream>> byPath;
    std::map<uint64_t, std::string> pathOf;  // listener id -> stream path

    // Attaches a listener to the cache. Since the cache is already filled by then, this is also
    // what gives Value and ChildAdded listeners their current state. The callback copies state and
    // onEvent because the Listener entry can be erased while events are still on their way.
    void Register(Stream& stream, uint64_t id, Listener& l) {
        auto state = l.state;
        auto onEvent = l.onEvent;
        backend::ListenResult r = stream.cache->Listen(
            stream.path, ToBackend(l.kind), [state, onEvent](const backend::DatabaseEvent& e) {
                DatabaseEvent event;
                event.kind = ToKind(e.kind);
                event.snapshot = DataSnapshot{e.snapshot.key, e.snapshot.json, e.snapshot.exists};
                if (!e.error.empty())
                    event.error = DatabaseError{e.error, false};
                Deliver(state, onEvent, std::move(event));
            });
        l.cacheId = r.id;
    }

    // The first listener on a path opens the stream and later ones join it. A listener that joins
    // before the first value must wait for OnEvent to register it; registering on the empty cache
    // would report the node as missing.
    void Add(const std::string& path, const std::vector<std::string>& segments, uint64_t id, Listener l) {
        auto& stream = byPath[path];
        if (!stream) {
            stream = std::make_shared<Stream>();
            stream->path = path;
            stream->segments = segments;
            Open(stream);
        }
        auto& entry = stream->listeners[id] = std::move(l);
        pathOf[id] = path;
        if (stream->ready)
            Register(*stream, id, entry);
    }

    // Ids with no entry are normal here: a refused path never gets one, and Fail drops those of a
    // cancelled stream.
    void Remove(uint64_t id) {
        auto p = pathOf.find(id);
        if (p == pathOf.end())
            return;
        auto s = byPath.find(p->second);
        pathOf.erase(p);
        if (s == byPath.end())
            return;
        auto stream = s->second;
        auto l = stream->listeners.find(id);
        if (l != stream->listeners.end()) {
            if (l->second.cacheId)
                stream->cache->RemoveListener(l->second.cacheId);
            stream->listeners.erase(l);
        }
        // The cache goes with the last listener, so listening on this path again starts empty and
        // waits for a new first value.
        if (stream->listeners.empty()) {
            connection->CloseStream(stream->connectionId);
            byPath.erase(s);
        }
    }

    // Also used to reopen, and it overwrites connectionId, so a stream that is still open must be
    // closed first or its id is lost. The callbacks hold weak pointers: events for a dropped
    // stream are ignored, and the connection does not keep the stream alive.
    void Open(const std::shared_ptr<Stream>& stream) {
        std::weak_ptr<Streams> weakSelf = weak_from_this();
        std::weak_ptr<Stream> weakStream = stream;
        ServerConnection::StreamCallbacks callbacks;
        callbacks.event = [weakSelf, weakStream](const std::string& event, const std::string& data) {
            auto self = weakSelf.lock();
            auto s = weakStream.lock();
            if (self && s)
                self->OnEvent(s, event, data);
        };
        callbacks.ended = [weakSelf, weakStream](const ServerReply& why) {
            auto self = weakSelf.lock();
            auto s = weakStream.lock();
            if (self && s)
                self->OnEnded(s, why);
        };
        stream->connectionId =
            connection->OpenStream(TargetOf(instance, stream->segments), std::move(callbacks));
    }

    void OnEvent(const std::shared_ptr<Stream>& stream, const std::string& event, const std::string& data) {
        if (event == "put" || event == "patch") {
            json body = json::parse(data, nullptr, false);
            // Text that does not parse gives a discarded value, which is not an object and fails
            // the first test. The contains checks come before the operator[] reads that depend on
            // them.
            if (!body.is_object() || !body.contains("path") || !body["path"].is_string() ||
                !body.contains("data")) {
                Log::Error("The server sent a malformed " + event + " event for " + stream->path);
                return;
            }
            backend::ParsedPath relative = backend::ParsePath(body["path"].get<std::string>());
            if (!relative.ok()) {
                Log::Error("The server sent an event with a bad path for " + stream->path);
                return;
            }
            // Event paths are relative to the listened node. On stream "games/g1", path "/turn"
            // becomes "games/g1/turn"; on the root stream the base is empty, so no leading slash
            // is added and the result is "turn".
            std::string at = stream->path;
            for (const auto& s : relative.segments)
                at += (at.empty() ? "" : "/") + s;
            if (event == "put") {
                stream->cache->Set(at, body["data"].dump());
            } else if (body["data"].is_object()) {
                // A patch writes each named member separately, so siblings it does not name keep
                // their values, where a put replaces the whole node. Member names may be paths
                // themselves: "b/c" changes c and leaves the rest of b alone.
                for (auto& [key, value] : body["data"].items()) {
                    backend::ParsedPath member = backend::ParsePath(key);
                    if (member.ok())
                        stream->cache->Set(at + (at.empty() ? "" : "/") + member.Canonical(), value.dump());
                }
            }
            // Only received data resets the retry delay; a stream that opens but ends before
            // sending anything keeps backing off.
            stream->attempt = 0;
            // Runs once per stream, after the first write, so waiting listeners start from the
            // real value. The cacheId test prevents a second registration.
            if (!stream->ready) {
                stream->ready = true;
                for (auto& [id, l] : stream->listeners)
                    if (!l.cacheId)
                        Register(*stream, id, l);
            }
        } else if (event == "cancel") {
            json reason = json::parse(data, nullptr, false);
            Fail(stream, reason.is_string() ? reason.get<std::string>() : std::string("Permission denied"));
        } else if (event == "auth_revoked") {
            // The session ended; a stream opened again runs with whatever token is current.
            connection->CloseStream(stream->connectionId);
            // The cache, the ready flag and the registrations survive the reopening, so listeners
            // stay attached and the new stream writes over the old values.
            Open(stream);
        }
    }

    void OnEnded(const std::shared_ptr<Stream>& stream, const ServerReply& why) {
        // Ignores the end of a stream that was dropped, or replaced by a newer one on the same
        // path. The count comes first because operator[] would insert an empty entry.
        if (byPath.count(stream->path) == 0 || byPath[stream->path] != stream)
            return;
        // A refusal is the database's answer, as embedded; anything else is the network's fault.
        if (why.status >= 400 && why.status < 500) {
            Fail(stream, why.error);
            return;
        }
        // The delay doubles with each failure: attempt 1 waits 250 ms, attempt 2 waits 500 ms, and
        // from attempt 6 on it stays at 250 << 5 = 8000 ms.
        stream->attempt = std::min(stream->attempt + 1, 6);
        auto delay = std::chrono::milliseconds(250 << (stream->attempt - 1));
        std::weak_ptr<Streams> weakSelf = weak_from_this();
        std::weak_ptr<Stream> weakStream = stream;
        connection->Post(
            [weakSelf, weakStream] {
                auto self = weakSelf.lock();
                auto s = weakStream.lock();
                // The stream may have lost its last listener or been replaced during the wait, so
                // its identity is checked again before opening.
                if (self && s && self->byPath.count(s->path) && self->byPath[s->path] == s)
                    self->Open(s);
            },
            delay);
    }

    // Ends a stream for good: each listener gets a final error event, whose delivery makes its
    // handle inactive. The ids leave pathOf so that a later Remove does nothing. The caller's
    // shared pointer must keep the stream alive, as the last line drops the one in the map.
    void Fail(const std::shared_ptr<Stream>& stream, const std::string& message) {
        connection->CloseStream(stream->connectionId);
        for (auto& [id, l] : stream->listeners) {
            DatabaseEvent event;
            event.kind = l.kind;
            event.error = DatabaseError{message, false};
            Deliver(l.state, l.onEvent, std::move(event));
            pathOf.erase(id);
        }
        byPath.erase(stream->path);
    }

    // Moves every stream to the new token, with the retry delay reset because earlier failures may
    // have come from the old one. Open leaves byPath alone, which keeps this loop valid.
    void ReopenAll() {
        for (auto& [path, stream] : byPath) {
            connection->CloseStream(stream->connectionId);
            stream->attempt = 0;
            Open(stream);
        }
    }

    void CloseAll() {
        for (auto& [path, stream] : byPath)
            connection->CloseStream(stream->connectionId);
        byPath.clear();
        pathOf.clear();
    }
};

NetworkDatabaseService::NetworkDatabaseService(std::shared_ptr<ServerConnection> connection,
                                               std::string instance)
    : connection_(std::move(connection)),
      instance_(std::move(instance)),
      streams_(std::make_shared<Streams>()) {
    streams_->connection = connection_.get();
    streams_->instance = instance_;
    // The handler stays with the connection, which others may share, so it must not keep the
    // streams alive after the service is gone.
    std::weak_ptr<Streams> weak = streams_;
    connection_->OnTokenChanged([weak] {
        if (auto s = weak.lock())
            s->ReopenAll();
    });
}

NetworkDatabaseService::~NetworkDatabaseService() {
    // This copy keeps the streams alive until the posted task has run, which can be after the
    // destructor returns. Nothing in the task may use this.
    auto streams = streams_;
    // The worker drops the streams; what they already posted finds its listeners inactive.
    connection_->Post([streams] {
        for (auto& [path, stream] : streams->byPath)
            for (auto& [id, l] : stream->listeners)
                l.state->active = false;
        streams->CloseAll();
    });
}

std::string NetworkDatabaseService::Target(const std::vector<std::string>& segments) const {
    return TargetOf(instance_, segments);
}

// Builds the request path. Segments are encoded one by one so the slashes between them survive:
// instance "main" with segments "games" and "g 1" gives "/main/games/g%201.json", and the root
// gives "/main/.json".
std::string NetworkDatabaseService::TargetOf(const std::string& instance,
                                             const std::vector<std::string>& segments) {
    std::string out = "/" + instance + "/";
    for (size_t i = 0; i < segments.size(); ++i)
        out += (i ? "/" : "") + Encode(segments[i]);
    return out + ".json";
}

void NetworkDatabaseService::SetRawJsonValue(const std::string& path, const std::string& json,
                                             WriteCallback done) {
    backend::ParsedPath parsed = backend::ParsePath(path);
    if (!parsed.ok()) {
        // A refused path sends no request. The error is posted rather than reported directly, so
        // the callback still runs after this call has returned.
        MainThreadQueue::Instance().Post([done, error = parsed.error] {
            if (done)
                done(DatabaseError{error, false});
        });
        return;
    }
    connection_->Request("PUT", Target(parsed.segments), json, [done](const ServerReply& reply) {
        if (!done)
            return;
        // The reply is copied into the task, because the reference cannot be relied on once this
        // callback returns.
        MainThreadQueue::Instance().Post([done, reply] {
            if (reply.Ok())
                done(std::nullopt);
            else
                done(DatabaseError{reply.error, false});
        });
    });
}

namespace {

// Shared by plain reads and queries. The reply body holds only the value, so the caller supplies
// the key for the snapshot. A failed read gives an empty snapshot along with the error.
void Read(ServerConnection& connection, const std::string& target, std::string key, ReadCallback done) {
    connection.Request("GET", target, "", [done, key](const ServerReply& reply) {
        if (!done)
            return;
        MainThreadQueue::Instance().Post([done, key, reply] {
            if (!reply.Ok())
                return done(DataSnapshot{key, "", false}, DatabaseError{reply.error, false});
            // A missing node reads "null", a query that matches nothing "{}".
            if (reply.body == "null" || reply.body == "{}")
                return done(DataSnapshot{key, "", false}, std::nullopt);
            done(DataSnapshot{key, reply.body, true}, std::nullopt);
        });
    });
}

std::string QueryEncode(const std::string& text) {
    return Encode(text);
}

}  // namespace

void NetworkDatabaseService::GetValue(const std::string& path, ReadCallback done) {
    backend::ParsedPath parsed = backend::ParsePath(path);
    if (!parsed.ok()) {
        MainThreadQueue::Instance().Post([done, error = parsed.error] {
            if (done)
                done(DataSnapshot{}, DatabaseError{error, false});
        });
        return;
    }
    Read(*connection_, Target(parsed.segments), LastSegment(parsed.segments), std::move(done));
}

void NetworkDatabaseService::GetQuery(const std::string& path, const backend::QuerySpec& query,
                                      ReadCallback done) {
    backend::ParsedPath parsed = backend::ParsePath(path);
    if (!parsed.ok()) {
        MainThreadQueue::Instance().Post([done, error = parsed.error] {
            if (done)
                done(DataSnapshot{}, DatabaseError{error, false});
        });
        return;
    }
    // The server expects orderBy as a JSON string, so the quotes are part of the value; dump()
    // adds them to the child path and escapes it. equalTo is appended without new quotes, as it
    // already holds JSON text. Ordering by "score", equal to 5, with a limit of 10, gives
    // "?orderBy=%22score%22&equalTo=5&limitToLast=10".
    std::string orderBy =
        query.order == backend::QuerySpec::Order::Key ? "\"$key\"" : json(query.childPath).dump();
    std::string target = Target(parsed.segments) + "?orderBy=" + QueryEncode(orderBy);
    if (query.equalTo)
        target += "&equalTo=" + QueryEncode(*query.equalTo);
    // A limit of 0 means no limit and is left out of the request.
    if (query.limitToLast > 0)
        target += "&limitToLast=" + std::to_string(query.limitToLast);
    Read(*connection_, target, LastSegment(parsed.segments), std::move(done));
}

ListenerHandle NetworkDatabaseService::Listen(const std::string& path, ListenerKind kind,
                                              EventCallback onEvent) {
    // Static, so ids are unique across all instances of this service, and 0 is never handed out.
    static uint64_t nextId = 1;  // main thread only
    auto state = std::make_shared<ListenerHandle::State>();
    state->path = path;
    state->kind = kind;
    state->id = nextId++;
    backend::ParsedPath parsed = backend::ParsePath(path);
    // The handle still carries an id, but no stream learns of it; the error event makes the handle
    // inactive when it is delivered.
    if (!parsed.ok()) {
        DatabaseEvent event;
        event.kind = kind;
        event.error = DatabaseError{parsed.error, false};
        Deliver(state, onEvent, std::move(event));
        return ListenerHandle(state);
    }
    Streams::Listener l{state, kind, std::move(onEvent), 0};
    auto streams = streams_;
    // The lambda is mutable so that the listener can be moved on into Add. The state keeps the
    // path as the caller wrote it, while the stream is found by the canonical one.
    connection_->Post([streams, canonical = parsed.Canonical(), segments = parsed.segments, id = state->id,
                       l = std::move(l)]() mutable { streams->Add(canonical, segments, id, std::move(l)); });
    return ListenerHandle(state);
}

void NetworkDatabaseService::RemoveListener(const ListenerHandle& handle) {
    const auto& state = handle.GetState();
    if (!state)
        return;
    // Clearing the flag here takes effect at once, so events the worker produces before it reaches
    // Remove are dropped too. The posted task only releases the cache registration and, for the
    // last listener, the stream.
    state->active = false;
    auto streams = streams_;
    connection_->Post([streams, id = state->id] { streams->Remove(id); });
}

// Keys are generated locally without asking the server, so a new child's path is known before
// anything is written.
std::string NetworkDatabaseService::NewPushKey() {
    return backend::PushIdGenerator::Shared().Next();
}

}  // namespace bv::services

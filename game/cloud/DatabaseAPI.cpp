/*
 * Turns slash paths into database nodes and runs writes, reads and listeners on them, reporting
 * each outcome through a pair of callbacks. Operations start from the shared static root, which
 * InitializeDatabase sets, and walk down to their node; an invalid node is turned away before the
 * database is asked. Write results pass through one common finishing step, while reads keep their
 * own handling because their log lines carry the path. The public listener functions are thin
 * pairs over Listen and StopListening that differ only in the listener kind they pass.
 */
#include "game/cloud/DatabaseAPI.h"

#include "engine/Log.h"
#include "engine/MainThreadQueue.h"
#include "engine/Settings.h"
#include "services/hub/ServiceHub.h"

namespace APIs {
namespace {

using bv::services::DatabaseError;
using bv::services::DatabaseReference;
using bv::services::ListenerKind;

constexpr const char* kDefaultInstance = "game";

// Cancellation becomes nullopt, and that is how both Finish and the callers' fallbacks tell it
// apart from a real failure. Any other error becomes an aggregate holding its single message.
std::optional<AggregateError> ToAggregate(const DatabaseError& error) {
    if (error.canceled)
        return std::nullopt;
    return AggregateError(error.message);
}

// A write that ended: "<operation> was canceled." or "<operation> encountered an error: <text>",
// then the fallback; else the success step.
void Finish(const char* operation, const std::optional<DatabaseError>& error,
            const std::function<void()>& success, const Fallback& fallback) {
    // Success returns here, so the fallback can't run after the success step.
    if (!error) {
        success();
        return;
    }
    auto aggregate = ToAggregate(*error);
    if (aggregate) {
        bv::Log::Error(std::string(operation) + " encountered an error: " + aggregate->Text());
    } else {
        bv::Log::Error(std::string(operation) + " was canceled.");
    }
    if (fallback)
        fallback(aggregate);
}

// Before InitializeDatabase (or without a usable database) nothing can be reached; the caller
// still hears of it, later as with any other failure.
bool Reachable(const DatabaseReference& node, const char* operation, const Fallback& fallback) {
    // The fallback is touched only when the node is invalid, so callers can still move theirs into
    // the request after a true result.
    if (node.Valid())
        return true;
    std::string message = std::string(operation) + " has no database (InitializeDatabase not run or failed)";
    bv::Log::Error(message);
    // Queued rather than called directly, so a caller never sees its fallback run before its own
    // call has returned. The lambda holds copies because the referenced fallback and the local
    // message may be gone by the time the queue runs it.
    bv::MainThreadQueue::Instance().Post([fallback, message] {
        if (fallback)
            fallback(AggregateError(message));
    });
    return false;
}

}  // namespace

std::string AggregateError::Text() const {
    std::string text;
    for (const auto& error : errors) {
        // The separator depends on the text gathered so far, so "a" and "b" give "a; b", and no
        // errors give an empty string.
        if (!text.empty())
            text += "; ";
        text += error.message;
    }
    return text;
}

void DatabaseAPI::InitializeDatabase() {
    auto client =
        bv::services::ServiceHub::Current().Database(kDefaultInstance, bv::Settings::GameDatabaseUrl.Get());
    if (!client) {
        bv::Log::Error("The game database (" + bv::Settings::GameDatabaseUrl.Get() + ") could not be opened");
        // Clearing the root drops one left by an earlier successful call, so later operations take
        // the no-database path instead of using the old root.
        reference = {};
        return;
    }
    reference = client->Root();
}

// Works on a copy of the root, so the shared reference never moves. An invalid root is returned as
// it is, for the caller to detect with Valid().
DatabaseReference DatabaseAPI::GetReferenceFromPath(const std::string& path) {
    DatabaseReference node = reference;
    if (!node.Valid())
        return node;
    size_t start = 0;
    // For "games//g1/" (10 characters) the segments are "games" at 0, an empty one at 6, "g1" at 7
    // and an empty one at 10; only the two named ones step down. Without a further slash, end is
    // the path's size and start becomes size + 1, which ends the loop. An empty path yields the
    // root.
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        size_t end = slash == std::string::npos ? path.size() : slash;
        if (end > start)
            node = node.Child(path.substr(start, end - start));
        start = end + 1;
    }
    return node;
}

void DatabaseAPI::PostJSON(const std::string& path, const std::string& json, std::function<void()> callback,
                           Fallback fallback) {
    DatabaseReference node = GetReferenceFromPath(path);
    if (!Reachable(node, "PostJSON", fallback))
        return;
    // The callbacks are moved only here, after Reachable has had its use of the fallback; moved
    // earlier, it would receive an empty function.
    node.SetRawJsonValue(json, [callback = std::move(callback),
                                fallback = std::move(fallback)](const std::optional<DatabaseError>& error) {
        // Capturing by reference is fine here because Finish runs the success step before it
        // returns and doesn't keep it.
        Finish(
            "PostJSON", error,
            [&] {
                if (callback)
                    callback();
            },
            fallback);
    });
}

void DatabaseAPI::PushJSON(const std::string& path, const std::string& json, std::function<void()> callback,
                           Fallback fallback) {
    DatabaseReference node = GetReferenceFromPath(path);
    if (!Reachable(node, "PushJSON", fallback))
        return;
    // Push() supplies a new child for each call, so sending the same JSON twice leaves two
    // entries, whereas PostJSON would overwrite one node.
    node.Push().SetRawJsonValue(json, [callback = std::move(callback), fallback = std::move(fallback)](
                                          const std::optional<DatabaseError>& error) {
        Finish(
            "PushJSON", error,
            [&] {
                bv::Log::Info("JSON pushed successfully");
                if (callback)
                    callback();
            },
            fallback);
    });
}

// Shared by GetJSON and the GetObject template, so a value that can't be deserialized is logged
// and reported just like a failed read.
void DatabaseAPI::ReadFailed(const std::string& path, const Fallback& fallback, const AggregateError& error) {
    bv::Log::Error("GetJSON of " + path + " encountered an error: " + error.Text());
    if (fallback)
        fallback(error);
}

void DatabaseAPI::GetJSON(const std::string& path, std::function<void(const DataSnapshot& snapshot)> callback,
                          Fallback fallback) {
    DatabaseReference node = GetReferenceFromPath(path);
    if (!Reachable(node, "GetJSON", fallback))
        return;
    node.GetValue([path, callback = std::move(callback), fallback = std::move(fallback)](
                      const DataSnapshot& snapshot, const std::optional<DatabaseError>& error) {
        if (!error) {
            if (callback)
                callback(snapshot);
        } else if (error->canceled) {
            // A cancelled read is logged with its path, and the fallback gets nullopt instead of
            // an aggregate, matching what Finish does for writes.
            bv::Log::Error("GetJSON of " + path + " was canceled.");
            if (fallback)
                fallback(std::nullopt);
        } else {
            ReadFailed(path, fallback, AggregateError(error->message));
        }
    });
}

void DatabaseAPI::CheckIfNodeExists(const std::string& path, std::function<void(bool exists)> callback,
                                    Fallback fallback) {
    // A missing node counts as a successful read, so it reaches the callback as false; the
    // fallback means that existence could not be determined.
    GetJSON(
        path,
        [callback = std::move(callback)](const DataSnapshot& snapshot) {
            if (callback)
                callback(snapshot.Exists());
        },
        std::move(fallback));
}

ListenerHandle DatabaseAPI::Listen(const std::string& path, ListenerKind kind, EventCallback onEvent,
                                   ListenerFallback fallback) {
    DatabaseReference node = GetReferenceFromPath(path);
    if (!node.Valid()) {
        // Reachable expects a fallback taking an optional error, so the listener's fallback is
        // wrapped to unpack it. The result is ignored because the node is already known to be
        // invalid.
        Reachable(node, "Listen", [fallback](const std::optional<AggregateError>& error) {
            if (fallback && error)
                fallback(*error);
        });
        // The empty handle can still be given to a StopListening function, which returns early on
        // it.
        return {};
    }
    auto handler = node.Listen(
        kind, [onEvent = std::move(onEvent), fallback = std::move(fallback)](const DatabaseEvent& event) {
            // An event carrying an error goes to the fallback and never to onEvent, so event
            // handlers need not check for errors.
            if (event.error) {
                if (fallback)
                    fallback(AggregateError(event.error->message));
                bv::Log::Error(event.error->message);
                return;
            }
            if (onEvent)
                onEvent(event);
        });
    // The handle carries its own node, so stopping it needs neither the path nor the shared root,
    // even if InitializeDatabase has run again since.
    return ListenerHandle{node, handler};
}

void DatabaseAPI::StopListening(const ListenerHandle& handle, ListenerKind kind) {
    const auto& state = handle.handler.GetState();
    // Covers handles from a failed Listen and default-constructed ones; the state must also be
    // present before its kind is read below.
    if (!handle.reference.Valid() || !state)
        return;
    // Another kind's handler is not registered for this kind, so there is nothing to remove.
    if (state->kind != kind) {
        bv::Log::Error("A listener handle was stopped as another kind of listener; left registered");
        return;
    }
    handle.reference.RemoveListener(handle.handler);
}

ListenerHandle DatabaseAPI::ListenForChildAdded(const std::string& path, EventCallback onChildAdded,
                                                ListenerFallback fallback) {
    return Listen(path, ListenerKind::ChildAdded, std::move(onChildAdded), std::move(fallback));
}
// The kind here must match the one its Listen counterpart passes; with a handle from
// ListenForValueChanged, for example, StopListening logs an error and the listener keeps receiving
// events.
void DatabaseAPI::StopListeningForChildAdded(const ListenerHandle& handle) {
    StopListening(handle, ListenerKind::ChildAdded);
}
ListenerHandle DatabaseAPI::ListenForChildChanged(const std::string& path, EventCallback onChildChanged,
                                                  ListenerFallback fallback) {
    return Listen(path, ListenerKind::ChildChanged, std::move(onChildChanged), std::move(fallback));
}
void DatabaseAPI::StopListeningForChildChanged(const ListenerHandle& handle) {
    StopListening(handle, ListenerKind::ChildChanged);
}
ListenerHandle DatabaseAPI::ListenForChildRemoved(const std::string& path, EventCallback onChildRemoved,
                                                  ListenerFallback fallback) {
    return Listen(path, ListenerKind::ChildRemoved, std::move(onChildRemoved), std::move(fallback));
}
void DatabaseAPI::StopListeningForChildRemoved(const ListenerHandle& handle) {
    StopListening(handle, ListenerKind::ChildRemoved);
}
ListenerHandle DatabaseAPI::ListenForValueChanged(const std::string& path, EventCallback onValueChanged,
                                                  ListenerFallback fallback) {
    return Listen(path, ListenerKind::Value, std::move(onValueChanged), std::move(fallback));
}
void DatabaseAPI::StopListeningForValueChanged(const ListenerHandle& handle) {
    StopListening(handle, ListenerKind::Value);
}

}  // namespace APIs

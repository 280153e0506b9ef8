#pragma once
// The game database by slash paths: overwrite a node with JSON, append a child under a generated
// key, read once, test that a node exists, and listen for child added, changed, removed and value
// changed. Typed variants go through StringSerializationAPI. Serves the default instance, "game"
// at Settings::GameDatabaseUrl; InitializeDatabase must run before any other operation (an
// operation before it, or without a usable database, logs an error and calls its fallback).
//
// Paths: split at every "/" and stepped through from the root; an empty segment (a trailing "/")
// stays on the node, so "games/g1/state/" and "games/g1/state" are one node. A segment the
// database refuses fails the operation that uses it.
//
// Callbacks: every write and read calls exactly one of callback and fallback, later (never inside
// the call), on the main thread. The fallback receives the failure as an AggregateError, or
// nothing when the operation was cancelled. A listener's callback gets each event; when the
// database cancels the listener (a permission failure) its fallback gets one AggregateError with
// the database's message, which is also logged, and the registration stays until its owner stops
// it. The layer never retries and keeps no list of listeners: the caller owns each handle.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "game/cloud/StringSerializationAPI.h"
#include "services/database/DatabaseReference.h"

namespace APIs {

// One or more errors, each with a message.
struct AggregateError {
    struct Error {
        std::string message;
    };
    std::vector<Error> errors;

    AggregateError() = default;
    explicit AggregateError(std::string message) { errors.push_back({std::move(message)}); }
    // The messages joined with "; ".
    std::string Text() const;
};

// A listener registration: the node it is on and the registered handler. Removing it again, or
// removing one never registered, does nothing.
struct ListenerHandle {
    bv::services::DatabaseReference reference;
    bv::services::ListenerHandle handler;
};

using DatabaseEvent = bv::services::DatabaseEvent;
using DataSnapshot = bv::services::DataSnapshot;
using Fallback = std::function<void(const std::optional<AggregateError>& error)>;
using EventCallback = std::function<void(const DatabaseEvent& event)>;
using ListenerFallback = std::function<void(const AggregateError& error)>;

class DatabaseAPI {
  public:
    DatabaseAPI() = delete;

    // The root of the default instance; invalid until InitializeDatabase.
    static inline bv::services::DatabaseReference reference;

    static void InitializeDatabase();
    static bv::services::DatabaseReference GetReferenceFromPath(const std::string& path);

    // Overwrites the node; "null" removes it.
    static void PostJSON(const std::string& path, const std::string& json, std::function<void()> callback,
                         Fallback fallback);
    // Writes a new child under a generated key (ordered by creation); logs "JSON pushed
    // successfully" once written.
    static void PushJSON(const std::string& path, const std::string& json, std::function<void()> callback,
                         Fallback fallback);
    static void GetJSON(const std::string& path, std::function<void(const DataSnapshot& snapshot)> callback,
                        Fallback fallback);
    static void CheckIfNodeExists(const std::string& path, std::function<void(bool exists)> callback,
                                  Fallback fallback);

    // A record or an integer, serialized, then as PostJSON.
    template <class T>
    static void PostObject(const std::string& path, const T& obj, std::function<void()> callback,
                           Fallback fallback) {
        PostJSON(path, StringSerializationAPI::Serialize(obj), std::move(callback), std::move(fallback));
    }
    template <class T>
    static void PushObject(const std::string& path, const T& obj, std::function<void()> callback,
                           Fallback fallback) {
        PushJSON(path, StringSerializationAPI::Serialize(obj), std::move(callback), std::move(fallback));
    }
    // The node's JSON as a T. A value that is not a T (also a missing node) goes to the fallback.
    template <class T>
    static void GetObject(const std::string& path, std::function<void(const T& value)> callback,
                          Fallback fallback) {
        GetJSON(
            path,
            [callback = std::move(callback), fallback, path](const DataSnapshot& snapshot) {
                std::optional<T> value;
                try {
                    value = StringSerializationAPI::Deserialize<T>(snapshot.GetRawJsonValue());
                } catch (const StringSerializationAPI::Error& e) {
                    ReadFailed(path, fallback, AggregateError(e.what()));
                    return;
                }
                if (callback)
                    callback(*value);
            },
            fallback);
    }

    static ListenerHandle ListenForChildAdded(const std::string& path, EventCallback onChildAdded,
                                              ListenerFallback fallback);
    static void StopListeningForChildAdded(const ListenerHandle& handle);
    static ListenerHandle ListenForChildChanged(const std::string& path, EventCallback onChildChanged,
                                                ListenerFallback fallback);
    static void StopListeningForChildChanged(const ListenerHandle& handle);
    static ListenerHandle ListenForChildRemoved(const std::string& path, EventCallback onChildRemoved,
                                                ListenerFallback fallback);
    static void StopListeningForChildRemoved(const ListenerHandle& handle);
    static ListenerHandle ListenForValueChanged(const std::string& path, EventCallback onValueChanged,
                                                ListenerFallback fallback);
    static void StopListeningForValueChanged(const ListenerHandle& handle);

  private:
    static void ReadFailed(const std::string& path, const Fallback& fallback, const AggregateError& error);
    static ListenerHandle Listen(const std::string& path, bv::services::ListenerKind kind,
                                 EventCallback onEvent, ListenerFallback fallback);
    static void StopListening(const ListenerHandle& handle, bv::services::ListenerKind kind);
};

}  // namespace APIs

#pragma once
// What the database client hands to the game: snapshots, events, errors, listener handles.
// Everything is delivered on the main thread.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace bv::services {

struct DatabaseError {
    std::string message;
    bool canceled = false;  // the operation was dropped before it finished (the client went away)
};

// A node as read: its key (last path segment, "" for the root), its compact JSON text ("" when
// nothing is stored) and whether it exists.
struct DataSnapshot {
    std::string key;
    std::string rawJson;
    bool exists = false;

    const std::string& Key() const { return key; }
    const std::string& GetRawJsonValue() const { return rawJson; }
    bool Exists() const { return exists; }
    // The parsed value, order of members kept (null when missing).
    nlohmann::ordered_json Value() const;
};

enum class ListenerKind { Value, ChildAdded, ChildChanged, ChildRemoved };

// A listener event: the listened node (Value) or the child concerned. When error is set, the
// database cancelled the listener and no further event follows.
struct DatabaseEvent {
    ListenerKind kind = ListenerKind::Value;
    DataSnapshot snapshot;
    std::optional<DatabaseError> error;
};

using WriteCallback = std::function<void(const std::optional<DatabaseError>& error)>;
using ReadCallback =
    std::function<void(const DataSnapshot& snapshot, const std::optional<DatabaseError>& error)>;
using EventCallback = std::function<void(const DatabaseEvent& event)>;

// What a listen returns and its removal takes back. Copies share one registration; removing it
// twice (or after a cancellation) does nothing. Owned by the caller, usually kept in a field.
class ListenerHandle {
  public:
    struct State {
        std::atomic<bool> active{true};
        uint64_t id = 0;
        std::string path;
        ListenerKind kind = ListenerKind::Value;
    };
    ListenerHandle() = default;
    explicit ListenerHandle(std::shared_ptr<State> state) : state_(std::move(state)) {}

    bool Active() const { return state_ && state_->active; }
    const std::shared_ptr<State>& GetState() const { return state_; }

  private:
    std::shared_ptr<State> state_;
};

}  // namespace bv::services

#pragma once
// Plain data that crosses the database's boundary: what a client sends and what it gets back.
// Everything here can be carried over a network unchanged.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "backend/common/Status.h"

namespace bv::backend {

// A node's state at one moment. For a missing node: exists = false and json = "".
struct Snapshot {
    std::string key;   // last path segment ("" for the root)
    std::string json;  // compact JSON text, object members in key (or query) order
    bool exists = false;
};

enum class EventKind { Value, ChildAdded, ChildChanged, ChildRemoved };

// One listener event: a value event carries the listened node, a child event the child concerned
// (a removed child as it was). When error is non-empty the database cancelled the listener: the
// snapshot is empty and this is the listener's last event.
struct DatabaseEvent {
    EventKind kind = EventKind::Value;
    Snapshot snapshot;
    std::string error;
};

using ListenerId = uint64_t;
using EventHandler = std::function<void(const DatabaseEvent&)>;
// Called exactly once per write: ok once the write is durable (committed to the instance's file,
// or applied for an in-memory instance), or the reason it was refused or failed.
using Completion = std::function<void(const Status&)>;

// Children of a node, ordered, optionally filtered by equality, optionally the last N only.
struct QuerySpec {
    enum class Order { Key, Child };
    Order order = Order::Key;
    std::string childPath;               // for Order::Child: the child (may be a path) to order by
    std::optional<std::string> equalTo;  // JSON text of the value to match ("\"FR\"", "12", "true")
    size_t limitToLast = 0;              // 0: no limit
};

struct ReadResult {
    Status status;
    Snapshot snapshot;
};

struct PushResult {
    Status status;
    std::string key;  // the generated key, empty when refused
};

struct ListenResult {
    Status status;
    ListenerId id = 0;  // 0 when refused
};

}  // namespace bv::backend

#pragma once
// One database instance: a JSON tree addressed by slash paths, with listeners and queries.
//
// Writes: Set replaces the node at a path with a JSON text ("null", or an object with nothing left
// after dropping nulls, removes it; removing a node's last child removes the node). Push sets a new
// child under a generated key. Malformed JSON, a refused key or path, or a value nested more than
// 64 levels is refused with an error and changes nothing.
//
// Listeners: Value and ChildAdded deliver the current state right after registration (Value also
// for a missing node, exists = false; ChildAdded one event per existing child in key order), then
// one event per change. Creating a child is a ChildAdded, never a ChildChanged; a change anywhere
// below a child is a ChildChanged of that child and a Value event of every listened ancestor. A
// write that leaves the tree as it was fires nothing. A removed listener gets nothing more; a
// cancelled one gets exactly one event carrying the error, then nothing.
//
// Threads: every operation is thread-safe. Handlers run synchronously on the thread that made the
// change (or registered the listener), under the instance's lock; they may call back into this
// instance, but must not block waiting for another thread that uses it. Completions of durable
// instances run on the store's completion thread once the write has committed.
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "backend/database/DatabaseStore.h"
#include "backend/database/DatabaseTypes.h"
#include "backend/database/JsonTree.h"
#include "backend/database/SharedStore.h"

namespace bv::backend {

class Database {
  public:
    // Nothing persisted: for tests, benchmarks and throwaway data.
    static std::shared_ptr<Database> OpenInMemory();
    // Loads the instance from its SQLite file (created when missing) and keeps it up to date;
    // writes the disk refuses are committed again every `retryDelay` (see DatabaseStore).
    static std::shared_ptr<Database> OpenFile(
        const std::string& file, std::string* error,
        std::chrono::milliseconds retryDelay = DatabaseStore::kRetryDelay);
    // The instance `name` of a store shared by several servers: writes are applied (listeners
    // fire, done is called) once PostgreSQL committed them and the store's feed read them back, in
    // commit order with every other server's writes.
    static std::shared_ptr<Database> OpenShared(const std::shared_ptr<SharedStore>& store,
                                                const std::string& name, std::string* error);
    ~Database();  // commits every accepted write first

    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Returns the validation outcome at once; done (optional) is called exactly once, with the
    // same error when refused, else when the write is durable.
    Status Set(std::string_view path, std::string_view json, Completion done = {});
    PushResult Push(std::string_view path, std::string_view json, Completion done = {});

    ReadResult Get(std::string_view path) const;
    // The matching children of the node at path as one object snapshot, in query order.
    ReadResult Query(std::string_view path, const QuerySpec& query) const;

    ListenResult Listen(std::string_view path, EventKind kind, EventHandler handler);
    // Removing an unknown or already removed id does nothing.
    void RemoveListener(ListenerId id);
    // Cancels every listener at or below path: each gets one event with error = message and is
    // removed. Used for permission failures and to take an instance down.
    void CancelListeners(std::string_view path, const std::string& message);
    size_t ListenerCount() const;

    // Runs `work` with the instance locked: its reads and writes see no other thread's change in
    // between (listeners fire inside it as usual). Same rule as for handlers: `work` must not
    // block waiting for another thread that uses this instance.
    void Atomically(const std::function<void()>& work);

    // Blocks until every write accepted before the call is durable.
    void Flush();

    // A change the shared store committed, applied to this copy of the tree (the store's feed only).
    void ApplyCommitted(const std::string& path, const std::string& json);

  private:
    struct Listener {
        ListenerId id = 0;
        EventKind kind = EventKind::Value;
        std::string path;
        EventHandler handler;
        bool active = true;
    };
    struct Location {
        std::vector<std::shared_ptr<Listener>> listeners;
        bool Has(EventKind kind) const;
    };
    struct Dispatch {
        std::vector<std::shared_ptr<Listener>> listeners;
        DatabaseEvent event;
    };

    Database() = default;
    void ApplyLocked(const std::vector<std::string>& segments, TreeNode value, Completion done);
    void QueueEvents(const Location& location, EventKind kind, const Snapshot& snapshot,
                     std::vector<Dispatch>& out);
    void CompareBelow(const std::string& path, const TreeNode* before, const TreeNode* after,
                      const Location& location, std::vector<Dispatch>& out);
    const TreeNode* Find(const std::vector<std::string>& segments) const;

    mutable std::recursive_mutex mutex_;
    TreeNode root_;
    std::map<std::string, Location> locations_;  // canonical path -> listeners there
    std::unordered_map<ListenerId, std::shared_ptr<Listener>> listenersById_;
    ListenerId nextId_ = 1;
    std::unique_ptr<DatabaseStore> store_;
    std::shared_ptr<SharedStore> shared_;
    std::string sharedName_;
};

}  // namespace bv::backend

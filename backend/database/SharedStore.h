#pragma once
// The database instances of several servers kept in one PostgreSQL database.
//
// Tables (of the server's own schema, see PgSchema):
//   bv_leaves(instance, path, value)      the current leaves of every instance, as DatabaseStore keeps them
//   bv_changes(seq, instance, path, value) an append-only log: every accepted set, with its sequence number
//   bv_head(seq)                           the last sequence number handed out
// A batch of writes is one transaction sent in one round trip. It first takes advisory locks on the
// subtrees it writes, so batches of several servers that touch one subtree change its leaves one
// after the other while disjoint ones run side by side; it takes the bv_head row lock last, so
// batches get their sequence numbers and commit one after another, in increasing order with no gap
// a reader could skip. Each batch sends one NOTIFY carrying its changes when they fit.
//
// Every server, the writing one included, applies the changes to its in-memory trees in sequence
// order from the notifications, reading the log whenever one does not carry its changes or does not
// follow on from the last change applied (and every 200 ms, in case one is missed), so the listeners
// of every server see the writes in the order PostgreSQL committed them. A write's completion runs
// once its change has been applied here: after it, a Get on this server sees it.
// After a lost connection the feed reconnects and reads on from the last sequence number it applied,
// so nothing is delivered twice or out of order.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "backend/common/Postgres.h"
#include "backend/database/DatabaseTypes.h"
#include "backend/database/JsonTree.h"

namespace bv::backend {

class Database;

struct SharedWrite {
    bool barrier = false;  // writes nothing: completes once everything queued before it is applied
    std::string instance;
    std::string path;   // canonical path ("" for the root)
    std::string value;  // compact JSON text of the new node, "null" when it is removed
    std::vector<std::pair<std::string, std::string>> leaves;  // full path, JSON text
    Completion done;
};

class SharedStore {
  public:
    // Connects, creates or upgrades the schema, and starts the writer and the feed. nullptr (with
    // error) when PostgreSQL cannot be reached or its schema is newer than this server knows.
    static std::shared_ptr<SharedStore> Open(const std::string& url, std::string* error);
    ~SharedStore();  // commits and applies every queued write first

    // Loads the instance's leaves into root and from then on applies its committed changes to db,
    // until Detach (which waits for a change being applied to db to end). A Database keeps its store
    // alive, so the store is never destroyed before the instances attached to it.
    bool Attach(const std::string& instance, Database* db, TreeNode& root, std::string* error);
    void Detach(Database* db);
    void Enqueue(SharedWrite write);
    // Blocks until every write queued before the call is committed and applied here (or failed).
    void Flush();

    uint64_t AppliedSequence() const { return applied_.load(); }
    // False while the feed has no connection to PostgreSQL.
    bool Connected() const { return feedConnected_.load(); }

  private:
    struct Attached {
        Database* db = nullptr;
        uint64_t loadedThrough = 0;  // changes up to here are already in the loaded leaves
    };

    SharedStore() = default;
    void WriterLoop();
    void CommitBatch(std::vector<SharedWrite>& batch);
    void FeedLoop();
    bool CatchUp();
    // Applies the changes a notification carries when they follow on from the last one applied;
    // false when the feed must read the log instead.
    bool ApplyCarried(const std::string& payload);
    void Apply(uint64_t seq, const std::string& instance, const std::string& path, const std::string& value);
    void CompleteThrough(uint64_t seq);

    std::string url_;
    PgConnection writer_;
    PgConnection feed_;
    std::mutex readerMutex_;
    PgConnection reader_;

    std::mutex queueMutex_;
    std::condition_variable queueWake_;
    std::vector<SharedWrite> queue_;
    bool stop_ = false;

    // Held while changes are applied and while an instance attaches or detaches; recursive, since
    // a listener fired by a change may close another instance.
    std::recursive_mutex applyMutex_;
    std::multimap<std::string, Attached> attached_;
    std::atomic<uint64_t> applied_{0};
    std::atomic<bool> feedConnected_{false};
    std::atomic<bool> feedStop_{false};

    std::mutex pendingMutex_;
    std::multimap<uint64_t, Completion> pending_;  // sequence number -> completion of a committed write
    uint64_t lastCommitted_ = 0;                   // writer thread only

    std::thread writerThread_;
    std::thread feedThread_;
};

}  // namespace bv::backend

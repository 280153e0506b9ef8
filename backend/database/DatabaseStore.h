#pragma once
// Persistence of one database instance in a SQLite file (WAL mode, synchronous=FULL).
//
// Layout: one row per leaf, table leaves(path TEXT PRIMARY KEY, value TEXT) WITHOUT ROWID, where
// path is the leaf's slash path and value its compact JSON text. Objects have no row of their own
// (an object exists exactly while it has leaves below it). A set at P deletes the rows of P's old
// subtree (path = P or P/ <= path < P0, a range of the primary key) and inserts the new value's
// leaves, so it costs O(size of the old and new values), never O(size of the tree).
//
// Writes are applied by one writer thread in the order they were queued. It commits whatever has
// queued up as one transaction (group commit) and only then are the writes' completions called, so
// an acknowledged write is on disk and survives a SIGKILL of the process (and, with
// synchronous=FULL, a power cut). Completions run in queue order on a thread of their own, so the
// next transaction is being written while the last one's writers are told.
//
// A commit that fails for a fault that may pass (disk full, I/O error, read-only, busy) completes
// its writes with the error and reports saving blocked (StorageHealth), but keeps the writes: they
// are committed again, in order and before anything newer, with every later batch and every
// retry delay on their own, until the disk takes them; a kept write that a later one replaces
// (a set at the same path or above it) is dropped, so a long episode holds one write per path.
// Writes still refused when the store closes are logged as lost.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "backend/common/Sqlite.h"
#include "backend/database/DatabaseTypes.h"
#include "backend/database/JsonTree.h"

namespace bv::backend {

struct StoreWrite {
    bool barrier = false;                     // writes nothing: completes once everything before it committed
    std::string path;                         // canonical path of the node written ("" for the root)
    std::optional<std::string> replacedLeaf;  // an ancestor leaf that became an object
    bool leafOverLeaf = false;                // a leaf (or nothing) becomes a leaf: its one row is replaced
    std::vector<std::pair<std::string, std::string>> leaves;  // full path, JSON text
    Completion done;
};

class DatabaseStore {
  public:
    // Opens the file (creating it and its schema when missing), reads every stored leaf into root
    // and starts the writer. A row that cannot be part of the tree (a refused key, a path or value
    // nested too deep, a value that is not a JSON leaf) is logged, skipped and moved to the table
    // set_aside of the same file.
    static constexpr std::chrono::milliseconds kRetryDelay{10000};
    static std::unique_ptr<DatabaseStore> Open(const std::string& file, TreeNode& root, std::string* error,
                                               std::chrono::milliseconds retryDelay = kRetryDelay);
    ~DatabaseStore();  // commits every queued write before returning

    // Queues a write; thread-safe. Its completion runs on the completion thread.
    void Enqueue(StoreWrite write);
    // Blocks until every write queued before the call has committed (or failed) and its
    // completion has run.
    void Flush();

  private:
    DatabaseStore() = default;
    bool Load(TreeNode& root, std::string* error);
    bool SetRowsAside(const std::vector<std::pair<std::string, std::string>>& rows, std::string* error);
    void WriterLoop();
    void CompletionLoop();
    // Commits the kept writes, then `batch`, as one transaction; false (rolled back) on an error.
    bool Commit(const std::vector<StoreWrite>& batch, std::string& error);
    bool Apply(const StoreWrite& write);
    // After a failed commit that may pass: the batch's writes join the kept ones.
    void Keep(std::vector<StoreWrite>& batch);

    std::string file_;
    std::chrono::milliseconds retryDelay_{kRetryDelay};
    SqliteDb db_;
    SqliteStatement deleteExact_;
    SqliteStatement deleteRange_;
    SqliteStatement deleteAll_;
    SqliteStatement insert_;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::vector<StoreWrite> queue_;
    uint64_t queued_ = 0;
    uint64_t finished_ = 0;
    bool stop_ = false;
    std::vector<StoreWrite> kept_;  // writer thread only: refused by the disk, to commit again
    std::thread writer_;

    // Committed (or failed) writes whose completions are still to run.
    std::vector<std::pair<Completion, Status>> completions_;
    std::condition_variable completionWake_;
    bool writerDone_ = false;
    std::thread completer_;
};

}  // namespace bv::backend

/*
 * Keeps a tree in an SQLite table with one row per leaf, and saves changes in the background. Open
 * loads the rows into the caller's tree and then starts two threads. Enqueue adds to a queue that
 * the writer thread empties into one transaction per round; the outcomes go to the completion
 * thread, which calls the callers back and advances the count Flush waits for. Writes that failed
 * for a passing reason stay in kept_, which only the writer thread touches, and go first in the
 * next transaction. mutex_ guards the queues, counters and stop flags.
 */
#include "backend/database/DatabaseStore.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "backend/database/DatabasePath.h"
#include "engine/JsonLimits.h"
#include "engine/Log.h"
#include "engine/StorageHealth.h"

namespace bv::backend {

std::unique_ptr<DatabaseStore> DatabaseStore::Open(const std::string& file, TreeNode& root,
                                                   std::string* error, std::chrono::milliseconds retryDelay) {
    std::unique_ptr<DatabaseStore> store(new DatabaseStore());
    store->file_ = file;
    store->retryDelay_ = retryDelay;
    if (!store->db_.Open(file, "FULL", error))
        return nullptr;
    if (!store->db_.Exec(
            "CREATE TABLE IF NOT EXISTS leaves(path TEXT PRIMARY KEY, value TEXT NOT NULL) WITHOUT ROWID",
            error))
        return nullptr;
    store->deleteExact_ = store->db_.Prepare("DELETE FROM leaves WHERE path = ?1", error);
    store->deleteRange_ = store->db_.Prepare("DELETE FROM leaves WHERE path >= ?1 AND path < ?2", error);
    store->deleteAll_ = store->db_.Prepare("DELETE FROM leaves", error);
    store->insert_ = store->db_.Prepare("INSERT OR REPLACE INTO leaves(path, value) VALUES(?1, ?2)", error);
    if (!store->deleteExact_.Valid() || !store->deleteRange_.Valid() || !store->deleteAll_.Valid() ||
        !store->insert_.Valid())
        return nullptr;
    // Loading comes before the threads start, so it has the connection to itself. The threads hold
    // a bare pointer to the store, which works because the destructor joins them.
    if (!store->Load(root, error))
        return nullptr;
    store->writer_ = std::thread([s = store.get()] { s->WriterLoop(); });
    store->completer_ = std::thread([s = store.get()] { s->CompletionLoop(); });
    return store;
}

DatabaseStore::~DatabaseStore() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    // Open can give up before the threads exist, hence the joinable checks. The writer is joined
    // first: writerDone_ may be set only when no more completions can be added, or the completer
    // could leave with some uncalled.
    if (writer_.joinable())
        writer_.join();
    {
        std::lock_guard lock(mutex_);
        writerDone_ = true;
    }
    completionWake_.notify_all();
    if (completer_.joinable())
        completer_.join();
}

namespace {

// Why a stored row cannot be part of the tree ("" when it can): every key checked as a write
// checks it, no deeper than a path and a value together may reach, a leaf value of bounded depth.
std::string RowProblem(const std::string& path, const std::string& text, nlohmann::json& value) {
    size_t segments = 0;
    // Unlike ParsePath, an empty segment is refused here: a stored "a/" or "a//b" fails CheckKey.
    // With kMaxPathDepth = 64, 128 segments pass and the 129th is refused.
    for (size_t start = 0; !path.empty() && start <= path.size(); ++segments) {  // "" is the root
        size_t end = std::min(path.find('/', start), path.size());
        if (segments == 2 * kMaxPathDepth)
            return "path deeper than " + std::to_string(2 * kMaxPathDepth) + " segments";
        std::string problem = CheckKey(std::string_view(path).substr(start, end - start));
        if (!problem.empty())
            return problem;
        start = end + 1;
    }
    if (JsonNestingDepth(text) > kMaxJsonDepth)
        return "value nested deeper than " + std::to_string(kMaxJsonDepth) + " levels";
    // Parsed without exceptions, so bad text comes back as discarded. Arrays count as leaves;
    // objects and null do not.
    value = nlohmann::json::parse(text, nullptr, false);
    if (value.is_discarded() || value.is_null() || value.is_object())
        return "value is not a JSON leaf";
    return {};
}

}  // namespace

bool DatabaseStore::Load(TreeNode& root, std::string* error) {
    auto select = db_.Prepare("SELECT path, value FROM leaves ORDER BY path", error);
    if (!select.Valid())
        return false;
    std::vector<std::pair<std::string, std::string>> unreadable;  // path, reason
    while (select.Step()) {
        std::string path = select.ColumnText(0);
        std::string text = select.ColumnText(1);
        nlohmann::json value;
        std::string problem = RowProblem(path, text, value);
        if (!problem.empty()) {
            unreadable.emplace_back(std::move(path), std::move(problem));
            continue;
        }
        TreeNode* node = &root;
        size_t start = 0;
        while (start < path.size()) {
            size_t end = path.find('/', start);
            if (end == std::string::npos)
                end = path.size();
            // "a" sorts before "a/b", so a parent's row is read first. Clearing the leaf on the
            // way down lets the deeper row win and keeps a node from having both a leaf and
            // children.
            node->leaf = nullptr;
            node = &node->children[path.substr(start, end - start)];
            start = end + 1;
        }
        // Rows are sorted, so a leaf row meeting children already loaded can only be stale.
        if (node->children.empty())
            node->leaf = std::move(value);
    }
    // Step returns false at the end of the rows and on an error alike; without this check a
    // half-read tree would pass as complete.
    if (select.Failed()) {
        if (error)
            *error = select.Error();
        return false;
    }
    // Ends the read before SetRowsAside deletes from the same table.
    select = SqliteStatement();
    return unreadable.empty() || SetRowsAside(unreadable, error);
}

// Rows that cannot be loaded move to the table set_aside (nothing is deleted), so that later
// writes neither meet them nor lose them.
bool DatabaseStore::SetRowsAside(const std::vector<std::pair<std::string, std::string>>& rows,
                                 std::string* error) {
    if (!db_.Exec(
            "CREATE TABLE IF NOT EXISTS set_aside(path TEXT NOT NULL, value TEXT, reason TEXT NOT NULL)",
            error) ||
        !db_.Exec("BEGIN IMMEDIATE", error))
        return false;
    auto keep = db_.Prepare(
        "INSERT INTO set_aside(path, value, reason) SELECT path, value, ?2 FROM leaves WHERE path = ?1",
        error);
    bool ok = keep.Valid();
    for (const auto& [path, reason] : rows) {
        if (!ok)
            break;
        // Copy first, then delete, since the copy reads the row from leaves. Both happen in one
        // transaction for all rows, so a failure leaves leaves untouched and makes Load, and with
        // it Open, fail.
        ok = keep.Bind(1, path).Bind(2, reason).Run() && deleteExact_.Bind(1, path).Run();
        Log::Error("Database file " + file_ + ": row \"" + path.substr(0, 120) + "\" could not be read (" +
                   reason + "); kept in its table set_aside");
    }
    keep = SqliteStatement();
    if (!ok || !db_.Exec("COMMIT", error)) {
        // Read before ROLLBACK, which runs on the same connection and could replace the message.
        if (error && error->empty())
            *error = db_.LastError();
        db_.Exec("ROLLBACK");
        return false;
    }
    return true;
}

void DatabaseStore::Enqueue(StoreWrite write) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(write));
        ++queued_;
    }
    wake_.notify_one();
}

void DatabaseStore::Flush() {
    std::unique_lock lock(mutex_);
    // Writes queued after this point don't prolong the wait. finished_ advances only after
    // completions have run, so a completion that called Flush would wait for itself forever.
    uint64_t target = queued_;
    idle_.wait(lock, [&] { return finished_ >= target; });
}

bool DatabaseStore::Apply(const StoreWrite& write) {
    if (write.barrier)
        return true;
    // A leaf has no rows below it, so replacing its single row is enough. leaves must hold at
    // least one entry here.
    if (write.leafOverLeaf)
        return insert_.Bind(1, write.path).Bind(2, write.leaves.front().second).Run();
    bool ok = true;
    if (write.path.empty()) {
        ok = deleteAll_.Run();
    } else {
        // '0' is the byte right after '/', so for "a/b" the range from "a/b/" up to "a/b0" holds
        // exactly the rows below it; a sibling "a/bc" lies outside. The row "a/b" itself needs the
        // exact delete.
        ok = deleteExact_.Bind(1, write.path).Run() &&
             deleteRange_.Bind(1, write.path + "/").Bind(2, write.path + "0").Run();
    }
    // When "a" held a leaf and "a/b" is written, row "a" has to go, and the deletes above don't
    // reach upwards. A removal has no leaves, so it ends after the deletes.
    if (ok && write.replacedLeaf)
        ok = deleteExact_.Bind(1, *write.replacedLeaf).Run();
    for (const auto& [path, value] : write.leaves) {
        if (!ok)
            break;
        ok = insert_.Bind(1, path).Bind(2, value).Run();
    }
    return ok;
}

bool DatabaseStore::Commit(const std::vector<StoreWrite>& batch, std::string& error) {
    bool ok = db_.Exec("BEGIN IMMEDIATE", &error);
    // Kept writes are older than the batch and go first, so that newer values win. One failing
    // write fails the whole transaction, which stays open for WriterLoop to roll back.
    for (const std::vector<StoreWrite>* writes : {&std::as_const(kept_), &batch}) {
        for (const auto& write : *writes) {
            if (!ok)
                break;
            ok = Apply(write);
            if (!ok)
                error = db_.LastError();
        }
    }
    if (ok)
        ok = db_.Exec("COMMIT", &error);
    return ok;
}

namespace {

// True when a write at one of `paths` (canonical slash paths, "" for the root) replaces
// everything at `inner`.
bool Covers(const std::unordered_set<std::string>& paths, const std::string& inner) {
    if (paths.count(""))
        return true;
    // For "a/b/c" this looks up "a", then "a/b", and the return below tests the full path. Cutting
    // only at slashes keeps "a/b" from covering "a/bc".
    for (size_t slash = inner.find('/'); slash != std::string::npos; slash = inner.find('/', slash + 1))
        if (paths.count(inner.substr(0, slash)))
            return true;
    return paths.count(inner) > 0;
}

}  // namespace

void DatabaseStore::Keep(std::vector<StoreWrite>& batch) {
    for (auto& write : batch) {
        if (write.barrier)
            continue;
        // The completion has already been handed over with the failure, so a later successful
        // retry reports nothing more.
        write.done = nullptr;
        kept_.push_back(std::move(write));
    }
    // A later write at a path or above it deletes and rewrites everything an earlier one wrote
    // there; the earlier one goes unless it also replaced a leaf above that later path. A leaf
    // over a leaf replaces only its own row, so it never stands in for an earlier write.
    std::unordered_set<std::string> later;
    std::vector<StoreWrite> kept;
    // Newest to oldest, so later holds only paths written after the current one. With "a/b" then
    // "a", the first is dropped. With "x/y" twice, where the first replaced a leaf at "x", both
    // stay, as only the first deletes row "x".
    for (auto it = kept_.rbegin(); it != kept_.rend(); ++it) {
        if (Covers(later, it->path) && (!it->replacedLeaf || Covers(later, *it->replacedLeaf)))
            continue;
        if (!it->leafOverLeaf)
            later.insert(it->path);
        kept.push_back(std::move(*it));
    }
    std::reverse(kept.begin(), kept.end());
    kept_ = std::move(kept);
}

void DatabaseStore::WriterLoop() {
    std::vector<StoreWrite> batch;
    for (;;) {
        bool stopping = false;
        {
            std::unique_lock lock(mutex_);
            // At the stop, a completion still running may queue one more write.
            auto ready = [&] { return !queue_.empty() || (stop_ && finished_ == queued_); };
            // With writes kept, the wait ends after retryDelay_ even if nothing is queued, and the
            // round then runs with an empty batch just to retry. A new write starts a round at
            // once.
            if (kept_.empty())
                wake_.wait(lock, ready);
            else
                wake_.wait_for(lock, retryDelay_, ready);
            stopping = queue_.empty() && stop_ && finished_ == queued_;
            // Stopping with kept writes goes on for one last commit attempt; whatever it can't
            // save is reported at the end of the loop.
            if (stopping && kept_.empty())
                return;
            batch.swap(queue_);
        }
        // Everything that queued while the last commit ran goes into this one transaction, after
        // the writes the disk refused before.
        std::string error;
        const size_t retried = kept_.size();
        bool ok = Commit(batch, error);
        // Asked before ROLLBACK, which could replace the connection's last error.
        const bool mayPass = !ok && db_.LastErrorMayPass();
        if (!ok)
            db_.Exec("ROLLBACK");
        if (ok) {
            if (retried > 0)
                Log::Info("Database file " + file_ + ": the " + std::to_string(retried) +
                          " writes the disk refused are saved");
            kept_.clear();
            StorageHealth::ReportWriteSucceeded(file_);
        } else if (mayPass) {
            if (retried == 0)
                Log::Error("Database file " + file_ + ": write failed: " + error +
                           "; kept to be written again once the disk takes it");
            StorageHealth::ReportWriteFailed(file_);
        } else {
            Log::Error("Database file " + file_ + ": write failed: " + error);
            StorageHealth::ReportWriteFailed(file_);
        }
        Status status = ok ? Status::Ok() : Status::Unavailable("Database write failed: " + error);
        {
            std::lock_guard lock(mutex_);
            // Barriers and writes without a completion get an entry too, because finished_ is
            // counted from these entries and has to reach queued_.
            for (auto& write : batch)
                completions_.emplace_back(std::move(write.done), status);
        }
        completionWake_.notify_one();
        if (mayPass)
            Keep(batch);
        // Needed before the next swap, which would otherwise put these used writes back into the
        // queue.
        batch.clear();
        if (stopping) {
            if (!kept_.empty())
                Log::Error("Database file " + file_ + ": " + std::to_string(kept_.size()) +
                           " writes the disk refused are lost as the store closes");
            return;
        }
    }
}

void DatabaseStore::CompletionLoop() {
    std::vector<std::pair<Completion, Status>> due;
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            completionWake_.wait(lock, [&] { return writerDone_ || !completions_.empty(); });
            // writerDone_ alone doesn't end the loop: completions still waiting are called first.
            if (completions_.empty() && writerDone_)
                return;
            due.swap(completions_);
        }
        // Called without mutex_ held, so a completion may enqueue another write.
        for (auto& [done, status] : due)
            if (done)
                done(status);
        bool stopping = false;
        {
            std::lock_guard lock(mutex_);
            finished_ += due.size();
            stopping = stop_;
        }
        idle_.notify_all();
        // While stopping, the writer waits for finished_ to reach queued_, and only this thread
        // advances it, so it has to wake the writer.
        if (stopping)
            wake_.notify_all();
        due.clear();
    }
}

}  // namespace bv::backend

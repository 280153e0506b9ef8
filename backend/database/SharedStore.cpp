#include "backend/database/SharedStore.h"

#include <chrono>
#include <future>

#include <nlohmann/json.hpp>

#include "backend/common/PgSchema.h"
#include "backend/database/Database.h"
#include "engine/Log.h"

namespace bv::backend {
namespace {

constexpr size_t kMaxBatch = 256;
constexpr size_t kMaxChangesRead = 1000;
constexpr int kPollMs = 200;

uint64_t ToSequence(const std::optional<std::string>& text) {
    return text ? std::stoull(*text) : 0;
}

// Every statement of the writer and the feed finds its rows by key. A prepared statement keeps the
// plan made on its first runs, while the tables were still small and a whole-table scan looked
// cheapest; with no ANALYZE since (autovacuum comes a minute later, if at all), that plan would scan
// the whole table on every batch for good. So these connections are never offered one (and, since
// that makes every plan look costly, never compile one to machine code either: it takes longer than
// running the statement).
bool OpenKeyed(PgConnection& connection, const std::string& url, std::string* error) {
    return connection.Open(url, error) && connection.Exec("SET enable_seqscan = off", error) &&
           connection.Exec("SET jit = off", error);
}

// The statements of one batch, a fixed few however many writes it holds, run in one round trip.
// Sequence numbers are the head's new value counted back, so no statement waits for the head's
// answer. The leaves: every write removes its old subtree and any ancestor that was a leaf (it
// becomes an object), then adds its own; done for the whole batch at once, all removals first, a
// leaf an earlier write of the batch added and a later one removes is never added. Removals look up
// each range and key on the primary key (a subquery the planner cannot fold into a join, which would
// read the whole instance), so their cost does not grow with the instance.
std::vector<PgConnection::Statement> BatchStatements(const std::vector<SharedWrite>& batch, size_t writes) {
    nlohmann::json changes = nlohmann::json::array(), roots = nlohmann::json::array(),
                   ranges = nlohmann::json::array(), keys = nlohmann::json::array();
    std::map<std::pair<std::string, std::string>, const std::string*> added;  // (instance, path) -> value
    size_t later = writes;  // writes of the batch from this one on
    for (const SharedWrite& w : batch) {
        if (w.barrier)
            continue;
        changes.push_back(
            {{"back", --later}, {"instance", w.instance}, {"path", w.path}, {"value", w.value}});
        if (w.path.empty()) {
            roots.push_back(w.instance);
            for (auto it = added.lower_bound({w.instance, ""});
                 it != added.end() && it->first.first == w.instance;)
                it = added.erase(it);
        } else {
            const std::string below = w.path + "/", after = w.path + "0";  // '0' follows '/'
            ranges.push_back({{"instance", w.instance}, {"lo", below}, {"hi", after}});
            for (auto it = added.lower_bound({w.instance, below});
                 it != added.end() && it->first.first == w.instance && it->first.second < after;)
                it = added.erase(it);
            for (size_t slash = w.path.find('/');; slash = w.path.find('/', slash + 1)) {
                std::string key = w.path.substr(0, slash);
                added.erase({w.instance, key});
                keys.push_back({{"instance", w.instance}, {"path", std::move(key)}});
                if (slash == std::string::npos)
                    break;
            }
        }
        for (const auto& [path, value] : w.leaves)
            added[{w.instance, path}] = &value;
    }
    nlohmann::json leaves = nlohmann::json::array();
    for (const auto& [at, value] : added)
        leaves.push_back({{"instance", at.first}, {"path", at.second}, {"value", *value}});

    std::vector<PgConnection::Statement> statements;
    statements.push_back({"BEGIN", {}});
    statements.push_back({"UPDATE bv_head SET seq = seq + $1 RETURNING seq", {std::to_string(writes)}});
    statements.push_back(
        {"INSERT INTO bv_changes(seq, instance, path, value) SELECT h.seq - c.back, c.instance, "
         "c.path, c.value FROM bv_head h, jsonb_to_recordset($1::jsonb) AS c(back bigint, "
         "instance text, path text, value text)",
         {changes.dump()}});
    if (!roots.empty())
        statements.push_back(
            {"DELETE FROM bv_leaves l USING jsonb_array_elements_text($1::jsonb) AS r(instance) "
             "WHERE l.instance = r.instance",
             {roots.dump()}});
    if (!ranges.empty())
        statements.push_back(
            {"DELETE FROM bv_leaves WHERE ctid = ANY(ARRAY(SELECT b.ctid FROM "
             "jsonb_to_recordset($1::jsonb) AS r(instance text, lo text, hi text), LATERAL (SELECT "
             "ctid FROM bv_leaves WHERE instance = r.instance AND path >= r.lo AND path < r.hi "
             "OFFSET 0) AS b))",
             {ranges.dump()}});
    if (!keys.empty())
        statements.push_back(
            {"DELETE FROM bv_leaves WHERE ctid = ANY(ARRAY(SELECT b.ctid FROM "
             "jsonb_to_recordset($1::jsonb) AS r(instance text, path text), LATERAL (SELECT ctid "
             "FROM bv_leaves WHERE instance = r.instance AND path = r.path OFFSET 0) AS b))",
             {keys.dump()}});
    if (!leaves.empty())
        statements.push_back(
            {"INSERT INTO bv_leaves(instance, path, value) SELECT instance, path, value FROM "
             "jsonb_to_recordset($1::jsonb) AS r(instance text, path text, value text)",
             {leaves.dump()}});
    return statements;
}

}  // namespace

std::shared_ptr<SharedStore> SharedStore::Open(const std::string& url, std::string* error) {
    std::shared_ptr<SharedStore> store(new SharedStore());
    store->url_ = url;
    if (!OpenKeyed(store->writer_, url, error) || !store->reader_.Open(url, error) ||
        !UpgradePgSchema(store->writer_, error))
        return nullptr;
    PgRows head = store->reader_.Run("SELECT seq FROM bv_head");
    if (!head.ok || head.rows.size() != 1) {
        *error = "PostgreSQL store has no sequence head: " + head.error;
        return nullptr;
    }
    store->applied_ = ToSequence(head.rows[0][0]);
    store->writerThread_ = std::thread([s = store.get()] { s->WriterLoop(); });
    store->feedThread_ = std::thread([s = store.get()] { s->FeedLoop(); });
    return store;
}

SharedStore::~SharedStore() {
    Flush();
    {
        std::lock_guard lock(queueMutex_);
        stop_ = true;
    }
    queueWake_.notify_all();
    if (writerThread_.joinable())
        writerThread_.join();
    feedStop_ = true;
    if (feedThread_.joinable())
        feedThread_.join();
    std::lock_guard lock(pendingMutex_);
    for (auto& [seq, done] : pending_)
        done(Status::Unavailable("the PostgreSQL store was closed before the write was applied"));
}

void SharedStore::Detach(Database* db) {
    std::lock_guard apply(applyMutex_);
    for (auto it = attached_.begin(); it != attached_.end();)
        it = it->second.db == db ? attached_.erase(it) : std::next(it);
}

bool SharedStore::Attach(const std::string& instance, Database* db, TreeNode& root, std::string* error) {
    std::lock_guard apply(applyMutex_);
    std::lock_guard lock(readerMutex_);
    if (!reader_.Healthy() && !reader_.Open(url_, error))
        return false;
    // One snapshot: the leaves as of exactly the head read with them.
    std::string problem;
    if (!reader_.Exec("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY", &problem)) {
        *error = problem;
        return false;
    }
    PgRows head = reader_.Run("SELECT seq FROM bv_head");
    PgRows leaves =
        reader_.Run("SELECT path, value FROM bv_leaves WHERE instance = $1 ORDER BY path", {instance});
    reader_.Exec("COMMIT", nullptr);
    if (!head.ok || head.rows.size() != 1 || !leaves.ok) {
        *error = "Could not load instance \"" + instance + "\" from PostgreSQL: " + head.error + leaves.error;
        return false;
    }
    for (const auto& row : leaves.rows) {
        const std::string path = row[0].value_or("");
        nlohmann::json value = nlohmann::json::parse(row[1].value_or(""), nullptr, false);
        if (value.is_discarded() || value.is_null() || value.is_object()) {
            Log::Error("PostgreSQL leaf \"" + path + "\" of \"" + instance +
                       "\" is not a JSON leaf; skipped");
            continue;
        }
        TreeNode* node = &root;
        for (size_t start = 0; start < path.size();) {
            size_t end = std::min(path.find('/', start), path.size());
            node->leaf = nullptr;
            node = &node->children[path.substr(start, end - start)];
            start = end + 1;
        }
        if (node->children.empty())
            node->leaf = std::move(value);
    }
    attached_.emplace(instance, Attached{db, ToSequence(head.rows[0][0])});
    return true;
}

void SharedStore::Enqueue(SharedWrite write) {
    {
        std::lock_guard lock(queueMutex_);
        queue_.push_back(std::move(write));
    }
    queueWake_.notify_one();
}

void SharedStore::Flush() {
    if (std::this_thread::get_id() == feedThread_.get_id() || !writerThread_.joinable())
        return;  // the feed applies in order: everything it could wait for comes after it
    auto done = std::make_shared<std::promise<void>>();
    SharedWrite barrier;
    barrier.barrier = true;
    barrier.done = [done](const Status&) { done->set_value(); };
    Enqueue(std::move(barrier));
    done->get_future().wait();
}

void SharedStore::WriterLoop() {
    std::chrono::milliseconds backoff(50);
    while (true) {
        std::vector<SharedWrite> batch;
        {
            std::unique_lock lock(queueMutex_);
            queueWake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
            if (queue_.empty())
                return;
            size_t n = std::min(queue_.size(), kMaxBatch);
            batch.assign(std::make_move_iterator(queue_.begin()),
                         std::make_move_iterator(queue_.begin() + n));
            queue_.erase(queue_.begin(), queue_.begin() + n);
        }
        std::string problem;
        if (!writer_.Healthy() && !OpenKeyed(writer_, url_, &problem)) {
            Log::Error("PostgreSQL store unreachable, writes refused: " + problem);
            for (auto& w : batch)
                if (w.done)
                    w.done(Status::Unavailable("The database store is unavailable"));
            std::this_thread::sleep_for(backoff);
            backoff = std::min(backoff * 2, std::chrono::milliseconds(2000));
            continue;
        }
        backoff = std::chrono::milliseconds(50);
        CommitBatch(batch);
    }
}

void SharedStore::CommitBatch(std::vector<SharedWrite>& batch) {
    size_t writes = 0;
    for (const auto& w : batch)
        writes += w.barrier ? 0 : 1;
    std::string problem;
    uint64_t last = 0;
    bool ok = true;
    std::vector<uint64_t> sequences(batch.size(), 0);
    if (writes > 0) {
        std::vector<PgRows> results = writer_.RunAll(BatchStatements(batch, writes));
        for (const PgRows& r : results) {
            if (!r.ok) {
                ok = false;
                problem = r.error;
                break;
            }
        }
        ok = ok && results[1].rows.size() == 1;
        if (ok) {
            last = ToSequence(results[1].rows[0][0]);
            uint64_t seq = last - writes;
            for (size_t i = 0; i < batch.size(); ++i)
                if (!batch[i].barrier)
                    sequences[i] = ++seq;
        }
        if (ok) {
            // Registered before the commit, so the feed can never apply a change of ours unnoticed.
            std::lock_guard lock(pendingMutex_);
            for (size_t i = 0; i < batch.size(); ++i)
                if (!batch[i].barrier && batch[i].done)
                    pending_.emplace(sequences[i], std::move(batch[i].done));
        }
        if (ok) {
            std::vector<PgRows> commit = writer_.RunAll({{"NOTIFY bv_changes", {}}, {"COMMIT", {}}});
            ok = commit[0].ok && commit[1].ok;
            problem = commit[0].ok ? commit[1].error : commit[0].error;
        }
        if (!ok) {
            Log::Error("PostgreSQL store: a batch of " + std::to_string(writes) +
                       " writes failed: " + problem);
            writer_.Exec("ROLLBACK", nullptr);
            std::vector<Completion> failed;
            {
                std::lock_guard lock(pendingMutex_);
                for (size_t i = 0; i < batch.size(); ++i) {
                    if (batch[i].barrier)
                        continue;
                    auto range = pending_.equal_range(sequences[i]);
                    for (auto it = range.first; it != range.second;)
                        it = (failed.push_back(std::move(it->second)), pending_.erase(it));
                    if (batch[i].done)
                        failed.push_back(std::move(batch[i].done));
                }
            }
            for (auto& done : failed)
                if (done)
                    done(Status::Unavailable("The database store refused the write"));
            if (!writer_.Healthy())
                writer_.Close();
        }
    }
    // Barriers complete once everything committed so far has been applied here.
    uint64_t through = ok && writes > 0 ? last : lastCommitted_;
    if (ok && writes > 0)
        lastCommitted_ = last;
    for (auto& w : batch) {
        if (!w.barrier)
            continue;
        std::unique_lock lock(pendingMutex_);
        if (applied_.load() >= through) {
            lock.unlock();
            w.done(Status::Ok());
        } else {
            pending_.emplace(through, std::move(w.done));
        }
    }
}

void SharedStore::FeedLoop() {
    std::chrono::milliseconds backoff(50);
    while (!feedStop_) {
        if (!feed_.Healthy()) {
            feedConnected_ = false;
            std::string problem;
            if (!OpenKeyed(feed_, url_, &problem) || !feed_.Exec("LISTEN bv_changes", &problem)) {
                feed_.Close();
                Log::Error("PostgreSQL store feed: " + problem);
                std::this_thread::sleep_for(backoff);
                backoff = std::min(backoff * 2, std::chrono::milliseconds(2000));
                continue;
            }
            backoff = std::chrono::milliseconds(50);
            feedConnected_ = true;
        }
        // Listening comes first, so a change committed while catching up is signalled after it.
        while (CatchUp()) {
        }
        if (feed_.WaitForNotifications(kPollMs) < 0)
            feed_.Close();
    }
}

bool SharedStore::CatchUp() {
    PgRows changes =
        feed_.Run("SELECT seq, instance, path, value FROM bv_changes WHERE seq > $1 ORDER BY seq LIMIT " +
                      std::to_string(kMaxChangesRead),
                  {std::to_string(applied_.load())});
    if (!changes.ok) {
        feed_.Close();
        return false;
    }
    for (const auto& row : changes.rows) {
        uint64_t seq = ToSequence(row[0]);
        {
            std::lock_guard lock(applyMutex_);
            auto [first, last] = attached_.equal_range(row[1].value_or(""));
            for (auto it = first; it != last; ++it)
                if (seq > it->second.loadedThrough)
                    it->second.db->ApplyCommitted(row[2].value_or(""), row[3].value_or("null"));
            applied_ = seq;
        }
        CompleteThrough(seq);
    }
    return changes.rows.size() == kMaxChangesRead;
}

void SharedStore::CompleteThrough(uint64_t seq) {
    std::vector<Completion> ready;
    {
        std::lock_guard lock(pendingMutex_);
        auto end = pending_.upper_bound(seq);
        for (auto it = pending_.begin(); it != end; ++it)
            ready.push_back(std::move(it->second));
        pending_.erase(pending_.begin(), end);
    }
    for (auto& done : ready)
        done(Status::Ok());
}

}  // namespace bv::backend

#include "backend/database/SharedStore.h"

#include <chrono>
#include <future>
#include <string_view>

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

// Concurrent batches (of several servers) lock the subtrees they write, so two batches whose writes
// overlap run their leaf statements one after the other, and disjoint ones side by side. A write
// locks its path cut to this many segments exclusively and every shorter ancestor (the instance's
// root included) shared: a write below another's path, or above it, meets it on one lock. Four
// segments keep apart the writes two players of one game make at once (games/{id}/Play/{uid}).
constexpr size_t kLockDepth = 4;
// A notification's payload must stay under 8000 bytes; past this, it names the changes only by
// their sequence numbers and every feed reads them from the log.
constexpr size_t kMaxPayload = 7900;

// A subtree's lock key: a 64-bit FNV-1a hash of the instance and the path, as the two 32-bit halves
// that PostgreSQL's two-key advisory locks take (a key space of their own, apart from the server's
// single-key locks). Two subtrees sharing a key only wait for each other needlessly.
std::pair<int32_t, int32_t> LockKey(const std::string& instance, std::string_view path) {
    uint64_t hash = 14695981039346656037ull;
    auto add = [&hash](unsigned char c) { hash = (hash ^ c) * 1099511628211ull; };
    for (unsigned char c : instance)
        add(c);
    add(0);
    for (unsigned char c : path)
        add(c);
    return {static_cast<int32_t>(hash >> 32), static_cast<int32_t>(hash & 0xffffffffu)};
}

std::string ArrayLiteral(const std::vector<std::string>& items) {
    std::string out = "{";
    for (const auto& item : items)
        out += (out.size() > 1 ? "," : "") + item;
    return out + "}";
}

// A JSON array of strings, objects of string fields, or arrays of strings, written as text: a
// batch's parameters are made for every batch, and a tree of JSON values per row cost more than
// the statements they feed.
class JsonRows {
  public:
    JsonRows& Object() { return Open('{'); }
    JsonRows& Array() { return Open('['); }
    JsonRows& Value(std::string_view text) {
        Open(0);
        Quote(text);
        return *this;
    }
    // A field of the open object; `quoted` false puts a number as it stands.
    JsonRows& Field(std::string_view name, std::string_view value, bool quoted = true) {
        if (!first_)
            text_ += ',';
        first_ = false;
        Quote(name);
        text_ += ':';
        if (quoted)
            Quote(value);
        else
            text_ += value;
        return *this;
    }
    JsonRows& Item(std::string_view value) {
        if (!first_)
            text_ += ',';
        first_ = false;
        Quote(value);
        return *this;
    }
    void End(char close) { text_ += close; }
    bool Empty() const { return text_.size() == 1; }
    std::string Text() const { return text_ + ']'; }

  private:
    JsonRows& Open(char open) {
        if (!Empty())
            text_ += ',';
        if (open)
            text_ += open;
        first_ = true;
        return *this;
    }
    void Quote(std::string_view s) {
        text_ += '"';
        for (char c : s) {
            if (c == '"' || c == '\\') {
                text_ += '\\';
                text_ += c;
            } else if (static_cast<unsigned char>(c) < 0x20) {
                static const char kHex[] = "0123456789abcdef";
                text_ += "\\u00";
                text_ += kHex[(c >> 4) & 0xf];
                text_ += kHex[c & 0xf];
            } else {
                text_ += c;
            }
        }
        text_ += '"';
    }

    std::string text_ = "[";
    bool first_ = true;
};

struct BatchPlan {
    std::vector<PgConnection::Statement> statements;
    size_t head = 0;  // the statement whose row is the head's new value
};

// The statements of one batch, a fixed few however many writes it holds, run in one round trip:
// the subtree locks, in one order every server follows (so two batches never wait for each other
// in a cycle), each key once in its strongest mode; then the leaves; then the head row lock, the
// change log, the notification and the commit. The head lock comes last and is held only for those
// few statements, while the leaf statements of other servers' batches run. Sequence numbers are the
// head's new value counted back, so no statement waits for the head's answer.
//
// The leaves: every write removes its old subtree and any ancestor that was a leaf (it becomes an
// object), then adds its own; done for the whole batch at once, all removals first, a leaf an
// earlier write of the batch added and a later one removes is never added. Removals look up each
// range and key on the primary key (a subquery the planner cannot fold into a join, which would
// read the whole instance), so their cost does not grow with the instance.
//
// The notification carries "<last sequence number> <count>" and, when it fits, the changes in order
// as [[instance, path, value], ...], so a feed that is up to date applies them without a query.
BatchPlan PlanBatch(const std::vector<SharedWrite>& batch, size_t writes) {
    JsonRows changes, carried, roots, ranges, keys, leaves;
    std::map<std::pair<std::string, std::string>, const std::string*> added;  // (instance, path) -> value
    std::map<std::pair<int32_t, int32_t>, bool> locks;                        // key -> exclusive
    auto lock = [&locks](const std::string& instance, std::string_view path, bool exclusive) {
        bool& mode = locks[LockKey(instance, path)];
        mode = mode || exclusive;
    };
    size_t later = writes;  // writes of the batch from this one on
    for (const SharedWrite& w : batch) {
        if (w.barrier)
            continue;
        changes.Object().Field("back", std::to_string(--later), false);
        changes.Field("instance", w.instance).Field("path", w.path).Field("value", w.value).End('}');
        carried.Array().Item(w.instance).Item(w.path).Item(w.value).End(']');
        lock(w.instance, "", w.path.empty());
        size_t depth = 0;
        for (size_t end = 0; !w.path.empty() && depth < kLockDepth; ++end) {
            end = std::min(w.path.find('/', end), w.path.size());
            ++depth;
            lock(w.instance, std::string_view(w.path).substr(0, end),
                 depth == kLockDepth || end == w.path.size());
            if (end == w.path.size())
                break;
        }
        if (w.path.empty()) {
            roots.Value(w.instance);
            for (auto it = added.lower_bound({w.instance, ""});
                 it != added.end() && it->first.first == w.instance;)
                it = added.erase(it);
        } else {
            const std::string below = w.path + "/", after = w.path + "0";  // '0' follows '/'
            ranges.Object().Field("instance", w.instance).Field("lo", below).Field("hi", after).End('}');
            for (auto it = added.lower_bound({w.instance, below});
                 it != added.end() && it->first.first == w.instance && it->first.second < after;)
                it = added.erase(it);
            for (size_t slash = w.path.find('/');; slash = w.path.find('/', slash + 1)) {
                const std::string_view key = std::string_view(w.path).substr(0, slash);
                added.erase({w.instance, std::string(key)});
                keys.Object().Field("instance", w.instance).Field("path", key).End('}');
                if (slash == std::string::npos)
                    break;
            }
        }
        for (const auto& [path, value] : w.leaves)
            added[{w.instance, path}] = &value;
    }
    for (const auto& [at, value] : added)
        leaves.Object().Field("instance", at.first).Field("path", at.second).Field("value", *value).End('}');
    std::vector<std::string> high, low, exclusive;
    for (const auto& [key, mode] : locks) {
        high.push_back(std::to_string(key.first));
        low.push_back(std::to_string(key.second));
        exclusive.push_back(mode ? "t" : "f");
    }
    std::string payload(1, ' ');
    payload += std::to_string(writes);
    const std::string text = carried.Text();
    if (payload.size() + text.size() + 1 + 20 <= kMaxPayload)  // 20: the last sequence number's digits
        payload.append(1, ' ').append(text);

    BatchPlan plan;
    auto& statements = plan.statements;
    statements.push_back({"BEGIN", {}});
    // unnest hands the keys over in the order given.
    statements.push_back(
        {"SELECT CASE WHEN l.x THEN pg_advisory_xact_lock(l.a, l.b) ELSE pg_advisory_xact_lock_shared(l.a, "
         "l.b) END FROM unnest($1::integer[], $2::integer[], $3::boolean[]) AS l(a, b, x)",
         {ArrayLiteral(high), ArrayLiteral(low), ArrayLiteral(exclusive)}});
    if (!roots.Empty())
        statements.push_back(
            {"DELETE FROM bv_leaves l USING jsonb_array_elements_text($1::jsonb) AS r(instance) "
             "WHERE l.instance = r.instance",
             {roots.Text()}});
    if (!ranges.Empty())
        statements.push_back(
            {"DELETE FROM bv_leaves WHERE ctid = ANY(ARRAY(SELECT b.ctid FROM "
             "jsonb_to_recordset($1::jsonb) AS r(instance text, lo text, hi text), LATERAL (SELECT "
             "ctid FROM bv_leaves WHERE instance = r.instance AND path >= r.lo AND path < r.hi "
             "OFFSET 0) AS b))",
             {ranges.Text()}});
    if (!keys.Empty())
        statements.push_back(
            {"DELETE FROM bv_leaves WHERE ctid = ANY(ARRAY(SELECT b.ctid FROM "
             "jsonb_to_recordset($1::jsonb) AS r(instance text, path text), LATERAL (SELECT ctid "
             "FROM bv_leaves WHERE instance = r.instance AND path = r.path OFFSET 0) AS b))",
             {keys.Text()}});
    if (!leaves.Empty())
        statements.push_back(
            {"INSERT INTO bv_leaves(instance, path, value) SELECT instance, path, value FROM "
             "jsonb_to_recordset($1::jsonb) AS r(instance text, path text, value text)",
             {leaves.Text()}});
    plan.head = statements.size();
    statements.push_back({"UPDATE bv_head SET seq = seq + $1 RETURNING seq", {std::to_string(writes)}});
    statements.push_back(
        {"INSERT INTO bv_changes(seq, instance, path, value) SELECT h.seq - c.back, c.instance, "
         "c.path, c.value FROM bv_head h, jsonb_to_recordset($1::jsonb) AS c(back bigint, "
         "instance text, path text, value text)",
         {changes.Text()}});
    statements.push_back({"SELECT pg_notify('bv_changes', seq || $1) FROM bv_head", {payload}});
    statements.push_back({"COMMIT", {}});
    return plan;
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
    bool ok = true;
    uint64_t last = 0;
    if (writes > 0) {
        BatchPlan plan = PlanBatch(batch, writes);
        std::vector<PgRows> results = writer_.RunAll(plan.statements);
        std::string problem;
        for (const PgRows& r : results) {
            if (!r.ok) {
                ok = false;
                problem = r.error;
                break;
            }
        }
        ok = ok && results[plan.head].rows.size() == 1;
        if (!ok) {
            Log::Error("PostgreSQL store: a batch of " + std::to_string(writes) +
                       " writes failed: " + problem);
            writer_.Exec("ROLLBACK", nullptr);
            for (auto& w : batch)
                if (!w.barrier && w.done)
                    w.done(Status::Unavailable("The database store refused the write"));
            if (!writer_.Healthy())
                writer_.Close();
        } else {
            last = ToSequence(results[plan.head].rows[0][0]);
            lastCommitted_ = last;
            // The feed may have applied the batch already; it completes what it finds registered,
            // and what it applied before the registration completes here (the same mutex orders
            // the two).
            std::vector<Completion> ready;
            {
                std::lock_guard lock(pendingMutex_);
                const uint64_t applied = applied_.load();
                uint64_t seq = last - writes;
                for (auto& w : batch) {
                    if (w.barrier)
                        continue;
                    ++seq;
                    if (!w.done)
                        continue;
                    if (seq <= applied)
                        ready.push_back(std::move(w.done));
                    else
                        pending_.emplace(seq, std::move(w.done));
                }
            }
            for (auto& done : ready)
                done(Status::Ok());
        }
    }
    // Barriers complete once everything committed so far has been applied here.
    for (auto& w : batch) {
        if (!w.barrier)
            continue;
        std::unique_lock lock(pendingMutex_);
        if (applied_.load() >= lastCommitted_) {
            lock.unlock();
            w.done(Status::Ok());
        } else {
            pending_.emplace(lastCommitted_, std::move(w.done));
        }
    }
}

void SharedStore::FeedLoop() {
    std::chrono::milliseconds backoff(50);
    bool behind = true;  // the log may hold changes not applied here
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
            behind = true;
        }
        // Listening comes first, so a change committed while catching up is signalled after it.
        if (behind)
            while (CatchUp()) {
            }
        // Notifications come in commit order. One that carries its changes and follows on from the
        // last change applied is applied as it stands; any other (changes too many to carry, or a
        // gap) sends the feed to the log, as does a quiet spell.
        behind = false;
        const int received = feed_.WaitForNotifications(
            kPollMs, [this, &behind](const std::string&, const std::string& payload) {
                behind = behind || !ApplyCarried(payload);
            });
        if (received < 0)
            feed_.Close();
        behind = behind || received == 0;
    }
}

bool SharedStore::ApplyCarried(const std::string& payload) {
    // "<last> <count> <changes>"
    const size_t space = payload.find(' '), changesAt = payload.find(' ', space + 1);
    if (space == std::string::npos || changesAt == std::string::npos)
        return false;
    uint64_t last = 0, count = 0;
    try {
        last = std::stoull(payload.substr(0, space));
        count = std::stoull(payload.substr(space + 1, changesAt - space - 1));
    } catch (const std::exception&) {
        return false;
    }
    if (last <= applied_.load())
        return true;  // applied already (from the log)
    if (count == 0 || last - count != applied_.load())
        return false;
    nlohmann::json changes = nlohmann::json::parse(payload.substr(changesAt + 1), nullptr, false);
    if (!changes.is_array() || changes.size() != count)
        return false;
    uint64_t seq = last - count;
    for (const auto& change : changes) {
        if (!change.is_array() || change.size() != 3 || !change[0].is_string() || !change[1].is_string() ||
            !change[2].is_string())
            return false;
        Apply(++seq, change[0].get_ref<const std::string&>(), change[1].get_ref<const std::string&>(),
              change[2].get_ref<const std::string&>());
    }
    CompleteThrough(last);
    return true;
}

void SharedStore::Apply(uint64_t seq, const std::string& instance, const std::string& path,
                        const std::string& value) {
    std::lock_guard lock(applyMutex_);
    auto [first, end] = attached_.equal_range(instance);
    for (auto it = first; it != end; ++it)
        if (seq > it->second.loadedThrough)
            it->second.db->ApplyCommitted(path, value);
    applied_ = seq;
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
    for (const auto& row : changes.rows)
        Apply(ToSequence(row[0]), row[1].value_or(""), row[2].value_or(""), row[3].value_or("null"));
    if (!changes.rows.empty())
        CompleteThrough(applied_.load());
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

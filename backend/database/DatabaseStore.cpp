#include "backend/database/DatabaseStore.h"

#include "engine/Log.h"

namespace bv::backend {

std::unique_ptr<DatabaseStore> DatabaseStore::Open(const std::string& file, TreeNode& root,
                                                   std::string* error) {
    std::unique_ptr<DatabaseStore> store(new DatabaseStore());
    store->file_ = file;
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
    if (!store->Load(root, error))
        return nullptr;
    store->writer_ = std::thread([s = store.get()] { s->WriterLoop(); });
    return store;
}

DatabaseStore::~DatabaseStore() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (writer_.joinable())
        writer_.join();
}

bool DatabaseStore::Load(TreeNode& root, std::string* error) {
    auto select = db_.Prepare("SELECT path, value FROM leaves ORDER BY path", error);
    if (!select.Valid())
        return false;
    while (select.Step()) {
        std::string path = select.ColumnText(0);
        std::string text = select.ColumnText(1);
        auto value = nlohmann::json::parse(text, nullptr, false);
        if (value.is_discarded() || value.is_null() || value.is_object()) {
            Log::Error("Database file " + file_ + ": unreadable value at \"" + path + "\" skipped");
            continue;
        }
        TreeNode* node = &root;
        size_t start = 0;
        while (start < path.size()) {
            size_t end = path.find('/', start);
            if (end == std::string::npos)
                end = path.size();
            node->leaf = nullptr;
            node = &node->children[path.substr(start, end - start)];
            start = end + 1;
        }
        // Rows are sorted, so a leaf row meeting children already loaded can only be stale.
        if (node->children.empty())
            node->leaf = std::move(value);
    }
    if (select.Failed()) {
        if (error)
            *error = select.Error();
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
    uint64_t target = queued_;
    idle_.wait(lock, [&] { return finished_ >= target; });
}

bool DatabaseStore::Apply(const StoreWrite& write) {
    if (write.barrier)
        return true;
    bool ok = true;
    if (write.path.empty()) {
        ok = deleteAll_.Run();
    } else {
        ok = deleteExact_.Bind(1, write.path).Run() &&
             deleteRange_.Bind(1, write.path + "/").Bind(2, write.path + "0").Run();
    }
    if (ok && write.replacedLeaf)
        ok = deleteExact_.Bind(1, *write.replacedLeaf).Run();
    for (const auto& [path, value] : write.leaves) {
        if (!ok)
            break;
        ok = insert_.Bind(1, path).Bind(2, value).Run();
    }
    return ok;
}

void DatabaseStore::WriterLoop() {
    std::vector<StoreWrite> batch;
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return stop_ || !queue_.empty(); });
            if (queue_.empty() && stop_)
                return;
            batch.swap(queue_);
        }
        // Everything that queued while the last commit ran goes into this one transaction.
        std::string error;
        bool ok = db_.Exec("BEGIN IMMEDIATE", &error);
        for (const auto& write : batch) {
            if (!ok)
                break;
            ok = Apply(write);
            if (!ok)
                error = db_.LastError();
        }
        if (ok) {
            ok = db_.Exec("COMMIT", &error);
        }
        if (!ok) {
            db_.Exec("ROLLBACK");
            Log::Error("Database file " + file_ + ": write failed: " + error);
        }
        Status status = ok ? Status::Ok() : Status::Error("Database write failed: " + error);
        for (auto& write : batch) {
            if (write.done)
                write.done(status);
        }
        {
            std::lock_guard lock(mutex_);
            finished_ += batch.size();
        }
        idle_.notify_all();
        batch.clear();
    }
}

}  // namespace bv::backend

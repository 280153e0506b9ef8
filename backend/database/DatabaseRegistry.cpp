/*
 * Opens named databases on demand and afterwards hands out the same shared instance. Instance
 * checks the name, looks in a map under the mutex, and on a miss opens through the shared store,
 * in memory or from a file, depending on how the registry was constructed. The map's reference
 * keeps an instance alive as long as the registry.
 */
#include "backend/database/DatabaseRegistry.h"

#include <filesystem>
#include <system_error>

#include "engine/Log.h"

namespace bv::backend {

DatabaseRegistry::DatabaseRegistry(std::string dataDir) : dataDir_(std::move(dataDir)) {}

DatabaseRegistry::DatabaseRegistry(std::shared_ptr<SharedStore> shared) : shared_(std::move(shared)) {}

bool DatabaseRegistry::IsValidName(std::string_view name) {
    if (name.empty() || name.size() > 64)
        return false;
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                  c == '-';
        if (!ok)
            return false;
    }
    return true;
}

std::string DatabaseRegistry::FileFor(const std::string& name) const {
    return dataDir_ + "/db-" + name + ".sqlite";
}

std::shared_ptr<Database> DatabaseRegistry::Instance(const std::string& name, std::string* error) {
    if (!IsValidName(name)) {
        if (error)
            *error = "Invalid database instance name \"" + name + "\"";
        return nullptr;
    }
    // Held while opening too, so two threads asking for a new name cannot open it twice; requests
    // for other names wait meanwhile.
    std::lock_guard lock(mutex_);
    auto it = instances_.find(name);
    if (it != instances_.end())
        return it->second;

    std::shared_ptr<Database> db;
    if (shared_) {
        // Local, because the log needs the reason even when the caller passed no error.
        std::string problem;
        db = Database::OpenShared(shared_, name, &problem);
        if (!db) {
            Log::Error("Database instance \"" + name + "\" could not be opened: " + problem);
            if (error)
                *error = problem;
            return nullptr;
        }
    } else if (dataDir_.empty()) {
        db = Database::OpenInMemory();
    } else {
        std::error_code ec;
        std::filesystem::create_directories(dataDir_, ec);
        std::string problem;
        db = Database::OpenFile(FileFor(name), &problem);
        if (!db) {
            Log::Error("Database instance \"" + name + "\" could not be opened: " + problem);
            if (error)
                *error = problem;
            return nullptr;
        }
    }
    // Failed openings have returned by now, so they leave no entry and the next call tries again.
    instances_.emplace(name, db);
    return db;
}

}  // namespace bv::backend

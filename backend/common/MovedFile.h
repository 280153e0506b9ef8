#pragma once
// A data folder's SQLite file whose contents a server moved into the shared store is set aside as
// "<file>.moved-<seconds since 1970>" (its -wal and -shm files with it): never read again, kept
// as a backup (a name already taken gets "-2", "-3"... after it).
//
// MoveIntoShared moves what a server kept in such a file before it shared it into the shared store
// once (so the grants and keys phones hold keep working), then sets the file aside.
#include <filesystem>
#include <string>

#include "engine/Log.h"

namespace bv::backend {

// True when the file is set aside or already gone; false with the reason otherwise.
bool SetAsideMovedFile(const std::string& file, std::string* error);

// True when there is no such file or its records are now in `shared` and the file set aside;
// false with the reason otherwise (the file is then left as it was). `whose` begins the log line.
template <class SqliteStore, class Records, class SharedStore>
bool MoveIntoShared(const std::string& file, SharedStore& shared, const std::string& whose,
                    std::string* error) {
    std::error_code ec;
    if (!std::filesystem::exists(file, ec))
        return true;
    Records records;
    std::string problem;
    {
        auto old = SqliteStore::Open(file, &problem);
        if (!old || !old->Export(&records)) {
            if (error)
                *error = file + " could not be read to move its accounts into PostgreSQL: " + problem;
            return false;
        }
    }
    if (!shared.Import(records)) {
        if (error)
            *error = "The accounts of " + file + " could not be moved into PostgreSQL.";
        return false;
    }
    if (!SetAsideMovedFile(file, error))
        return false;
    Log::Info(whose + " " + std::to_string(records.accounts.size()) + " accounts of " + file +
              " are now in PostgreSQL; the file is set aside");
    return true;
}

}  // namespace bv::backend

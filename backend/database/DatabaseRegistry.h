#pragma once
// The named database instances of one data folder ("game", "profile", "leader", any other name),
// each kept in its own SQLite file "<dataDir>/db-<name>.sqlite" and loaded on first use. With an
// empty data folder every instance lives in memory only; with a shared store, in PostgreSQL. Asking twice for
// a name gives the same instance. Thread-safe.
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "backend/database/Database.h"

namespace bv::backend {

class DatabaseRegistry {
  public:
    explicit DatabaseRegistry(std::string dataDir);
    // Every instance kept in the PostgreSQL store that several servers share.
    explicit DatabaseRegistry(std::shared_ptr<SharedStore> shared);

    // nullptr (with error filled) for a refused name or a file that can't be opened.
    std::shared_ptr<Database> Instance(const std::string& name, std::string* error = nullptr);

    // 1 to 64 letters, digits, '_' or '-': names become file names, so nothing else is allowed.
    static bool IsValidName(std::string_view name);
    std::string FileFor(const std::string& name) const;
    const std::string& DataDir() const { return dataDir_; }

  private:
    std::string dataDir_;
    std::shared_ptr<SharedStore> shared_;
    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<Database>> instances_;
};

}  // namespace bv::backend

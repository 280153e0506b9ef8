#pragma once
// Gives the client of a database instance by the game's instance name and the database's URL.
// Asking again for a known instance name gives the same client. Main thread only.
#include <map>
#include <memory>
#include <string>

#include "backend/database/DatabaseRegistry.h"
#include "services/database/DatabaseService.h"

namespace bv::services {

class DatabaseProvider {
  public:
    virtual ~DatabaseProvider() = default;
    // nullptr (and the reason logged) when the URL names no usable database.
    virtual std::shared_ptr<DatabaseService> GetInstance(const std::string& instanceName,
                                                         const std::string& url) = 0;
};

// In-process databases: the URL "embedded://leader" (or just "leader", or a host whose first label
// is "leader") names backend instance "leader" of the registry. Two instance names with one URL
// share one backend instance.
class InProcessDatabaseProvider : public DatabaseProvider {
  public:
    explicit InProcessDatabaseProvider(std::shared_ptr<backend::DatabaseRegistry> registry);
    std::shared_ptr<DatabaseService> GetInstance(const std::string& instanceName,
                                                 const std::string& url) override;

    // The backend instance name of a URL, "" when it has none.
    static std::string DatabaseNameFromUrl(const std::string& url);

  private:
    std::shared_ptr<backend::DatabaseRegistry> registry_;
    std::map<std::string, std::shared_ptr<DatabaseService>> clients_;
};

}  // namespace bv::services

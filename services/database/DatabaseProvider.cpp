/*
 * Turns a database URL into a registry name and wraps that backend instance in a client. Clients
 * are kept by the game's instance name, not by URL, and live at least as long as the provider.
 */
#include "services/database/DatabaseProvider.h"

#include "engine/Log.h"
#include "services/database/InProcessDatabaseService.h"

namespace bv::services {

InProcessDatabaseProvider::InProcessDatabaseProvider(std::shared_ptr<backend::DatabaseRegistry> registry)
    : registry_(std::move(registry)) {}

std::string InProcessDatabaseProvider::DatabaseNameFromUrl(const std::string& url) {
    std::string rest = url;
    size_t scheme = rest.find("://");
    if (scheme != std::string::npos)
        rest = rest.substr(scheme + 3);
    size_t end = rest.find_first_of("/.:?#");
    std::string name = rest.substr(0, end);
    return backend::DatabaseRegistry::IsValidName(name) ? name : std::string();
}

std::shared_ptr<DatabaseService> InProcessDatabaseProvider::GetInstance(const std::string& instanceName,
                                                                        const std::string& url) {
    // The lookup comes first, so the URL is ignored for a known instance name.
    auto it = clients_.find(instanceName);
    if (it != clients_.end())
        return it->second;
    std::string name = DatabaseNameFromUrl(url);
    if (name.empty()) {
        Log::Error("Database URL \"" + url + "\" names no database");
        return nullptr;
    }
    std::string error;
    auto database = registry_->Instance(name, &error);
    if (!database)
        return nullptr;
    auto client = std::make_shared<InProcessDatabaseService>(std::move(database));
    // Only a client that was made is stored, so a failed name is tried afresh next time.
    clients_.emplace(instanceName, client);
    return client;
}

}  // namespace bv::services

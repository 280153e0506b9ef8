/*
 * Parses a snapshot's stored text on demand; a missing node and text that does not parse both give
 * null.
 */
#include "services/database/DatabaseTypes.h"

namespace bv::services {

nlohmann::ordered_json DataSnapshot::Value() const {
    if (!exists || rawJson.empty())
        return nullptr;
    auto value = nlohmann::ordered_json::parse(rawJson, nullptr, false);
    return value.is_discarded() ? nlohmann::ordered_json() : value;
}

}  // namespace bv::services

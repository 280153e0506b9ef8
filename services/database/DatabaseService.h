#pragma once
// The client of one database instance, as the game sees it. Paths are slash paths from the root;
// a trailing "/" or empty segments address the same node.
//
// Every result arrives later, on the main thread (never inside the call): write and read
// callbacks once, listener events as they happen. Value and ChildAdded listeners first deliver the
// current state. A removed listener gets nothing more, not even events already under way.
// Failures (a refused path or JSON text, a failed write) reach the callback as an error with a
// message. All calls are made on the main thread.
//
// DatabaseReference and DatabaseQuery are the friendly front: service->Root().Child("games/g1").
#include <cstdint>
#include <memory>
#include <string>

#include "backend/database/DatabaseTypes.h"
#include "services/database/DatabaseTypes.h"

namespace bv::services {

class DatabaseReference;

class DatabaseService : public std::enable_shared_from_this<DatabaseService> {
  public:
    virtual ~DatabaseService() = default;

    // "null" removes the node.
    virtual void SetRawJsonValue(const std::string& path, const std::string& json, WriteCallback done) = 0;
    virtual void GetValue(const std::string& path, ReadCallback done) = 0;
    // The matching children as one object snapshot in query order ("" and exists = false when none).
    virtual void GetQuery(const std::string& path, const backend::QuerySpec& query, ReadCallback done) = 0;
    virtual ListenerHandle Listen(const std::string& path, ListenerKind kind, EventCallback onEvent) = 0;
    virtual void RemoveListener(const ListenerHandle& handle) = 0;
    // A fresh child key: unique, sorting after every key made before it.
    virtual std::string NewPushKey() = 0;

    // Service objects are made with std::make_shared (references keep them alive).
    DatabaseReference Root();
    DatabaseReference Reference(const std::string& path);
};

}  // namespace bv::services

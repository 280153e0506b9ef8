#pragma once
// A node of a database instance by path, and queries on its children. Cheap value types; they
// keep their service alive. Same threading and delivery rules as DatabaseService.
#include <cstdint>
#include <memory>
#include <string>

#include "services/database/DatabaseService.h"

namespace bv::services {

class DatabaseQuery;

class DatabaseReference {
  public:
    DatabaseReference() = default;
    DatabaseReference(std::shared_ptr<DatabaseService> service, std::string path);

    // Canonical path ("" for the root) and last segment.
    const std::string& Path() const { return path_; }
    std::string Key() const;
    bool Valid() const { return service_ != nullptr; }

    DatabaseReference Child(const std::string& path) const;
    // A new child under a generated key; setting its value is a child added under this node.
    DatabaseReference Push() const;

    void SetRawJsonValue(const std::string& json, WriteCallback done = {}) const;
    void RemoveValue(WriteCallback done = {}) const { SetRawJsonValue("null", std::move(done)); }
    void GetValue(ReadCallback done) const;

    ListenerHandle Listen(ListenerKind kind, EventCallback onEvent) const;
    ListenerHandle ListenForValueChanged(EventCallback onEvent) const {
        return Listen(ListenerKind::Value, onEvent);
    }
    ListenerHandle ListenForChildAdded(EventCallback onEvent) const {
        return Listen(ListenerKind::ChildAdded, onEvent);
    }
    ListenerHandle ListenForChildChanged(EventCallback onEvent) const {
        return Listen(ListenerKind::ChildChanged, onEvent);
    }
    ListenerHandle ListenForChildRemoved(EventCallback onEvent) const {
        return Listen(ListenerKind::ChildRemoved, onEvent);
    }
    void RemoveListener(const ListenerHandle& handle) const;

    DatabaseQuery OrderByKey() const;
    DatabaseQuery OrderByChild(const std::string& child) const;

  private:
    std::shared_ptr<DatabaseService> service_;
    std::string path_;
};

class DatabaseQuery {
  public:
    DatabaseQuery(std::shared_ptr<DatabaseService> service, std::string path, backend::QuerySpec order);

    DatabaseQuery EqualTo(const std::string& value) const;
    DatabaseQuery EqualTo(const char* value) const { return EqualTo(std::string(value)); }
    DatabaseQuery EqualTo(int64_t value) const;
    DatabaseQuery EqualTo(double value) const;
    DatabaseQuery EqualTo(bool value) const;
    DatabaseQuery LimitToLast(size_t count) const;
    void GetValue(ReadCallback done) const;

    const backend::QuerySpec& Order() const { return order_; }

  private:
    DatabaseQuery WithEqualTo(std::string json) const;

    std::shared_ptr<DatabaseService> service_;
    std::string path_;
    backend::QuerySpec order_;
};

}  // namespace bv::services

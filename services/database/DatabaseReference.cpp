/*
 * Implements references and queries as small values, each a shared pointer to the service and a
 * path, with an order added for queries. Child, Push and the query builders return new objects and
 * leave the one they were called on unchanged. Reads, writes and listeners are forwarded to the
 * service with the stored path. Each value shares ownership of the service, so it stays usable
 * after other owners let go.
 */
#include "services/database/DatabaseReference.h"

#include <nlohmann/json.hpp>

#include "backend/database/DatabasePath.h"

namespace bv::services {

DatabaseReference DatabaseService::Root() {
    // shared_from_this needs the service to be owned by a shared_ptr already; otherwise it throws.
    // The empty path stands for the root.
    return DatabaseReference(shared_from_this(), "");
}

DatabaseReference DatabaseService::Reference(const std::string& path) {
    return Root().Child(path);
}

DatabaseReference::DatabaseReference(std::shared_ptr<DatabaseService> service, std::string path)
    : service_(std::move(service)), path_(std::move(path)) {}

// Gives the last segment: "scores/ann" yields "ann", "scores" yields itself, and the root yields
// an empty string.
std::string DatabaseReference::Key() const {
    size_t slash = path_.rfind('/');
    return slash == std::string::npos ? path_ : path_.substr(slash + 1);
}

DatabaseReference DatabaseReference::Child(const std::string& path) const {
    // Well-formed paths are made canonical here; a refused one is kept as written so the
    // operation that uses it reports the error.
    std::string joined = path_.empty() ? path : path_ + "/" + path;
    // The root's empty path adds no slash, so "scores" under it is parsed as "scores", and "ann"
    // under that as "scores/ann".
    backend::ParsedPath parsed = backend::ParsePath(joined);
    return DatabaseReference(service_, parsed.ok() ? parsed.Canonical() : joined);
}

DatabaseReference DatabaseReference::Push() const {
    // Only names the new child; nothing is stored until a value is set on the returned reference.
    return Child(service_->NewPushKey());
}

void DatabaseReference::SetRawJsonValue(const std::string& json, WriteCallback done) const {
    service_->SetRawJsonValue(path_, json, std::move(done));
}

void DatabaseReference::GetValue(ReadCallback done) const {
    service_->GetValue(path_, std::move(done));
}

ListenerHandle DatabaseReference::Listen(ListenerKind kind, EventCallback onEvent) const {
    return service_->Listen(path_, kind, std::move(onEvent));
}

void DatabaseReference::RemoveListener(const ListenerHandle& handle) const {
    service_->RemoveListener(handle);
}

DatabaseQuery DatabaseReference::OrderByKey() const {
    return DatabaseQuery(service_, path_, backend::QuerySpec{});
}

DatabaseQuery DatabaseReference::OrderByChild(const std::string& child) const {
    backend::QuerySpec order;
    order.order = backend::QuerySpec::Order::Child;
    order.childPath = child;
    return DatabaseQuery(service_, path_, order);
}

DatabaseQuery::DatabaseQuery(std::shared_ptr<DatabaseService> service, std::string path,
                             backend::QuerySpec order)
    : service_(std::move(service)), path_(std::move(path)), order_(std::move(order)) {}

// The value is held as JSON text, which keeps types apart: the string 5 is stored with quotes, the
// number 5 without. A later EqualTo replaces an earlier one.
DatabaseQuery DatabaseQuery::WithEqualTo(std::string json) const {
    DatabaseQuery q = *this;
    q.order_.equalTo = std::move(json);
    return q;
}

DatabaseQuery DatabaseQuery::EqualTo(const std::string& value) const {
    // By default dump throws on invalid UTF-8; the replace handler puts U+FFFD in place of the bad
    // bytes. The -1 keeps the text on one line.
    return WithEqualTo(nlohmann::json(value).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}
DatabaseQuery DatabaseQuery::EqualTo(int64_t value) const {
    return WithEqualTo(nlohmann::json(value).dump());
}
DatabaseQuery DatabaseQuery::EqualTo(double value) const {
    // A whole double keeps its fraction, 2.0 giving "2.0", while NaN and infinity are written as
    // null.
    return WithEqualTo(nlohmann::json(value).dump());
}
DatabaseQuery DatabaseQuery::EqualTo(bool value) const {
    return WithEqualTo(value ? "true" : "false");
}

DatabaseQuery DatabaseQuery::LimitToLast(size_t count) const {
    DatabaseQuery q = *this;
    q.order_.limitToLast = count;
    return q;
}

void DatabaseQuery::GetValue(ReadCallback done) const {
    // The first point at which the query reaches the service; the builders above only fill in
    // order_.
    service_->GetQuery(path_, order_, std::move(done));
}

}  // namespace bv::services

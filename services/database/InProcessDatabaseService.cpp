/*
 * Adapts backend results to the service's types and moves their delivery to the main thread. Reads
 * are computed inside the call and only the callback waits in the queue. For listeners, a shared
 * state ties the steps together: Listen creates it, queued events test its active flag, and
 * removal, cancellation or destruction clears that flag. The listeners_ map holds the states
 * weakly by backend id, for the destructor's use.
 */
#include "services/database/InProcessDatabaseService.h"

#include "backend/database/PushIdGenerator.h"
#include "engine/MainThreadQueue.h"
#include "services/database/EventKinds.h"

namespace bv::services {
namespace {

DataSnapshot ToSnapshot(const backend::Snapshot& s) {
    return DataSnapshot{s.key, s.json, s.exists};
}

std::optional<DatabaseError> ToError(const backend::Status& status) {
    if (status.ok)
        return std::nullopt;
    return DatabaseError{status.message, false};
}

// The result is taken before posting, so the callback sees the data as it was at the call, even if
// a write lands before the queue runs.
void PostRead(const ReadCallback& done, backend::ReadResult result) {
    if (!done)
        return;
    MainThreadQueue::Instance().Post(
        [done, result = std::move(result)] { done(ToSnapshot(result.snapshot), ToError(result.status)); });
}

}  // namespace

InProcessDatabaseService::InProcessDatabaseService(std::shared_ptr<backend::Database> database)
    : database_(std::move(database)) {}

InProcessDatabaseService::~InProcessDatabaseService() {
    // Queued events own their state, not this object, so clearing the flag still stops them after
    // the client is gone.
    for (auto& [id, weak] : listeners_) {
        if (auto state = weak.lock())
            state->active = false;
        database_->RemoveListener(id);
    }
}

void InProcessDatabaseService::SetRawJsonValue(const std::string& path, const std::string& json,
                                               WriteCallback done) {
    database_->Set(path, json, [done = std::move(done)](const backend::Status& status) {
        if (!done)
            return;
        MainThreadQueue::Instance().Post([done, status] { done(ToError(status)); });
    });
}

void InProcessDatabaseService::GetValue(const std::string& path, ReadCallback done) {
    PostRead(done, database_->Get(path));
}

void InProcessDatabaseService::GetQuery(const std::string& path, const backend::QuerySpec& query,
                                        ReadCallback done) {
    PostRead(done, database_->Query(path, query));
}

ListenerHandle InProcessDatabaseService::Listen(const std::string& path, ListenerKind kind,
                                                EventCallback onEvent) {
    auto state = std::make_shared<ListenerHandle::State>();
    state->path = path;
    state->kind = kind;
    // Captures the state and callback but not this, since the posted task may run after the client
    // is destroyed. The flag is read when the task runs, not when it is posted.
    auto deliver = [state, onEvent](DatabaseEvent event) {
        MainThreadQueue::Instance().Post([state, onEvent, event = std::move(event)] {
            if (!state->active)
                return;
            // A cancellation is the listener's last event.
            if (event.error)
                state->active = false;
            if (onEvent)
                onEvent(event);
        });
    };
    backend::ListenResult result =
        database_->Listen(path, ToBackend(kind), [deliver](const backend::DatabaseEvent& e) {
            DatabaseEvent event;
            event.kind = ToKind(e.kind);
            event.snapshot = ToSnapshot(e.snapshot);
            if (!e.error.empty())
                event.error = DatabaseError{e.error, false};
            deliver(std::move(event));
        });
    // A refused listen takes the same route as a cancellation: one error event after Listen has
    // returned, which also makes the handle inactive.
    if (!result.status.ok) {
        DatabaseEvent event;
        event.kind = kind;
        event.error = DatabaseError{result.status.message, false};
        deliver(std::move(event));
    }
    state->id = result.id;
    // Id 0 means the backend holds no registration, so there is nothing to track here or to remove
    // later.
    if (result.id != 0)
        listeners_[result.id] = state;
    return ListenerHandle(state);
}

void InProcessDatabaseService::RemoveListener(const ListenerHandle& handle) {
    const auto& state = handle.GetState();
    if (!state)
        return;
    state->active = false;
    if (state->id != 0) {
        database_->RemoveListener(state->id);
        listeners_.erase(state->id);
    }
}

std::string InProcessDatabaseService::NewPushKey() {
    return backend::PushIdGenerator::Shared().Next();
}

}  // namespace bv::services

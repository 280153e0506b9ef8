#include "engine/StorageHealth.h"

#include <mutex>
#include <utility>

namespace bv {
namespace {

struct State {
    std::mutex mutex;
    std::vector<std::string> unreadable;
    bool blocked = false;
    int episode = 0;
};

State& Shared() {
    static State state;
    return state;
}

}  // namespace

void StorageHealth::ReportUnreadable(const std::string& what) {
    auto& s = Shared();
    std::lock_guard lock(s.mutex);
    s.unreadable.push_back(what);
}

std::vector<std::string> StorageHealth::TakeUnreadable() {
    auto& s = Shared();
    std::lock_guard lock(s.mutex);
    return std::exchange(s.unreadable, {});
}

void StorageHealth::ReportWriteFailed(const std::string&) {
    auto& s = Shared();
    std::lock_guard lock(s.mutex);
    if (!s.blocked)
        ++s.episode;
    s.blocked = true;
}

void StorageHealth::ReportWriteSucceeded() {
    auto& s = Shared();
    std::lock_guard lock(s.mutex);
    s.blocked = false;
}

bool StorageHealth::SavingBlocked() {
    auto& s = Shared();
    std::lock_guard lock(s.mutex);
    return s.blocked;
}

int StorageHealth::BlockedEpisode() {
    auto& s = Shared();
    std::lock_guard lock(s.mutex);
    return s.episode;
}

void StorageHealth::Reset() {
    auto& s = Shared();
    std::lock_guard lock(s.mutex);
    s.unreadable.clear();
    s.blocked = false;
}

}  // namespace bv

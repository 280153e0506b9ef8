/*
 * Collects, behind one mutex, what could not be read and which stores failed their last write.
 * Taking the unreadable list empties it, so each report is handed over once. A store stays blocked
 * until a write to it succeeds or Reset runs.
 */
#include "engine/StorageHealth.h"

#include <mutex>
#include <set>
#include <utility>

namespace bv {
namespace {

struct State {
    std::mutex mutex;
    std::vector<std::string> unreadable;
    std::set<std::string> blocked;  // the stores whose last write failed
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

void StorageHealth::ReportWriteFailed(const std::string& store) {
    auto& s = Shared();
    std::lock_guard lock(s.mutex);
    // Counts only the change from none blocked to some: A and then B failing is one episode; a
    // failure after both recover starts the next.
    if (s.blocked.empty())
        ++s.episode;
    s.blocked.insert(store);
}

void StorageHealth::ReportWriteSucceeded(const std::string& store) {
    auto& s = Shared();
    std::lock_guard lock(s.mutex);
    s.blocked.erase(store);
}

bool StorageHealth::SavingBlocked() {
    auto& s = Shared();
    std::lock_guard lock(s.mutex);
    return !s.blocked.empty();
}

int StorageHealth::BlockedEpisode() {
    auto& s = Shared();
    std::lock_guard lock(s.mutex);
    return s.episode;
}

// Leaves `episode` alone, so its numbers keep rising and are not reused.
void StorageHealth::Reset() {
    auto& s = Shared();
    std::lock_guard lock(s.mutex);
    s.unreadable.clear();
    s.blocked.clear();
}

}  // namespace bv

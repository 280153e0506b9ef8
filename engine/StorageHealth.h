#pragma once
// What the player must hear about their stored data, gathered from every store:
// - something of theirs could not be read (a preference entry, a profile member, the missions):
//   each store reports it once, when it loads; the game shows one message and takes the reports;
// - progress cannot be saved (the disk is full, an I/O error, a read-only folder): raised by a
//   store's failed write, lowered once every store that failed has written again.
// Thread-safe: stores report from any thread; the game reads on the main thread.
#include <string>
#include <vector>

namespace bv {

class StorageHealth {
  public:
    // `what` names the data for the log and the message ("the profile member Coin").
    static void ReportUnreadable(const std::string& what);
    // Every report since the last call, oldest first.
    static std::vector<std::string> TakeUnreadable();

    // A write of `store` (its file) failed for a fault of the disk rather than of the data.
    static void ReportWriteFailed(const std::string& store);
    // A write of `store` reached the disk.
    static void ReportWriteSucceeded(const std::string& store);
    static bool SavingBlocked();
    // Bumped each time saving becomes blocked, so a message is shown once per episode.
    static int BlockedEpisode();

    // Forgets everything (a new game on another data folder, tests).
    static void Reset();
};

}  // namespace bv

#pragma once
// Tells the player, in the game's own dialog, what happened to their stored data:
// - the dialog "StorageNoticeDialog" with the title "YOUR DATA": something of theirs could not be read (a
//   preference entry, a profile member, the missions); shown once per start with every item, the
//   rest of their data kept. Its OK button "StorageNoticeOk" (handler OnClose) and its close
//   button close it.
// - the same dialog titled "CANNOT SAVE": a save failed for a fault of the disk (full, I/O error,
//   read-only); shown once each time saving becomes blocked. While it stays blocked the preference
//   store is flushed again every RetrySeconds on a worker (database files commit their kept writes
//   again on their own), so progress reaches the disk as soon as space returns; the message's
//   text is "StorageNoticeTxt".
// A persistent single instance made in the start-up scene; it survives the sign-out reset.
// Main thread only (the retry flush runs on its own thread).
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "engine/Behaviour.h"
#include "engine/Object.h"

class StorageNotice : public bv::Behaviour {
  public:
    static StorageNotice* instance;
    static constexpr double RetrySeconds = 10;

    // The dialog on screen, or null.
    bv::Node* Dialog() const;
    void OnClose();

    void Awake() override;
    void Update() override;
    void OnDestroy() override;

  private:
    void Show(const std::string& title, const std::string& message);
    void RetryFlush();

    bv::Ref<bv::Node> dialog_;
    int shownEpisode_ = 0;
    double untilRetry_ = RetrySeconds;
    std::thread retry_;
    std::atomic<bool> retrying_{false};
};

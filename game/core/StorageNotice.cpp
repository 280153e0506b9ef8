/*
 * Tells the player about storage trouble through a dialog on the persistent root, driven by
 * polling StorageHealth in each update. While saving is blocked it also flushes the preferences
 * again at intervals on a worker thread. One dialog is up at a time, and a blocked save is
 * announced ahead of unreadable data.
 */
#include "game/core/StorageNotice.h"

#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/PreferenceStore.h"
#include "engine/SingleInstance.h"
#include "engine/StorageHealth.h"
#include "game/screens/Theme.h"

StorageNotice* StorageNotice::instance = nullptr;

void StorageNotice::Awake() {
    bv::ClaimSingleInstance(instance, this);
}

void StorageNotice::OnDestroy() {
    // The worker uses this object, so it must finish first; destroying a joinable std::thread
    // would also end the program.
    if (retry_.joinable())
        retry_.join();
    // The dialog hangs under the persistent root, not under this node, so it has to be removed
    // here.
    if (bv::Node* dialog = Dialog())
        bv::Engine::Current().Destroy(*dialog);
    bv::ReleaseSingleInstance(instance, this);
}

bv::Node* StorageNotice::Dialog() const {
    bv::Node* dialog = dialog_.Get();
    return dialog && !dialog->PendingDestroy() ? dialog : nullptr;
}

void StorageNotice::OnClose() {
    if (bv::Node* dialog = Dialog())
        bv::Engine::Current().Destroy(*dialog);
}

void StorageNotice::Update() {
    if (instance != this)
        return;
    if (bv::StorageHealth::SavingBlocked()) {
        int episode = bv::StorageHealth::BlockedEpisode();
        // Each blocked episode is announced once: closing the dialog does not bring it back, and
        // while another dialog is up the episode stays unmarked and can be shown later.
        if (episode != shownEpisode_ && !Dialog()) {
            shownEpisode_ = episode;
            Show("CANNOT SAVE",
                 "Your progress cannot be saved right now: the device's storage is full or cannot be "
                 "written. Nothing is lost yet. Free some space and the game saves again by itself.");
        }
        untilRetry_ -= bv::Engine::Current().GetScheduler().RealDeltaTime();
        if (untilRetry_ <= 0) {
            untilRetry_ = RetrySeconds;
            RetryFlush();
        }
    } else {
        untilRetry_ = RetrySeconds;
    }
    if (Dialog())
        return;
    // Reached only with no dialog up, so reports wait until they can be shown.
    auto unread = bv::StorageHealth::TakeUnreadable();
    if (unread.empty())
        return;
    std::string items;
    // Six entries give four names followed by " and 2 more".
    for (size_t i = 0; i < unread.size() && i < 4; ++i)
        items += (i ? ", " : "") + unread[i];
    if (unread.size() > 4)
        items += " and " + std::to_string(unread.size() - 4) + " more";
    Show("YOUR DATA", "Some of your saved data could not be read: " + items +
                          ". Everything else was kept, and a copy of what could not be read is in the "
                          "game's data folder.");
}

void StorageNotice::RetryFlush() {
    // exchange returns the old value: true means a flush is still running and this attempt is
    // dropped.
    if (retrying_.exchange(true))
        return;
    // A finished thread stays joinable until joined, and assigning over a joinable std::thread
    // terminates the program.
    if (retry_.joinable())
        retry_.join();
    bv::Log::Info("Trying to save the preferences again");
    retry_ = std::thread([this] {
        bv::PreferenceStore::Current().Flush();
        retrying_ = false;
    });
}

void StorageNotice::Show(const std::string& title, const std::string& message) {
    auto& engine = bv::Engine::Current();
    bv::Node& root = *engine.PersistentRoot().CreateChild("StorageNoticeDialog");
    root.transform.Stretch();
    // The buttons hold a ref, so a click after this notice is gone does nothing.
    bv::Ref<StorageNotice> self(this);
    auto close = [self] {
        if (StorageNotice* notice = self.Get())
            notice->OnClose();
    };
    Theme::Dialog dialog = Theme::MakeDialog(root, "Backdrop", title, {900, 900}, "OnClose", close);
    bv::Text* text = Theme::MakeLabel(*dialog.body, "StorageNoticeTxt", message, Theme::BodySize, {780, 480},
                                      Theme::TextLight);
    Theme::Place(*text->GetNode(), {0.5f, 0}, {0, 300}, {780, 480});
    bv::Node* ok = Theme::MakeButton(*dialog.body, "StorageNoticeOk", "OK", "OnClose", close,
                                     Theme::ButtonStyle::Green, {420, 150});
    Theme::Place(*ok, {0.5f, 1}, {0, -110}, {420, 150});
    dialog_ = bv::Ref<bv::Node>(&root);
}

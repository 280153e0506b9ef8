/*
 * Runs one background thread that opens a connection, subscribes to the channels and then waits
 * for notifications in short rounds. When a wait fails the connection is closed, and the next
 * round opens and subscribes again. The stop flag is looked at between rounds, which lets the
 * destructor end the thread by joining it.
 */
#include "backend/common/PgListener.h"

#include <chrono>

#include "engine/Log.h"

namespace bv::backend {

PgListener::PgListener(std::string url, std::vector<std::string> channels,
                       PgConnection::NotificationHandler onNotify, std::function<void()> onReconnected)
    : url_(std::move(url)),
      channels_(std::move(channels)),
      onNotify_(std::move(onNotify)),
      onReconnected_(std::move(onReconnected)) {
    // Started in the body, once all the members Loop uses have been constructed.
    thread_ = std::thread([this] { Loop(); });
}

PgListener::~PgListener() {
    stop_ = true;
    // Waits for the current round to end, including a handler still running, so destroying the
    // listener from its own handler would make the thread join itself.
    if (thread_.joinable())
        thread_.join();
}

void PgListener::Loop() {
    PgConnection connection;
    std::chrono::milliseconds backoff(50);
    bool everListened = false;
    while (!stop_) {
        if (!connection.Healthy()) {
            listening_ = false;
            std::string problem;
            bool ok = connection.Open(url_, &problem);
            for (size_t i = 0; ok && i < channels_.size(); ++i)
                ok = connection.Exec("LISTEN " + channels_[i], &problem);
            if (!ok) {
                // A connection that opened but missed a LISTEN is dropped too, so a partly
                // subscribed one is never kept.
                connection.Close();
                Log::Error("PostgreSQL notifications: " + problem);
                // Sleeps in 50 ms steps to notice stop_ soon. Successive failures wait 50, 100,
                // 200 and so on up to 2000 ms.
                for (auto waited = std::chrono::milliseconds(0); waited < backoff && !stop_;
                     waited += std::chrono::milliseconds(50))
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                backoff = std::min(backoff * 2, std::chrono::milliseconds(2000));
                continue;
            }
            backoff = std::chrono::milliseconds(50);
            listening_ = true;
            // Called after the subscriptions are back, so a change is either notified or already
            // visible to the handler's catching up. The first connection doesn't count.
            if (everListened && onReconnected_)
                onReconnected_();
            everListened = true;
        }
        if (connection.WaitForNotifications(100, onNotify_) < 0)
            connection.Close();
    }
}

}  // namespace bv::backend

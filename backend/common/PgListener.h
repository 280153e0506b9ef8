#pragma once
// Listens on PostgreSQL notification channels on its own thread and connection, handing each
// notification (channel, payload) to a handler on that thread. A lost connection is opened again
// with backoff; onReconnected runs then, since notifications sent meanwhile were missed.
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "backend/common/Postgres.h"

namespace bv::backend {

class PgListener {
  public:
    // channels are constants of the caller (LISTEN takes no parameters).
    PgListener(std::string url, std::vector<std::string> channels, PgConnection::NotificationHandler onNotify,
               std::function<void()> onReconnected = {});
    ~PgListener();  // stops listening; no handler runs after it returns
    PgListener(const PgListener&) = delete;
    PgListener& operator=(const PgListener&) = delete;

    // True once it listens on every channel (and while the connection holds).
    bool Listening() const { return listening_.load(); }

  private:
    void Loop();

    std::string url_;
    std::vector<std::string> channels_;
    PgConnection::NotificationHandler onNotify_;
    std::function<void()> onReconnected_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> listening_{false};
    std::thread thread_;
};

}  // namespace bv::backend

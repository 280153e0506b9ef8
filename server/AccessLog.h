#pragma once
// One line per answered request: time (UTC), peer, method, path, status, bytes sent, duration.
// The path is logged without its query (a token may travel there as ?auth=) and no header is
// logged, so no token ever reaches the log. Thread-safe; "-" writes to stdout, "" logs nothing.
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>

namespace bv::server {

class AccessLog {
  public:
    explicit AccessLog(const std::string& target);
    ~AccessLog();
    AccessLog(const AccessLog&) = delete;
    AccessLog& operator=(const AccessLog&) = delete;

    bool Ok() const { return ok_; }
    void Write(const std::string& remote, const std::string& method, const std::string& path, int status,
               size_t bytes, std::chrono::microseconds duration);
    void Flush();

  private:
    std::mutex mutex_;
    std::FILE* file_ = nullptr;
    bool own_ = false;
    bool ok_ = true;
};

}  // namespace bv::server

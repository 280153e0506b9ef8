#include "server/AccessLog.h"

#include <ctime>

namespace bv::server {

AccessLog::AccessLog(const std::string& target) {
    if (target.empty())
        return;
    if (target == "-") {
        file_ = stdout;
    } else {
        file_ = std::fopen(target.c_str(), "a");
        own_ = file_ != nullptr;
    }
    // Whole lines reach the file as they are written, so a reader (or a crash) never sees half of one.
    if (file_)
        std::setvbuf(file_, nullptr, _IOLBF, 1 << 16);
    ok_ = file_ != nullptr;
}

AccessLog::~AccessLog() {
    if (own_)
        std::fclose(file_);
    else if (file_)
        std::fflush(file_);
}

void AccessLog::Write(const std::string& remote, const std::string& method, const std::string& path,
                      int status, size_t bytes, std::chrono::microseconds duration) {
    if (!file_)
        return;
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    char when[32];
    std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%SZ", &tm);
    // Control characters in a path would forge log lines; they are written as '?'.
    std::string safePath = path.substr(0, 512);
    for (char& c : safePath)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    std::lock_guard lock(mutex_);
    std::fprintf(file_, "%s %s %s %s %d %zu %lldus\n", when, remote.c_str(), method.c_str(), safePath.c_str(),
                 status, bytes, static_cast<long long>(duration.count()));
}

void AccessLog::Flush() {
    std::lock_guard lock(mutex_);
    if (file_)
        std::fflush(file_);
}

}  // namespace bv::server
